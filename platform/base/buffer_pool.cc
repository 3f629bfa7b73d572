/*
 * Lends byte buffers out and takes them back through one deque, kept_, guarded by mutex_. Take
 * moves a buffer out under the lock and sizes it after; GiveBack appends at the back and drops
 * from the front. Both change kept_ and kept_bytes_ under the same lock, so the total stays the
 * sum of the kept capacities.
 */
#include "platform/base/buffer_pool.h"

#include <iterator>

namespace platform {

BufferPool::BufferPool(size_t max_kept_bytes) : max_kept_bytes_(max_kept_bytes) {}

std::vector<uint8_t> BufferPool::Take(size_t bytes) {
  std::vector<uint8_t> buffer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The newest first: its pages are the likeliest to be in the cache.
    auto fit = kept_.end();
    // An exact size ends the search; until then the newest close fit is remembered. For 1000 bytes
    // a capacity of 2001 still qualifies (2001 / 2 is 1000), 2002 does not.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->size() == bytes) {
        fit = std::prev(it.base());
        break;
      }
      // A much bigger buffer would stay tied up at a small size.
      if (fit == kept_.end() && it->capacity() >= bytes && it->capacity() / 2 <= bytes)
        fit = std::prev(it.base());
    }
    if (fit != kept_.end()) {
      kept_bytes_ -= fit->capacity();
      buffer.swap(*fit);
      kept_.erase(fit);
      ++reused_;
    }
  }
  buffer.resize(bytes);
  return buffer;
}

void BufferPool::GiveBack(std::vector<uint8_t>& buffer) {
  std::vector<std::vector<uint8_t>> dropped;  // freed after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept, a buffer above the whole limit would push out every older one and then itself.
  if (buffer.capacity() == 0 || buffer.capacity() > max_kept_bytes_) {
    dropped.emplace_back().swap(buffer);
    return;
  }
  kept_bytes_ += buffer.capacity();
  kept_.emplace_back().swap(buffer);
  while (kept_bytes_ > max_kept_bytes_) {
    kept_bytes_ -= kept_.front().capacity();
    dropped.push_back(std::move(kept_.front()));
    kept_.pop_front();
  }
}

size_t BufferPool::kept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_.size();
}

size_t BufferPool::kept_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kept_bytes_;
}

uint64_t BufferPool::reused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reused_;
}

}  // namespace platform
