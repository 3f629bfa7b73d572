/*
 * Checks that the tick functions follow a replaceable time source, and that the system time fields
 * stay in range. A virtual clock replaces the source for its scope, a plain function until
 * `ResetTickSource`, so each test that swaps it leaves real time behind.
 */
#include "platform/base/tick_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(TickClockTest, VirtualClockStandsStillUntilAdvanced) {
  // Read before the virtual clock exists, so the last check compares two real readings.
  ULONGLONG real_before = GetTickCount64();
  {
    platform::VirtualClock clock(5000);
    EXPECT_EQ(GetTickCount64(), 5000u);
    platform::VirtualClock::Advance(30000);  // a 30-second time-out, at once
    EXPECT_EQ(GetTickCount64(), 35000u);
    EXPECT_EQ(GetTickCount(), 35000u);
  }
  EXPECT_GE(GetTickCount64(), real_before);  // the monotonic clock is back
}

TEST(TickClockTest, TickCountWrapsAt32Bits) {
  // Starts 10 below the 32-bit maximum: 4294967285 + 20 = 4294967305, which modulo 2^32 is 9.
  platform::VirtualClock clock(0xFFFFFFFFull - 10);
  DWORD before = GetTickCount();
  platform::VirtualClock::Advance(20);
  DWORD after = GetTickCount();
  EXPECT_EQ(after, 9u);
  EXPECT_EQ(after - before, 20u);  // unsigned differences still work across the wrap
  EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 10);
}

uint64_t FixedSource() { return 77; }

TEST(TickClockTest, CustomSourceAndReset) {
  platform::SetTickSource(&FixedSource);
  EXPECT_EQ(GetTickCount64(), 77u);
  platform::ResetTickSource();
  EXPECT_NE(GetTickCount64(), 77u);
}

TEST(TickClockTest, SystemTimeFieldsAreInRange) {
  SYSTEMTIME t;
  GetSystemTime(&t);
  EXPECT_GE(t.wYear, 2024);
  EXPECT_GE(t.wMonth, 1);
  EXPECT_LE(t.wMonth, 12);
  EXPECT_LE(t.wDayOfWeek, 6);
  EXPECT_LE(t.wMilliseconds, 999);
  GetLocalTime(&t);
  EXPECT_LE(t.wHour, 23);
}

}  // namespace
