// Going round one segment, reusing a part only after the server answered past its put.
#include "platform/present/shm_ring.h"

#include <algorithm>

namespace platform::present {
namespace {

bool Overlap(size_t a_begin, size_t a_end, size_t b_begin, size_t b_end) {
  return a_begin < b_end && b_begin < a_end;
}

}  // namespace

size_t ShmRing::NextStart(size_t bytes) const { return head_ + bytes <= capacity_ ? head_ : 0; }

uint64_t ShmRing::WaitFor(size_t bytes) const {
  if (bytes == 0 || bytes > capacity_) return 0;
  const size_t begin = NextStart(bytes);
  uint64_t request = 0;
  if (begin == head_) {
    // Parts go one after another round the segment and never overlap, and the newest ends at
    // head_: what lies after head_ are the oldest parts, first in the queue and in place order.
    // A place there reaches into the first few of them, so the queue (a segment-full of small
    // puts, thousands of an icon's frames) is not walked at every put.
    for (const Part& p : in_flight_) {
      if (p.begin < begin || p.begin >= begin + bytes) break;
      request = p.request;  // the later, the newer
    }
    return request;
  }
  // Back at the start, once a round.
  for (const Part& p : in_flight_)
    if (Overlap(begin, begin + bytes, p.begin, p.end)) request = std::max(request, p.request);
  return request;
}

std::optional<size_t> ShmRing::Place(size_t bytes) const {
  if (bytes == 0 || bytes > capacity_ || WaitFor(bytes) != 0) return std::nullopt;
  return NextStart(bytes);
}

void ShmRing::Sent(size_t offset, size_t bytes, uint64_t request) {
  in_flight_.push_back(Part{offset, offset + bytes, request});
  head_ = offset + bytes;
  sent_since_fence_ += bytes;
}

bool ShmRing::NeedsFence(size_t bytes) const {
  if (in_flight_.empty()) return false;
  if (sent_since_fence_ >= capacity_ / 4) return true;
  const uint64_t waits_for = WaitFor(bytes);
  return waits_for != 0 && waits_for > fence_;
}

void ShmRing::Fenced(uint64_t request) {
  fence_ = request;
  sent_since_fence_ = 0;
}

void ShmRing::Retire(uint64_t processed) {
  // Requests are numbered in the order sent, and the parts were sent in that order too.
  while (!in_flight_.empty() && in_flight_.front().request <= processed) in_flight_.pop_front();
}

}  // namespace platform::present
