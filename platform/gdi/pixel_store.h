// Pixel memory for bitmaps. A block the size of a window costs tens of milliseconds of CPU the
// first time its pages are written on some machines (every page a fault the kernel must
// serve and clear), far more than drawing into it. A double buffer made for each paint paid
// that on every paint, and the first paints of the program paid it for every window.
//
// So a big block given back when its bitmap goes is kept as the spare (one at a time) and the
// next big bitmap that fits reuses it; a fresh block is faulted in with one call
// (fresh_memory.h). The spare is dropped when the window thread's message loop runs out of
// work, so it lives only across a run of paints and an idle program holds none. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// `count` words, each `fill`: the spare when it fits, else fresh memory.
std::vector<uint32_t> TakePixels(size_t count, uint32_t fill);

// Takes the block out of `pixels` (left empty); a big block becomes the spare.
void GivePixelsBack(std::vector<uint32_t>& pixels);

// Frees the spare, if any.
void ReleaseSparePixels();

// The spare's size in words (0 without one), for tests.
size_t SparePixelWords();

}  // namespace platform::gdi
