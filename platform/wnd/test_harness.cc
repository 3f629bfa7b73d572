/*
 * Drives the window layer from a test on one thread. Input is injected and then pumped through
 * RunUntilIdle, while Advance steps the virtual clock from timer to timer and pumps at each stop.
 * Nested loops never return to the harness on their own, so the idle hook feeds them scripted
 * steps, then clock jumps, and finally a quit. All of it works on the one shared window state,
 * which is reset before and after each harness.
 */
#include "platform/wnd/test_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/wnd/flash_window.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace platform::wnd {

void ResetWindowLayerForTests() {
  State& s = S();
  // Relies on DestroyWindow taking the window out of top_levels; the cap ends the loop if windows
  // stay or handlers keep creating new ones.
  for (int guard = 0; guard < 1000 && !s.top_levels.empty(); ++guard)
    DestroyWindow(s.top_levels.front());
  std::deque<QueuedPost> dropped;
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    // Taken out under the lock but freed after it, so the freers run without holding queue_mutex.
    dropped.swap(s.posted);
    s.quit_requested = false;
    s.quit_code = 0;
    s.posted_since_look = false;
    s.queue_cursor = POINT{0, 0};
  }
  for (const QueuedPost& p : dropped) FreeDiscardedPost(p);
  // Forgets the last freer without calling it: that message was already taken, and its records
  // belong to the taker.
  s.handed_out = HandedOutPost{};
  ForgetFlashesForTests();
  s.input.clear();
  s.cooked.clear();
  s.idle_posted.clear();
  s.timers.clear();
  s.capture = s.focus = s.active = nullptr;
  ++s.desktop_changes;
  s.paint_held = false;
  s.paint_walk_needed = true;
  s.paint_candidate = nullptr;
  s.track_leave = s.hover_window = nullptr;
  s.current_cursor = nullptr;
  s.cursor = s.sync_cursor = POINT{0, 0};
  std::fill(std::begin(s.key_async), std::end(s.key_async), 0);
  std::fill(std::begin(s.key_sync), std::end(s.key_sync), 0);
  s.last_click = {};
  s.drag = {};
  SetIdleHook(nullptr);
  DeleteTempDrawingObjects();
}

Harness::Harness() : clock_(std::make_unique<platform::VirtualClock>()) {
  ResetWindowLayerForTests();
  SetScreenSize(1920, 1080, 40);
  // Installed after the reset, which clears the idle hook.
  SetIdleHook([this] {
    if (next_idle_step_ < idle_steps_.size()) {
      idle_steps_[next_idle_step_++]();
      return;
    }
    // Nothing scripted is left: let time run to the next timer, and with no timer either a
    // nested loop would wait forever, so end it the way an application quit would. A loop that
    // only runs the clock on (a dialog nobody answers, with repeating timers) is ended the same
    // way once it has done so for a while in real time: the test then fails instead of hanging.
    const auto now = std::chrono::steady_clock::now();
    // A pause of over 2 s between unscripted idles starts a new run, so only 20 s of nearly
    // continuous idling counts as stuck.
    if (now - last_unscripted_idle_ > kUnscriptedIdleGap) unscripted_since_ = now;
    last_unscripted_idle_ = now;
    if (now - unscripted_since_ > kUnscriptedLoopLimit) {
      std::fprintf(stderr,
                   "harness: a nested loop ran the clock on for %lld s with nothing scripted "
                   "(a dialog nobody answers?); ended with a quit request\n",
                   static_cast<long long>(kUnscriptedLoopLimit.count()));
      unscripted_since_ = now;
      stuck_ = true;
      PostQuitMessage(-1);
      return;
    }
    const uint64_t due = NextTimerDue();
    if (due != UINT64_MAX) {
      // An overdue timer has a due time in the past; max keeps the clock from going back.
      platform::VirtualClock::Set(std::max(due, platform::VirtualClock::Now()));
    } else {
      stuck_ = true;
      PostQuitMessage(-1);
    }
  });
}

Harness::~Harness() {
  // The hook captures this, and destroying windows can run handlers, so it goes first.
  SetIdleHook(nullptr);
  ResetWindowLayerForTests();
}

int Harness::RunUntilIdle(int max_messages) {
  int count = 0;
  MSG msg;
  while (count < max_messages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (msg.message == WM_QUIT) {
      quit_seen_ = true;
      quit_code_ = static_cast<int>(msg.wParam);
      break;
    }
    if (dispatch_watch_) dispatch_watch_(msg, false);
    if (!PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (dispatch_watch_) dispatch_watch_(msg, true);
  }
  return count;
}

bool Harness::RunUntil(std::function<bool()> done, int real_time_limit_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(real_time_limit_ms, 0));
  State& s = S();
  for (;;) {
    RunUntilIdle();
    if (done()) return true;
    const Clock::time_point now = Clock::now();
    // Asks once more, as another thread may have finished since the check above.
    if (now >= deadline) return done();
    // Sleep on the queue until another thread posts; the slice bounds how late a `done` that
    // turns true without a post (a flag another thread sets) is noticed.
    const Clock::time_point wake = std::min(deadline, now + std::chrono::milliseconds(20));
    std::unique_lock<std::mutex> lock(s.queue_mutex);
    s.queue_cv.wait_until(lock, wake, [&] { return !s.posted.empty() || s.quit_requested; });
  }
}

void Harness::Advance(uint64_t ms) {
  const uint64_t target = platform::VirtualClock::Now() + ms;
  RunUntilIdle();
  State& s = S();
  s.paint_held = !paint_at_every_timer_;
  for (int guard = 0; guard < 100000; ++guard) {
    const uint64_t due = NextTimerDue();
    // A timer due exactly at the target still runs: from 1000, Advance(500) with a 50 ms timer
    // stops at 1050, 1100 and so on up to 1500.
    if (due > target) break;
    platform::VirtualClock::Set(std::max(due, platform::VirtualClock::Now()));
    RunUntilIdle();
  }
  // Lifted before the last run, so that the painting held back happens there, at the target time.
  s.paint_held = false;
  platform::VirtualClock::Set(target);
  RunUntilIdle();
}

void Harness::MouseMove(int x, int y) {
  InjectMouse(x, y, WM_MOUSEMOVE);
  RunUntilIdle();
}
void Harness::MouseDown(int x, int y) {
  InjectMouse(x, y, WM_LBUTTONDOWN);
  RunUntilIdle();
}
void Harness::MouseUp(int x, int y) {
  InjectMouse(x, y, WM_LBUTTONUP);
  RunUntilIdle();
}
void Harness::Click(int x, int y) {
  MouseMove(x, y);
  MouseDown(x, y);
  MouseUp(x, y);
}
void Harness::DoubleClick(int x, int y) {
  Click(x, y);
  Click(x, y);
}
void Harness::Wheel(int x, int y, int delta) {
  InjectWheel(x, y, delta);
  RunUntilIdle();
}
void Harness::Key(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
  RunUntilIdle();
}
void Harness::OnIdle(std::function<void()> step) { idle_steps_.push_back(std::move(step)); }

bool Harness::SavePng(HWND hwnd, const std::string& native_path) {
  return SaveWindowPng(hwnd, native_path);
}

}  // namespace platform::wnd
