#include "platform/gdi/pixel_store.h"

#include <algorithm>
#include <mutex>

#include "platform/base/fresh_memory.h"

namespace platform::gdi {
namespace {

// Blocks below this come from the heap's reused memory and are not worth keeping; from this
// size on each would be a fresh mapping of its own (heap_policy.h).
constexpr size_t kSpareMinWords = (size_t{128} << 10) / sizeof(uint32_t);

struct Store {
  std::mutex lock;
  PixelWords spare;
};

Store& S() {
  static Store* store = new Store;  // bitmaps may be freed during exit
  return *store;
}

}  // namespace

PixelWords TakePixels(size_t count, uint32_t fill) {
  PixelWords pixels;
  if (count >= kSpareMinWords) {
    Store& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    // A spare much bigger than the request would stay tied up for the bitmap's life.
    if (s.spare.capacity() >= count && s.spare.capacity() / 2 <= count) pixels.swap(s.spare);
  }
  if (pixels.capacity() < count) {
    pixels.reserve(count);
    platform::PrefaultReserved(pixels);
  }
  pixels.assign(count, fill);
  return pixels;
}

PixelWords TakeScratchPixels(size_t count, uint32_t fill) {
  if (count < kSpareMinWords) return TakePixels(count, fill);
  PixelWords pixels;
  {
    Store& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.spare.capacity() >= count) pixels.swap(s.spare);
  }
  if (pixels.capacity() < count) {
    pixels.reserve(count);
    platform::PrefaultReserved(pixels);
  }
  pixels.assign(count, fill);
  return pixels;
}

void GivePixelsBack(PixelWords& pixels) {
  PixelWords block;
  block.swap(pixels);
  if (block.capacity() < kSpareMinWords) return;
  Store& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // The bigger block stays; the other is freed when `block` goes, after the lock.
  if (block.capacity() > s.spare.capacity()) s.spare.swap(block);
}

void ReleaseSparePixels() {
  PixelWords block;
  {
    Store& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    block.swap(s.spare);
  }
}

size_t SparePixelWords() {
  Store& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.spare.capacity();
}

}  // namespace platform::gdi
