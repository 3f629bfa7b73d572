#include "room/core/ChatQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

ChatLane ChatLaneOf(uint32_t kind) {
  static constexpr ChatLane kLanes[] = {
      ChatLane::kPublic,    ChatLane::kWhisper,   ChatLane::kSmallHorn,   ChatLane::kBulletin,
      ChatLane::kSmallHorn, ChatLane::kWorldHorn, ChatLane::kShortMessage};
  return kind < std::size(kLanes) ? kLanes[kind] : ChatLane::kPublic;
}

size_t ChatBacklog::Dropped::total() const {
  size_t sum = 0;
  for (size_t lane = 0; lane < kChatLaneCount; ++lane) sum += others[lane] + toOwnUser[lane];
  return sum;
}

namespace {
constexpr int kTopRank = 2;
// 2 the own user's lines, 1 those addressed to him (kept), 0 the rest.
int RankOf(const ChatBacklog::Entry& entry) { return entry.own ? kTopRank : entry.keep ? 1 : 0; }
}  // namespace

bool ChatBacklog::Push(Entry entry) {
  entry.order = next_order_++;
  if (entry.pinned) {
    pinned_.push_back(std::move(entry));
    return false;
  }
  // One line alone is never more than the whole budget: it waits by itself.
  entry.work = std::min(entry.work, kMaxWork);
  bool dropped = false;
  while (!lines_.empty() && (lines_.size() >= kCapacity || work_ + entry.work > kMaxWork ||
                             bytes_ + entry.bytes > kMaxBytes)) {
    // The oldest line of the lowest rank gives way, unless it ranks above the coming one.
    auto victim = lines_.end();
    int lowest = kTopRank + 1;
    for (auto line = lines_.begin(); line != lines_.end() && lowest > 0; ++line) {
      if (RankOf(*line) < lowest) {
        lowest = RankOf(*line);
        victim = line;
      }
    }
    if (lowest > RankOf(entry)) {
      CountDropped(entry);
      return true;  // frees the record
    }
    work_ -= victim->work;
    bytes_ -= victim->bytes;
    CountDropped(*victim);
    lines_.erase(victim);  // frees that line's record
    dropped = true;
  }
  work_ += entry.work;
  bytes_ += entry.bytes;
  lines_.push_back(std::move(entry));
  return dropped;
}

void ChatBacklog::CountDropped(const Entry& entry) {
  const size_t lane = static_cast<size_t>(entry.lane);
  ++(entry.toOwnUser ? dropped_.toOwnUser : dropped_.others)[lane];
  ++total_dropped_;
}

void ChatBacklog::CountDropped(ChatLane lane, bool toOwnUser, size_t count) {
  (toOwnUser ? dropped_.toOwnUser : dropped_.others)[static_cast<size_t>(lane)] += count;
  total_dropped_ += count;
}

void ChatBacklog::CountDropped(const Dropped& dropped) {
  for (size_t lane = 0; lane < kChatLaneCount; ++lane) {
    dropped_.others[lane] += dropped.others[lane];
    dropped_.toOwnUser[lane] += dropped.toOwnUser[lane];
  }
  total_dropped_ += dropped.total();
}

ChatBacklog::Entry ChatBacklog::Pop() {
  const bool line =
      pinned_.empty() || (!lines_.empty() && lines_.front().order < pinned_.front().order);
  std::deque<Entry>& from = line ? lines_ : pinned_;
  Entry front = std::move(from.front());
  from.pop_front();
  if (line) {
    work_ -= front.work;
    bytes_ -= front.bytes;
  }
  return front;
}

void ChatQueue::CreditTo(uint64_t now) {
  if (now <= credited_at_) return;
  const uint64_t periods = (now - credited_at_) / period_;
  credited_at_ += periods * period_;
  constexpr int64_t kPeriod = static_cast<int64_t>(kWorkPerTick);
  // The debt is at most one line's work (kMaxWork), so a bounded count of periods repays it.
  const uint64_t counted = std::min<uint64_t>(periods, kMaxWork / kWorkPerTick + 1);
  credit_ = std::min(credit_ + static_cast<int64_t>(counted) * kPeriod, kPeriod);
}

size_t ChatQueue::DueLines(uint64_t now) {
  CreditTo(now);
  if (now < next_due_) return 0;
  const uint64_t due = (now - next_due_) / period_ + 1;
  if (due <= kMaxDebt) return static_cast<size_t>(due);
  // Forgive the older debt: the next due tick is kept on the grid, kMaxDebt periods back.
  next_due_ += (due - kMaxDebt) * period_;
  return static_cast<size_t>(kMaxDebt);
}

ChatBacklog::Dropped ChatBacklog::TakeDropped() { return std::exchange(dropped_, Dropped{}); }
