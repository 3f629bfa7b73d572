/*
 * Keeps decoded pictures within a byte limit through two indexes held in step under one mutex:
 * entries by id, and ids by the serial of their last showing. The charged total is the sum of the
 * entries' bytes, so a charge, a release and a letting go each change all three together. Charge
 * first picks victims in serial order, then either refuses with nothing changed or removes them
 * and adds the new entry. Their callbacks run once the mutex is free. The questions about room
 * reserve nothing; only a charge takes bytes.
 */
#include "platform/gdi/picture_budget.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/base/tick_clock.h"

namespace platform::gdi {

PictureBudget::PictureBudget(size_t limit) : limit_(limit) {}

// Only window-thread pictures can be pinned. One shown at tick 5000 is pinned through 5999 and may
// go from 6000.
bool PictureBudget::PinnedLocked(const Entry& e, uint64_t now) const {
  return e.holder == Holder::kWindowThread && now - e.shown_ms < kPinnedMs;
}

size_t PictureBudget::PinnedBytesLocked(uint64_t now) const {
  size_t pinned = 0;
  for (const auto& [id, e] : entries_)
    if (PinnedLocked(e, now)) pinned += e.bytes;
  return pinned;
}

PictureBudget::Id PictureBudget::Charge(size_t bytes, Holder holder, std::function<void()> let_go,
                                        const char* what) {
  const uint64_t now = GetTickCount64();
  std::vector<std::function<void()>> going;
  Id id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Who goes is decided before anything is let go, so a charge that cannot be met lets
    // nothing go for nothing.
    // Copies no window draws from (a worker's) go before the pictures windows show.
    std::vector<Id> victims;
    size_t freed = 0;
    for (const Holder kind : {Holder::kAnyThread, Holder::kWindowThread}) {
      if (kind == Holder::kWindowThread && holder == Holder::kAnyThread) break;
      // Stops as soon as enough is freed: with a limit of 100, 90 charged and 30 asked, victims of
      // 15 and 10 give 90 - 25 + 30 = 95. Each entry is counted at most once, so freed cannot pass
      // charged_ and the unsigned subtraction does not wrap.
      for (auto it = by_showing_.begin();
           charged_ - freed + bytes > limit_ && it != by_showing_.end(); ++it) {
        const Entry& e = entries_.at(it->second);
        if (e.holder != kind || PinnedLocked(e, now)) continue;
        victims.push_back(it->second);
        freed += e.bytes;
      }
    }
    if (charged_ - freed + bytes > limit_) {
      ++refusals_;
      if (what && *what)
        std::fprintf(stderr,
                     "pictures: %s (%zu KB) is not kept: the budget of decoded pictures (%zu KB) "
                     "cannot hold it beside the pictures shown now; its placeholder is shown\n",
                     what, bytes >> 10, limit_ >> 10);
      // Ids start at 1, so 0 cannot name an entry. The let_go passed in is dropped without being
      // called.
      return 0;
    }
    for (Id victim : victims) {
      auto found = entries_.find(victim);
      charged_ -= found->second.bytes;
      going.push_back(std::move(found->second.let_go));
      // Must come before the entry is erased, since the serial to look up is read from it.
      by_showing_.erase([&] {
        auto range = by_showing_.equal_range(found->second.shown_serial);
        for (auto r = range.first; r != range.second; ++r)
          if (r->second == victim) return r;
        return range.second;
      }());
      entries_.erase(found);
    }
    id = next_id_++;
    Entry e;
    e.bytes = bytes;
    e.holder = holder;
    e.shown_serial = ++serial_;
    e.shown_ms = now;
    e.let_go = std::move(let_go);
    entries_.emplace(id, std::move(e));
    by_showing_.emplace(serial_, id);
    charged_ += bytes;
  }
  // The mutex is not recursive, so a let_go that charges or releases would lock up if run under
  // it. The new picture is already counted by now, so such a nested charge sees the true total.
  for (auto& free_it : going)
    if (free_it) free_it();
  return id;
}

// Moves the picture to the recent end by filing it under a fresh serial. An id already let go is
// ignored.
void PictureBudget::Shown(Id id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry& e = found->second;
  // Serials are not reused, so this range holds one pair.
  auto range = by_showing_.equal_range(e.shown_serial);
  for (auto r = range.first; r != range.second; ++r)
    if (r->second == id) {
      by_showing_.erase(r);
      break;
    }
  e.shown_serial = ++serial_;
  e.shown_ms = GetTickCount64();
  by_showing_.emplace(e.shown_serial, id);
}

void PictureBudget::Release(Id id) {
  std::function<void()> let_go;  // destroyed after the lock: it may hold what frees others
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Entry& e = found->second;
  auto range = by_showing_.equal_range(e.shown_serial);
  for (auto r = range.first; r != range.second; ++r)
    if (r->second == id) {
      by_showing_.erase(r);
      break;
    }
  charged_ -= e.bytes;
  let_go = std::move(e.let_go);
  entries_.erase(found);
}

// Measured against pinned bytes, not charged ones: with a limit of 24 MB, 20 charged and 5 of them
// pinned, the room is 19 MB. Pinned bytes can exceed a limit lowered by SetLimit, hence the 0
// instead of a wrapped difference.
size_t PictureBudget::RoomForDecode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t pinned = PinnedBytesLocked(GetTickCount64());
  return pinned < limit_ ? limit_ - pinned : 0;
}

namespace {
// One per thread, so it needs no lock, and a caller can compare it before and after its own
// decode.
thread_local uint64_t t_refused_for_room = 0;
}  // namespace

uint64_t DecodesRefusedForRoomOnThisThread() { return t_refused_for_room; }

bool PictureBudget::DecodeFits(size_t bytes, const char* what) const {
  const size_t room = RoomForDecode();
  if (bytes <= room) return true;
  ++t_refused_for_room;
  std::fprintf(stderr,
               "pictures: %s would take %zu KB to decode, more than the %zu KB the budget of "
               "decoded pictures has room for; it is not shown\n",
               what, bytes >> 10, room >> 10);
  return false;
}

size_t PictureBudget::limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limit_;
}

size_t PictureBudget::charged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return charged_;
}

size_t PictureBudget::pictures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

uint64_t PictureBudget::refusals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusals_;
}

size_t PictureBudget::SetLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(limit_, limit);
}

PictureBudget& Pictures() {
  static auto* budget = new PictureBudget;  // never destroyed: workers may charge at exit
  return *budget;
}

}  // namespace platform::gdi
