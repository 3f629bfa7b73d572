// The millisecond tick clock every time-out of the program is measured with.
//
// By default it follows the monotonic clock. Tests install a VirtualClock, which stands still
// until the test advances it, so that a 30-second time-out takes no real time. The tick source
// is one process-wide pointer, read atomically: install and remove sources while no other
// thread depends on the change being seen at a precise moment.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

DWORD GetTickCount();  // wraps after about 49.7 days, as on Windows
ULONGLONG GetTickCount64();

// Wall-clock time, local and UTC, to the millisecond.
void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);

namespace platform {

using TickSource = uint64_t (*)();
void SetTickSource(TickSource source);  // null restores the monotonic clock
void ResetTickSource();

// A clock for tests. One at a time: the constructor installs it as the tick source and the
// destructor puts back the source that was there before. Advance is safe from any thread.
class VirtualClock {
 public:
  explicit VirtualClock(uint64_t start_ms = 1000000);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  static void Advance(uint64_t ms);
  static void Set(uint64_t now_ms);
  static uint64_t Now();

 private:
  TickSource previous_;
};

}  // namespace platform
