#include "room/core/ChatQueue.h"

#include <utility>

bool ChatQueue::Push(Entry entry) {
  bool dropped = false;
  if (entries_.size() >= kCapacity) {
    auto victim = entries_.begin();
    while (victim != entries_.end() && victim->keep) ++victim;
    if (victim == entries_.end()) victim = entries_.begin();
    entries_.erase(victim);  // frees that line's record
    ++dropped_;
    ++total_dropped_;
    dropped = true;
  }
  entries_.push_back(std::move(entry));
  return dropped;
}

ChatQueue::Entry ChatQueue::Pop() {
  Entry front = std::move(entries_.front());
  entries_.pop_front();
  ++released_;
  return front;
}

size_t ChatQueue::DueLines(uint64_t now) {
  if (now < next_due_) return 0;
  const uint64_t due = (now - next_due_) / period_ + 1;
  if (due <= kMaxDebt) return static_cast<size_t>(due);
  // Forgive the older debt: the next due tick is kept on the grid, kMaxDebt periods back.
  next_due_ += (due - kMaxDebt) * period_;
  return static_cast<size_t>(kMaxDebt);
}

size_t ChatQueue::TakeDropped() { return std::exchange(dropped_, 0); }
