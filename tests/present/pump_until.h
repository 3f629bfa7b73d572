// Runs the program's loop and the desktop's events until a condition holds, for tests on a
// private X server: false when it did not within `ms` (stretched by the machine's load).
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>

#include "platform/present/present.h"
#include "platform/wnd/test_harness.h"
#include "tests/test_patience.h"

namespace plinovo_test {

inline bool PumpUntil(platform::wnd::Harness& harness, const std::function<bool()>& done,
                      int ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(PatientMs(ms));
  while (std::chrono::steady_clock::now() < deadline) {
    harness.RunUntilIdle();
    platform::present::Pump();
    if (done()) return true;
    poll(nullptr, 0, 10);  // the display's next events, not a wait for them to be handled
  }
  return false;
}

}  // namespace plinovo_test
