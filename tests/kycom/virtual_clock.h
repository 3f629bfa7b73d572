// A process-wide virtual reactor clock for tests: installed by the fixture, moved by hand.
#pragma once

#include <atomic>
#include <cstdint>

#include "kycom/core/usys_clock.h"

class VirtualReactorClock {
 public:
  VirtualReactorClock() {
    now_.store(1000000);
    usys_clock_set_source(&Now);
  }
  ~VirtualReactorClock() { usys_clock_set_source(nullptr); }
  void Advance(uint64_t ms) { now_.fetch_add(ms); }
  static uint64_t Now() { return now_.load(); }

 private:
  static inline std::atomic<uint64_t> now_{0};
};
