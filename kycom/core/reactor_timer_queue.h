// The timers of one reactor, ordered by expiry (equal expiries keep the order they were added).
//
// Thread-safe: every operation takes the queue's own lock, and no lock is held while a timer's
// doozer runs. A fired one-shot timer and a cancelled timer drop their reference to the doozer at
// once, so a handle kept by the doozer itself never keeps it alive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "kycom/core/usys_handler.h"

class reactor_timer_queue : public virtual usys_smartptr_mtbase {
 public:
  // Lateness marker of an exact timer: it never fires early.
  static constexpr int32_t kExactMarker = 0x7FFFFFFF;
  // Timers due within this many milliseconds fire in the current pass.
  static constexpr uint64_t kEarlyWindowMs = 10;

  class timer_doozee : public virtual usys_smartptr_mtbase {
   public:
    uint64_t expiry = 0;
    uint32_t interval = 0;
    uint32_t arg = 0;
    int32_t lateness = 0;
    usys_smartptr<usys_timer_doozer> doozer;  // guarded by the queue lock; empty once cancelled
  };
  using handle = usys_smartptr<timer_doozee>;

  // `*wake`, when given, tells whether the new timer is due before the end of the wait the
  // reactor last planned (plan_wait), so the reactor must be woken to look again.
  handle schedule(uint64_t now, uint32_t delay, bool periodic, usys_timer_doozer* doozer,
                  uint32_t arg, bool exact, bool* wake = nullptr);
  // 0 when the timer was live; -1 for an empty handle or a timer already cancelled or fired.
  int cancel(const handle& timer);
  // Fires what is due at `now` (see the .cc for the early-firing and re-arm rules).
  void expire(uint64_t now);
  // Drops every timer without firing it.
  void clear();
  // Drops every timer and refuses later ones: a timer scheduled then gets a handle that holds
  // no doozer and is never queued (its reactor has stopped and will never fire it, and a queued
  // timer would keep its doozer, and whatever that holds, alive for nothing).
  void close();
  // Milliseconds until the earliest timer (0 when one is due), or -1 when there is none.
  int64_t wait_ms(uint64_t now);
  // The reactor's wait before it sleeps: as wait_ms, but 100 ms (not 0) when a timer is already
  // due, and the end of the wait is remembered for schedule.
  int64_t plan_wait(uint64_t now);
  size_t size();

 private:
  std::mutex lock_;
  std::multimap<uint64_t, handle> timers_;
  // When the reactor's current wait ends (clock milliseconds); UINT64_MAX: no limit. Until the
  // first plan the reactor has not slept yet and will look at the queue before it does.
  uint64_t planned_wake_ = 0;
  bool closed_ = false;
};
