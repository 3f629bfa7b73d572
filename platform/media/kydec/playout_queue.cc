#include "platform/media/kydec/playout_queue.h"

#include <algorithm>

namespace kydec_playout {

namespace {
// Pictures whose pace is remembered: enough to average out a bunch, few enough to follow a
// change of rate within a couple of seconds.
constexpr size_t kPaceKept = 16;
constexpr size_t kPaceNeeded = 4;
constexpr uint64_t kSlowestIntervalMs = 1000;
constexpr uint64_t kFastestIntervalMs = 20;
// A jump in the sequence numbers larger than this is a new stream, not lost pictures.
constexpr uint32_t kLargestGap = 100;
}  // namespace

void PlayoutQueue::Push(Picture picture) {
  const uint32_t sequence = picture.frame ? picture.frame->sequence : 0;
  if (!pace_.empty()) {
    const auto& [last_sequence, last_ms] = pace_.back();
    if (sequence - last_sequence == 0 || sequence - last_sequence > kLargestGap ||
        picture.ready_ms < last_ms)
      pace_.clear();
  }
  pace_.emplace_back(sequence, picture.ready_ms);
  while (pace_.size() > kPaceKept) pace_.pop_front();
  waiting_.push_back(std::move(picture));
  while (waiting_.size() > kMaxWaiting) {
    waiting_.pop_front();
    ++dropped_;
  }
}

uint64_t PlayoutQueue::interval_ms() const {
  if (pace_.size() < kPaceNeeded) return kDefaultIntervalMs;
  const uint64_t pictures = pace_.back().first - pace_.front().first;
  const uint64_t ms = pace_.back().second - pace_.front().second;
  return std::clamp<uint64_t>(ms / pictures, kFastestIntervalMs, kSlowestIntervalMs);
}

uint64_t PlayoutQueue::Due(uint64_t now) {
  if (waiting_.empty()) return UINT64_MAX;
  if (!shown_any_) return waiting_.front().ready_ms;
  const uint64_t interval = interval_ms();
  const uint64_t shortest = std::max(kShortestStepMs, interval / 4);
  const uint64_t longest = std::max(shortest, interval / 2);
  // The newest waiting picture must be up within a frame interval of being ready: when the
  // shortest steps from now cannot make that, the oldest go.
  while (waiting_.size() > 1) {
    const uint64_t first = std::max({now, shown_ms_ + shortest, waiting_.front().ready_ms});
    const uint64_t deadline = waiting_.back().ready_ms + interval;
    if (first + (waiting_.size() - 1) * shortest <= deadline) break;
    waiting_.pop_front();
    ++dropped_;
  }
  const uint64_t deadline = waiting_.back().ready_ms + interval;
  const uint64_t step = std::clamp<uint64_t>(
      deadline > shown_ms_ ? (deadline - shown_ms_) / waiting_.size() : 0, shortest, longest);
  return std::max(waiting_.front().ready_ms, shown_ms_ + step);
}

std::optional<PlayoutQueue::Picture> PlayoutQueue::TakeDue(uint64_t now) {
  if (Due(now) > now) return std::nullopt;
  Picture picture = std::move(waiting_.front());
  waiting_.pop_front();
  shown_any_ = true;
  shown_ms_ = now;
  return picture;
}

void PlayoutQueue::Clear() {
  waiting_.clear();
  pace_.clear();
  shown_any_ = false;
}

}  // namespace kydec_playout
