// A harness for headless window tests: a virtual clock, a bounded message loop that runs until
// nothing is pending, timers driven by advancing the clock, injected input and PNG snapshots.
// One Harness at a time; its destructor destroys every window and clears the queue, timers
// and input state so that the next test starts clean.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/tick_clock.h"
#include "platform/wnd/CWnd.h"

namespace platform::wnd {

// Destroys all windows and forgets queued messages, the quit request, timers, capture, focus,
// activation, key and cursor state. Window classes stay registered.
void ResetWindowLayerForTests();

class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Retrieves and dispatches (with PreTranslate) until nothing is pending or `max_messages`
  // were handled; returns the count. A WM_QUIT ends the run and is remembered.
  int RunUntilIdle(int max_messages = 10000);
  // Runs the loop and, whenever it runs dry, blocks on the queue (in real time) for messages
  // that other threads post (network reactors, workers), until `done()` is true or
  // `real_time_limit_ms` have passed. The virtual clock does not move. Returns done().
  bool RunUntil(std::function<bool()> done, int real_time_limit_ms);
  // Moves the virtual clock forward by `ms`, stopping at every timer that falls due on the way
  // and running the loop there, so a 50 ms timer ticks ten times in 500 ms.
  void Advance(uint64_t ms);
  // Off: windows made invalid on the way are painted once, at the end of each Advance, not at
  // every timer stop. Scenarios that jump a minute of the clock over windows with animation
  // timers would otherwise render hundreds of frames nobody looks at (in a sanitizer build
  // each costs a whole window's back buffer). On by default.
  void set_paint_at_every_timer(bool on) { paint_at_every_timer_ = on; }
  // Called around each message the harness dispatches (`done` false before, true after): a
  // bench times the window thread's messages one by one. Unset by default.
  void set_dispatch_watch(std::function<void(const MSG& msg, bool done)> watch) {
    dispatch_watch_ = std::move(watch);
  }
  bool quit_seen() const { return quit_seen_; }
  // A nested loop ran out of scripted steps with nothing left to wait for, or ran the clock on
  // with nothing scripted for kUnscriptedLoopLimit of real time, and was ended with a quit
  // request (code -1).
  bool stuck() const { return stuck_; }
  int quit_code() const { return quit_code_; }

  // Input in screen coordinates, each followed by RunUntilIdle.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void Click(int x, int y);
  void DoubleClick(int x, int y);
  void Wheel(int x, int y, int delta);
  void Key(UINT vk);  // press and release
  // Runs `step` whenever a nested loop (modal dialog) waits with nothing to do; the steps run
  // in order, one per idle moment. With no step left the clock jumps to the next timer.
  void OnIdle(std::function<void()> step);

  bool SavePng(HWND hwnd, const std::string& native_path);
  platform::VirtualClock& clock() { return *clock_; }

 private:
  static constexpr std::chrono::seconds kUnscriptedLoopLimit{20};
  static constexpr std::chrono::seconds kUnscriptedIdleGap{2};

  std::unique_ptr<platform::VirtualClock> clock_;
  // Real time of the first and the latest idle moment with nothing scripted in the current run
  // of them (a gap longer than kUnscriptedIdleGap starts a new run).
  std::chrono::steady_clock::time_point unscripted_since_{};
  std::chrono::steady_clock::time_point last_unscripted_idle_{};
  std::vector<std::function<void()>> idle_steps_;
  size_t next_idle_step_ = 0;
  std::function<void(const MSG&, bool)> dispatch_watch_;
  bool paint_at_every_timer_ = true;
  bool quit_seen_ = false;
  bool stuck_ = false;
  int quit_code_ = 0;
};

}  // namespace platform::wnd
