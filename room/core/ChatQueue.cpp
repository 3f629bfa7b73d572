#include "room/core/ChatQueue.h"

#include <utility>

bool ChatQueue::Push(Entry entry) {
  bool dropped = false;
  if (entries_.size() >= kCapacity) {
    entries_.pop_front();  // frees the oldest line's record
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

size_t ChatQueue::TakeDropped() { return std::exchange(dropped_, 0); }
