// Timers on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

class Timers : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override { ClearLog(); }
  int Ticks(HWND w, UINT_PTR id) {
    int n = 0;
    for (const Rec& r : Log())
      if (r.hwnd == w && r.msg == WM_TIMER && r.w == id) ++n;
    return n;
  }
  platform::wnd::Harness harness;
};

TEST_F(Timers, PeriodicTimersTickOnTheVirtualClock) {
  HWND w = MakeTop(0, 0, 10, 10);
  EXPECT_EQ(SetTimer(w, 1, 50, nullptr), 1u);
  EXPECT_EQ(SetTimer(w, 2, 30000, nullptr), 2u);
  harness.Advance(49);
  EXPECT_EQ(Ticks(w, 1), 0);
  harness.Advance(1);
  EXPECT_EQ(Ticks(w, 1), 1);
  harness.Advance(450);
  EXPECT_EQ(Ticks(w, 1), 10);
  harness.Advance(29500);  // a 30-second timer takes no real time
  EXPECT_EQ(Ticks(w, 2), 1);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  const int before = Ticks(w, 1);
  harness.Advance(1000);
  EXPECT_EQ(Ticks(w, 1), before);
}

TEST_F(Timers, SettingAnIdAgainRestartsIt) {
  HWND w = MakeTop(0, 0, 10, 10);
  SetTimer(w, 5, 100, nullptr);
  harness.Advance(80);
  SetTimer(w, 5, 100, nullptr);  // restart: next tick 100 ms from now, not 20
  harness.Advance(90);
  EXPECT_EQ(Ticks(w, 5), 0);
  harness.Advance(10);
  EXPECT_EQ(Ticks(w, 5), 1);
}

TEST_F(Timers, LateTicksCoalesce) {
  HWND w = MakeTop(0, 0, 10, 10);
  SetTimer(w, 1, 20, nullptr);
  harness.clock().Advance(1000);  // the loop did not run meanwhile
  harness.RunUntilIdle();
  EXPECT_EQ(Ticks(w, 1), 1);
}

TEST_F(Timers, ALateAnswerKeepsThePaceAndTheGrid) {
  HWND w = MakeTop(0, 0, 10, 10);
  SetTimer(w, 1, 10, nullptr);
  // The loop answers every tick 7 ms late: the next tick is still due 10 ms after the last
  // one was due, so a second of this gives 100 ticks, not 1000 / 17.
  for (int i = 0; i < 100; ++i) {
    harness.clock().Advance(i == 0 ? 17 : 10);
    harness.RunUntilIdle();
  }
  EXPECT_EQ(Ticks(w, 1), 100);
  // 15 ms late (more than a period): one tick now for the tick due at 1010, the one due at
  // 1020 is skipped, and the next is due on the grid at 1030, 5 ms on, not a period on.
  harness.clock().Advance(18);  // now 1025
  harness.RunUntilIdle();
  EXPECT_EQ(Ticks(w, 1), 101);
  harness.clock().Advance(4);
  harness.RunUntilIdle();
  EXPECT_EQ(Ticks(w, 1), 101);
  harness.clock().Advance(1);
  harness.RunUntilIdle();
  EXPECT_EQ(Ticks(w, 1), 102);
}

// An idle loop that sleeps until NextTimerWake: the lobby's timers (a 60 ms strip, checks at
// 200, 400 and twice 500 ms) wake it about as often as the strip alone, every timer keeps its
// pace, none is answered early or more than a quarter of its period late, and a lone timer is
// answered when due.
TEST_F(Timers, AnIdleLoopAnswersTimersDueCloseTogetherInOneWakeUp) {
  HWND w = MakeTop(0, 0, 10, 10);
  const UINT periods[] = {60, 200, 400, 500, 500};
  const uint64_t start = harness.clock().Now();
  for (UINT_PTR id = 0; id < std::size(periods); ++id) SetTimer(w, id + 1, periods[id], nullptr);
  int wakes = 0;
  uint64_t now = start;
  while (now - start < 6000) {
    const uint64_t wake = platform::wnd::NextTimerWake();
    ASSERT_NE(wake, UINT64_MAX);
    ASSERT_GT(wake, now);
    harness.clock().Advance(wake - now);
    now = wake;
    harness.RunUntilIdle();
    ++wakes;
    const uint64_t elapsed = now - start;
    for (UINT_PTR id = 0; id < std::size(periods); ++id) {
      const uint64_t p = periods[id];
      EXPECT_LE(static_cast<uint64_t>(Ticks(w, id + 1)), elapsed / p) << "early, timer " << id;
      EXPECT_GE(static_cast<uint64_t>(Ticks(w, id + 1)), (elapsed - std::min(elapsed, p / 4)) / p)
          << "late, timer " << id << " at " << elapsed;
    }
  }
  EXPECT_LE(wakes, 6000 / 60 + 12);
  for (UINT_PTR id = 0; id < std::size(periods); ++id) KillTimer(w, id + 1);

  SetTimer(w, 9, 1000, nullptr);
  EXPECT_EQ(platform::wnd::NextTimerWake(), platform::wnd::NextTimerDue());
  KillTimer(w, 9);
  EXPECT_EQ(platform::wnd::NextTimerWake(), UINT64_MAX);
}

std::vector<std::pair<HWND, UINT_PTR>> g_proc_calls;
void TimerCallback(HWND h, UINT m, UINT_PTR id, DWORD) {
  EXPECT_EQ(m, static_cast<UINT>(WM_TIMER));
  g_proc_calls.emplace_back(h, id);
}

TEST_F(Timers, CallbackProceduresReplaceWmTimer) {
  g_proc_calls.clear();
  HWND w = MakeTop(0, 0, 10, 10);
  SetTimer(w, 1, 50, TimerCallback);
  UINT_PTR thread_id = SetTimer(nullptr, 0, 70, TimerCallback);
  EXPECT_NE(thread_id, 0u);
  harness.Advance(150);
  EXPECT_EQ(Ticks(w, 1), 0);  // the procedure took the timer, the window saw nothing
  int window_calls = 0, thread_calls = 0;
  for (auto& c : g_proc_calls) {
    if (c.first == w && c.second == 1) ++window_calls;
    if (!c.first && c.second == thread_id) ++thread_calls;
  }
  EXPECT_EQ(window_calls, 3);
  EXPECT_EQ(thread_calls, 2);
  // A forged WM_TIMER with a procedure pointer that no timer has is not called.
  MSG forged{w, WM_TIMER, 99, reinterpret_cast<LPARAM>(&TimerCallback), 0, {0, 0}};
  const size_t calls = g_proc_calls.size();
  DispatchMessageW(&forged);
  EXPECT_EQ(g_proc_calls.size(), calls);
}

TEST_F(Timers, DestroyingTheWindowKillsItsTimers) {
  HWND w = MakeTop(0, 0, 10, 10);
  SetTimer(w, 1, 10, nullptr);
  DestroyWindow(w);
  EXPECT_EQ(platform::wnd::NextTimerDue(), UINT64_MAX);
  EXPECT_EQ(SetTimer(w, 1, 10, nullptr), 0u);
}

}  // namespace
