#include "kycom/core/reactor_timer_queue.h"

#include <cstdlib>

reactor_timer_queue::handle reactor_timer_queue::schedule(uint64_t now, uint32_t delay,
                                                          bool periodic,
                                                          usys_timer_doozer* doozer, uint32_t arg,
                                                          bool exact, bool* wake) {
  handle t(new timer_doozee);
  t->expiry = now + delay;
  t->interval = periodic ? delay : 0;
  t->arg = arg;
  t->lateness = exact ? kExactMarker : 0;
  std::lock_guard<std::mutex> lock(lock_);
  if (closed_) {
    if (wake != nullptr) *wake = false;
    return t;
  }
  t->doozer = doozer;
  timers_.emplace(t->expiry, t);
  if (wake != nullptr) *wake = t->expiry < planned_wake_;
  return t;
}

int reactor_timer_queue::cancel(const handle& timer) {
  if (!timer) return -1;
  usys_smartptr<usys_timer_doozer> dropped;  // released after the lock
  std::lock_guard<std::mutex> lock(lock_);
  if (!timer->doozer) return -1;
  dropped = std::move(timer->doozer);
  auto range = timers_.equal_range(timer->expiry);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == timer) {
      timers_.erase(it);
      break;
    }
  }
  return 0;
}

void reactor_timer_queue::expire(uint64_t now) {
  struct fired {
    handle timer;
    usys_smartptr<usys_timer_doozer> doozer;
    uint32_t arg;
  };
  std::vector<fired> due;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Nothing fires until at least one timer is due; then those due within the early window go
    // along in the same pass.
    if (timers_.empty() || timers_.begin()->first > now) return;
    for (auto it = timers_.begin(); it != timers_.end() && it->first <= now + kEarlyWindowMs;) {
      handle t = it->second;
      if (t->expiry > now && t->lateness == kExactMarker) {
        ++it;  // exact timers never fire early
        continue;
      }
      if (t->lateness != kExactMarker || t->expiry <= now)
        t->lateness = static_cast<int32_t>(static_cast<int64_t>(now) -
                                           static_cast<int64_t>(t->expiry));
      it = timers_.erase(it);
      due.push_back({t, t->doozer, t->arg});
    }
    for (fired& f : due) {
      handle& t = f.timer;
      if (t->interval != 0 && t->doozer) {
        // Re-arm on the original schedule when it fired within the early window (late or early),
        // so the period does not drift; a timer far off schedule starts again from now.
        const int64_t late = t->lateness == kExactMarker ? 0 : t->lateness;
        const uint64_t base = std::llabs(late) <= static_cast<int64_t>(kEarlyWindowMs)
                                  ? static_cast<uint64_t>(static_cast<int64_t>(now) - late)
                                  : now;
        t->expiry = base + t->interval;
        timers_.emplace(t->expiry, t);
      } else {
        t->doozer.reset();  // a fired one-shot keeps nothing alive; `f.doozer` still holds it
      }
    }
  }
  for (fired& f : due) {
    if (f.doozer) f.doozer->on_timer(f.arg);
  }
}

void reactor_timer_queue::clear() {
  std::multimap<uint64_t, handle> dropped;
  std::vector<usys_smartptr<usys_timer_doozer>> doozers;
  {
    std::lock_guard<std::mutex> lock(lock_);
    dropped.swap(timers_);
    for (auto& [expiry, t] : dropped) doozers.push_back(std::move(t->doozer));
  }
}

void reactor_timer_queue::close() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
  }
  clear();
}

int64_t reactor_timer_queue::wait_ms(uint64_t now) {
  std::lock_guard<std::mutex> lock(lock_);
  if (timers_.empty()) return -1;
  const uint64_t first = timers_.begin()->first;
  return first <= now ? 0 : static_cast<int64_t>(first - now);
}

int64_t reactor_timer_queue::plan_wait(uint64_t now) {
  std::lock_guard<std::mutex> lock(lock_);
  int64_t wait = -1;
  if (!timers_.empty()) {
    const uint64_t first = timers_.begin()->first;
    // A timer that came due since the expiry step: look again soon, not in a tight loop.
    wait = first <= now ? 100 : static_cast<int64_t>(first - now);
  }
  planned_wake_ = wait < 0 ? UINT64_MAX : now + static_cast<uint64_t>(wait);
  return wait;
}

size_t reactor_timer_queue::size() {
  std::lock_guard<std::mutex> lock(lock_);
  return timers_.size();
}
