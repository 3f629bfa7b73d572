/*
 * Frees the queued containers front to back in batches of `per_look` elements, reading the clock
 * only between batches.
 */
#include "platform/base/release_queue.h"

#include <algorithm>

namespace platform {

bool ReleaseQueue::ReleaseUntil(Clock::time_point deadline, size_t per_look) {
  per_look = std::max<size_t>(per_look, 1);
  while (!parts_.empty()) {
    for (size_t left = per_look; left > 0 && !parts_.empty();) {
      const size_t before = parts_.front()->size();
      const size_t after = parts_.front()->Release(left);
      // The batch carries over: a part with 5 left takes 5 of 16, and the next part gets 11.
      left -= before - after;
      if (after == 0) parts_.pop_front();
    }
    if (Clock::now() >= deadline) break;
  }
  return parts_.empty();
}

size_t ReleaseQueue::pending() const {
  size_t left = 0;
  for (const auto& part : parts_) left += part->size();
  return left;
}

}  // namespace platform
