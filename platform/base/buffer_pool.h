// BufferPool: byte buffers that are made and dropped many times a second at a few sizes, on
// several threads (decoded video pictures: one each per slot a tenth of a second, made on a
// decode thread and dropped on the window thread). Each such buffer, freshly allocated, lands in
// the heap between small records that live long and frees a hole of its size: over a long run
// the allocator holds more and more such holes, none of them big enough or free long enough to
// go back to the system. Kept and handed out again, the same few buffers serve for good.
//
// Given back, a buffer is kept (its size and content as they were) while the kept buffers'
// capacities add up to at most `max_kept_bytes`; past that the oldest kept ones are freed, so a
// pool whose sizes changed (a stream of another picture size) lets the old ones go. Take hands out
// a kept buffer of exactly the size asked for when there is one, else a kept one whose capacity
// fits (resized, so the bytes past the old size are zero), else a new zeroed one. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

class BufferPool {
 public:
  explicit BufferPool(size_t max_kept_bytes);
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A buffer of `bytes` bytes. Its content is what its last user left (zeros when new): the
  // caller writes all of it.
  std::vector<uint8_t> Take(size_t bytes);
  // Keeps `buffer` (left empty) for a later Take.
  void GiveBack(std::vector<uint8_t>& buffer);

  size_t kept() const;        // buffers
  size_t kept_bytes() const;  // their capacities
  // Takes that reused a kept buffer, for tests and benchmarks.
  uint64_t reused() const;

 private:
  const size_t max_kept_bytes_;
  mutable std::mutex mutex_;
  std::deque<std::vector<uint8_t>> kept_;  // oldest first
  size_t kept_bytes_ = 0;
  uint64_t reused_ = 0;
};

}  // namespace platform
