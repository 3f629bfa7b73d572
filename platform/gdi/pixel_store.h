// Pixel memory for bitmaps. A block the size of a window costs tens of milliseconds of CPU the
// first time its pages are written on some machines (every page a fault the kernel must
// serve and clear), far more than drawing into it. A double buffer made for each paint paid
// that on every paint, and the first paints of the program paid it for every window.
//
// So a block given back when its bitmap goes (one of a size the heap would map afresh) is kept
// as the spare (one at a time) and the next bitmap that fits reuses it; a fresh block is
// faulted in with one call, and a window-sized one comes in huge pages where the system has
// them: one fault per 2 MiB (fresh_memory.h; pixel blocks are PixelWords, whose allocator does
// that). The spare is dropped when the window thread's message loop runs out of work, so it
// lives only across a run of paints and an idle program holds none. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/fresh_memory.h"

namespace platform::gdi {

// Allocates through AllocateBigBlock: window-sized blocks on huge-page boundaries.
template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) {}  // NOLINT: converting, as allocators do
  T* allocate(size_t n) { return static_cast<T*>(platform::AllocateBigBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { platform::FreeBigBlock(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
};

// A bitmap's or a surface's pixels.
using PixelWords = std::vector<uint32_t, PixelAllocator<uint32_t>>;

// `count` words, each `fill`: the spare when it fits, else fresh memory.
PixelWords TakePixels(size_t count, uint32_t fill);

// `count` words, each `fill`, for a block that lives only through a paint (a double buffer):
// the spare serves it whatever its size, since it comes back when the paint ends. In the first
// paints of the program, where every window's buffer would be fresh memory, the first big
// buffer then serves the windows painted after it.
PixelWords TakeScratchPixels(size_t count, uint32_t fill);

// Takes the block out of `pixels` (left empty); a big block becomes the spare.
void GivePixelsBack(PixelWords& pixels);

// Frees the spare, if any.
void ReleaseSparePixels();

// The spare's size in words (0 without one), for tests.
size_t SparePixelWords();

}  // namespace platform::gdi
