// The queue and loop: posted versus sent, re-entrancy, idle-only WM_PAINT and WM_TIMER, quit,
// other threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/sync.h"
#include "platform/wnd/test_harness.h"
#include "tests/test_patience.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

class MessageLoop : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override { ClearLog(); }
  platform::wnd::Harness harness;
};

constexpr UINT kPostA = WM_USER + 1;
constexpr UINT kPostB = WM_USER + 2;
constexpr UINT kSent = WM_USER + 3;
constexpr UINT kNested = WM_USER + 4;
constexpr UINT kBig = 0x10400 + 17;  // message numbers go past 16 bits

TEST_F(MessageLoop, SentMessagesRunAtOncePostedOnesInFifoOrder) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  PostMessageW(w, kPostA, 1, 0);
  PostMessageW(w, kBig, 2, 0);
  PostMessageW(w, kPostB, 3, 0);
  SendMessageW(w, kSent, 0, 0);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, kSent);
  harness.RunUntilIdle();
  auto seq = Picked({kPostA, kPostB, kSent, kBig});
  std::vector<std::pair<HWND, UINT>> expected = {{w, kSent}, {w, kPostA}, {w, kBig}, {w, kPostB}};
  EXPECT_EQ(seq, expected);
}

TEST_F(MessageLoop, SendIsReentrant) {
  HWND w = MakeTop(0, 0, 10, 10);
  TestHook() = [](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != kNested) return false;
    *r = wp == 0 ? 1 : wp * SendMessageW(h, kNested, wp - 1, 0);  // factorial by recursion
    return true;
  };
  EXPECT_EQ(SendMessageW(w, kNested, 5, 0), 120);
}

TEST_F(MessageLoop, PaintAndTimerComeOnlyWhenNothingElseWaits) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  SetTimer(w, 1, 10, nullptr);
  harness.clock().Advance(20);
  InvalidateRect(w, nullptr, FALSE);
  PostMessageW(w, kPostA, 0, 0);
  PostMessageW(w, kPostB, 0, 0);
  harness.RunUntilIdle();
  auto seq = Picked({kPostA, kPostB, WM_PAINT, WM_TIMER});
  std::vector<std::pair<HWND, UINT>> expected = {
      {w, kPostA}, {w, kPostB}, {w, WM_PAINT}, {w, WM_TIMER}};
  EXPECT_EQ(seq, expected);
  // A paint message stays until the update region is validated.
  MSG msg;
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  ValidateRect(w, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A flood of posts that takes time to handle lets the windows paint, the timers run and the
// desktop take the pictures every few milliseconds, without reordering the posts; a flood that
// takes no time changes nothing (the test above).
TEST_F(MessageLoop, AFloodOfPostsLetsPaintTimersAndTheIdleHookTakeTurns) {
  constexpr int kPosts = 100;
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  // Each post takes a millisecond of the clock, as a busy room's records do.
  TestHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == kPostA) platform::VirtualClock::Advance(1);
    return false;
  };
  static int hooks_during_flood;
  hooks_during_flood = 0;
  platform::wnd::SetIdleHook([] { ++hooks_during_flood; });
  SetTimer(w, 1, 10, nullptr);
  for (int i = 0; i < kPosts; ++i) PostMessageW(w, kPostA, i, 0);
  InvalidateRect(w, nullptr, FALSE);
  // The loop's own take, as a message loop runs it (no idle hook of its own when it runs dry).
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageW(&msg);
  platform::wnd::SetIdleHook(nullptr);
  TestHook() = nullptr;

  std::vector<WPARAM> order;
  int posts_before_paint = -1, posts_before_timer = -1, posts = 0;
  for (const Rec& r : Log()) {
    if (r.msg == kPostA) {
      order.push_back(r.w);
      ++posts;
    }
    if (r.msg == WM_PAINT && posts_before_paint < 0) posts_before_paint = posts;
    if (r.msg == WM_TIMER && posts_before_timer < 0) posts_before_timer = posts;
  }
  ASSERT_EQ(order.size(), static_cast<size_t>(kPosts));
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(order[i], static_cast<WPARAM>(i));
  EXPECT_GT(posts_before_paint, 0);
  EXPECT_LE(posts_before_paint, 12) << "the paint waited for the flood";
  EXPECT_GT(posts_before_timer, 0);
  EXPECT_LE(posts_before_timer, 25) << "the timer waited for the flood";
  // The timer is due again every 10 ms of the flood: it runs all through it.
  EXPECT_GE(Count(w, WM_TIMER), kPosts / 20);
  EXPECT_GE(hooks_during_flood, kPosts / 20);
}

// A window whose paint stops at its budget and asks for the rest (a screenful of new text) keeps
// the loop from ever being idle: the desktop still takes what was drawn every two frames of the
// clock, not only once the paints are done; a paint that asks for nothing more leaves the
// desktop to the idle moments.
TEST_F(MessageLoop, APaintLeftForLaterStillReachesTheDesktopEveryTwoFrames) {
  constexpr int kPaints = 60;
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  // The loop's first idle moment starts the desktop's turns.
  platform::wnd::SetIdleHook([] {});
  MSG msg;
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kPostA, 0, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  platform::wnd::SetIdleHook(nullptr);
  ClearLog();
  static int paints;
  static bool tell;
  paints = 0;
  tell = true;
  TestHook() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    platform::VirtualClock::Advance(5);  // a paint's budget of work
    if (++paints < kPaints) {
      InvalidateRect(h, nullptr, FALSE);
      if (tell) platform::wnd::PaintLeftForLater(h);
    }
    return true;
  };
  static std::vector<int> paints_at_put;
  paints_at_put.clear();
  platform::wnd::SetDesktopPut([] { paints_at_put.push_back(paints); });
  const auto run_paints = [&] {
    paints = 0;
    paints_at_put.clear();
    InvalidateRect(w, nullptr, FALSE);
    for (int i = 0; i < 1000 && paints < kPaints && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
         ++i)
      DispatchMessageW(&msg);
    ASSERT_EQ(paints, kPaints);
  };
  run_paints();
  // 300 ms of paints: the desktop's turn at least every 33 ms of them.
  ASSERT_GE(paints_at_put.size(), 8u);
  int last = 0;
  for (int at : paints_at_put) {
    EXPECT_LE(at - last, 7) << "the desktop waited for more than two frames of paints";
    last = at;
  }
  tell = false;
  run_paints();
  EXPECT_TRUE(paints_at_put.empty()) << "a put between paints nobody left for later";
  platform::wnd::SetDesktopPut(nullptr);
  TestHook() = nullptr;
}

TEST_F(MessageLoop, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  PostQuitMessage(18);
  PostMessageW(w, kPostA, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kPostA);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 18u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// The program's stop: a message posted first from another thread is taken before a full
// queue's posts, a quit posted first ends GetMessage before them, and a nested loop that
// hands the quit on keeps it first; what stays queued goes with its window.
TEST_F(MessageLoop, AStopGoesAheadOfAFullQueue) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  size_t flood = 0;
  while (PostMessageW(w, kPostA, 0, 0)) ++flood;
  ASSERT_GT(flood, 1000u);
  std::thread([w] { EXPECT_TRUE(platform::wnd::PostMessageFirst(w, kPostB, 0, 0)); }).join();
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kPostB) << "the stop waited behind the queue";
  platform::wnd::PostQuitMessageFirst(7);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 7u);
  // A modal loop that took the quit hands it on as it came.
  platform::wnd::RepostQuitMessage(static_cast<int>(msg.wParam));
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  // An ordinary quit still waits for the posts.
  PostQuitMessage(8);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kPostA);
  DestroyWindow(w);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 8u);
}

TEST_F(MessageLoop, PeekFiltersAndNoRemove) {
  HWND a = MakeTop(0, 0, 10, 10);
  HWND b = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  PostMessageW(a, kPostA, 0, 0);
  PostMessageW(b, kPostB, 0, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, kPostB);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, kPostB, kPostB, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kPostA);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageLoop, OtherThreadsPostButDoNotSend) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  const DWORD ui = platform::wnd::UiThreadId();
  EXPECT_EQ(ui, GetCurrentThreadId());
  LRESULT sent = -1;
  DWORD sent_error = 0;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) PostMessageW(w, kPostA, static_cast<WPARAM>(i), 0);
    PostThreadMessageW(ui, kPostB, 7, 0);
    sent = SendMessageW(w, kSent, 0, 0);
    sent_error = GetLastError();
  });
  worker.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(sent_error, ERROR_WINDOW_OF_OTHER_THREAD);
  int thread_messages = 0;
  MSG msg;
  std::vector<WPARAM> order;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!msg.hwnd && msg.message == kPostB) ++thread_messages;
    if (msg.message == kPostA) order.push_back(msg.wParam);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(thread_messages, 1);
  ASSERT_EQ(order.size(), 100u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(Count(w, kSent), 0);
}

TEST_F(MessageLoop, GetMessageWakesForAPostFromAnotherThread) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  platform::wnd::SetIdleHook(nullptr);  // really block
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessageW(w, kPostA, 42, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  worker.join();
  EXPECT_EQ(msg.message, kPostA);
  EXPECT_EQ(msg.wParam, 42u);
}

DWORD WaitForPost(DWORD ms) {
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_POSTMESSAGE);
}

TEST_F(MessageLoop, WaitForAPostWakesForAnotherThreadsPost) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  const int limit_ms = plinovo_test::PatientMs(10000);
  // The post may land before the wait begins or while it waits: either way the wait ends.
  std::thread worker([&] { PostMessageW(w, kPostA, 42, 0); });
  const DWORD woke = WaitForPost(static_cast<DWORD>(limit_ms));
  worker.join();
  EXPECT_EQ(woke, WAIT_OBJECT_0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, w, kPostA, kPostA, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 42u);
}

TEST_F(MessageLoop, WaitForAPostTimesOutWhenNothingNewIsPosted) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  const uint64_t virtual_before = GetTickCount64();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForPost(60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(GetTickCount64(), virtual_before) << "the wait counts real time only";

  // A message a filtered peek passed over is not news: the wait does not spin on it.
  PostMessageW(w, kPostA, 0, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, w, kPostB, kPostB, PM_REMOVE));
  EXPECT_EQ(WaitForPost(30), WAIT_TIMEOUT);
  // One posted between the look and the wait is, and so is a quit request.
  PostMessageW(w, kPostB, 0, 0);
  EXPECT_EQ(WaitForPost(0), WAIT_OBJECT_0);
  EXPECT_TRUE(PeekMessageW(&msg, w, kPostB, kPostB, PM_REMOVE));
  PostQuitMessage(0);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLPOSTMESSAGE), WAIT_OBJECT_0);
}

TEST_F(MessageLoop, WaitForAPostRefusesWhatItCannotWaitFor) {
  MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0x04FF), WAIT_FAILED);  // all input
  DWORD result = 0;
  DWORD error = 0;
  std::thread other([&] {
    result = WaitForPost(0);
    error = GetLastError();
  });
  other.join();
  EXPECT_EQ(result, WAIT_FAILED);
  EXPECT_EQ(error, 1444u) << "ERROR_INVALID_THREAD_ID: only the UI thread has a queue";
}

// Work done in parts reposts its next part when the loop is idle: the part comes after posted
// messages, paints, due timers and the idle hook (where a desktop's events are read and drawing
// is shown), and a window that goes drops its parts. (Input between the parts: the room's big
// login test.)
// A desktop whose wait returns only when woken (or after the test's patience), and says when
// the loop has gone to sleep in it.
struct SleepyDesktop {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool sleeping = false, woken = false;
  static inline int wakes = 0;
  static void Wait(uint32_t) {
    std::unique_lock<std::mutex> lock(mutex);
    sleeping = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(10000)),
                     [] { return woken; });
    sleeping = woken = false;
  }
  static void Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    woken = true;
    ++wakes;
    changed.notify_all();
  }
  static void WaitUntilSleeping() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [] { return sleeping; });
  }
};

// A post that may wait is taken at the loop's next wake: it wakes a sleeping loop only when its
// time is up, rides along with any earlier wake, and never wakes an awake loop.
TEST_F(MessageLoop, APostThatMayWaitIsTakenAtTheNextWakeOrWhenItsTimeIsUp) {
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  platform::wnd::SetIdleHook(nullptr);  // really block
  platform::wnd::SetDesktopWait(&SleepyDesktop::Wait, &SleepyDesktop::Wake);
  using steady = std::chrono::steady_clock;
  MSG msg;

  // Alone: the loop sleeps on until the post's time is up, then takes it.
  steady::time_point posted;
  std::thread worker([&] {
    SleepyDesktop::WaitUntilSleeping();
    posted = steady::now();
    platform::wnd::PostMessageWithin(w, kPostA, 1, 0, 150);
  });
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  const auto waited = steady::now() - posted;
  worker.join();
  EXPECT_EQ(msg.message, kPostA);
  EXPECT_GE(waited, std::chrono::milliseconds(149)) << "not woken before its time";
  EXPECT_EQ(SleepyDesktop::wakes, 1);

  // Behind a plain post it goes with that post's wake, long before its own time.
  worker = std::thread([&] {
    SleepyDesktop::WaitUntilSleeping();
    platform::wnd::PostMessageWithin(w, kPostA, 2, 0, 600000);
    PostMessageW(w, kPostB, 0, 0);
  });
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  worker.join();
  EXPECT_EQ(msg.message, kPostA);
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, kPostB);
  EXPECT_EQ(SleepyDesktop::wakes, 2);

  // An awake loop is not woken: it looks at the queue before it sleeps.
  ASSERT_TRUE(platform::wnd::PostMessageWithin(w, kPostA, 3, 0, 0));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(SleepyDesktop::wakes, 2);
  platform::wnd::SetDesktopWait(nullptr, nullptr);
  // Refused as a plain post is.
  DestroyWindow(w);
  EXPECT_FALSE(platform::wnd::PostMessageWithin(w, kPostA, 0, 0, 10));
}

TEST_F(MessageLoop, IdlePostsComeAfterEverythingElse) {
  constexpr UINT kIdlePart = WM_USER + 9;
  HWND w = MakeTop(0, 0, 10, 10);
  HWND gone = MakeTop(20, 20, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 0, 0));
  ASSERT_TRUE(platform::wnd::PostWhenIdle(gone, kIdlePart, 0, 0));
  DestroyWindow(gone);
  SetTimer(w, 1, 10, nullptr);
  harness.clock().Advance(20);
  InvalidateRect(w, nullptr, FALSE);
  PostMessageW(w, kPostA, 0, 0);
  std::vector<UINT> order;
  MSG msg;
  for (int i = 0; i < 20 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
    if (order.empty() || order.back() != msg.message) order.push_back(msg.message);
  }
  const std::vector<UINT> expected = {kPostA, WM_PAINT, WM_TIMER, kIdlePart};
  EXPECT_EQ(order, expected);
  // GetMessageW lets the idle hook run first.
  bool hook_ran = false;
  platform::wnd::SetIdleHook([&] { hook_ran = true; });
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 1, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kIdlePart);
  EXPECT_TRUE(hook_ran);
  platform::wnd::SetIdleHook(nullptr);
  EXPECT_EQ(Count(gone, kIdlePart), 0);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "one part, taken once";
}

// The desktop as the loop sees it while a first picture goes up.
struct FirstPicture {
  static inline bool pending = false;
  static bool Pending() { return pending; }
};

// Idle work waits while a window's first picture is still partly on its way to the display,
// but a display that stops taking it holds it for a quarter of a second at most.
TEST_F(MessageLoop, IdlePostsWaitForAFirstPictureButNotForLong) {
  constexpr UINT kIdlePart = WM_USER + 9;
  HWND w = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  platform::wnd::SetFirstPicturePending(&FirstPicture::Pending);
  MSG msg;

  FirstPicture::pending = true;
  int rounds = 0;  // the display catches up at the third look
  platform::wnd::SetIdleHook([&] {
    if (++rounds == 3) FirstPicture::pending = false;
  });
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 1, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kIdlePart);
  EXPECT_EQ(rounds, 3) << "taken once the picture was whole";

  FirstPicture::pending = true;  // and now it never does
  const uint64_t start = GetTickCount64();
  platform::wnd::SetIdleHook([&] { harness.clock().Advance(50); });
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 2, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kIdlePart);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_GE(GetTickCount64() - start, 250u);
  EXPECT_LE(GetTickCount64() - start, 300u);

  // A busy display that keeps taking parts of the picture is waited for past that quarter of a
  // second: each part it takes starts the wait afresh, until the picture is whole.
  FirstPicture::pending = true;
  rounds = 0;
  const uint64_t slow_start = GetTickCount64();
  platform::wnd::SetIdleHook([&] {
    harness.clock().Advance(200);
    if (++rounds < 4)
      platform::wnd::FirstPictureProgressed();
    else
      FirstPicture::pending = false;
  });
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 4, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_EQ(rounds, 4) << "taken once the picture was whole, not at the first 250 ms";
  EXPECT_GE(GetTickCount64() - slow_start, 800u);

  // Without a picture on its way nothing waits.
  FirstPicture::pending = false;
  rounds = 0;
  platform::wnd::SetIdleHook([&] { ++rounds; });
  ASSERT_TRUE(platform::wnd::PostWhenIdle(w, kIdlePart, 3, 0));
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(rounds, 1);
  platform::wnd::SetIdleHook(nullptr);
  platform::wnd::SetFirstPicturePending(nullptr);
}

TEST_F(MessageLoop, DestroyingAWindowDropsItsQueuedMessages) {
  HWND a = MakeTop(0, 0, 10, 10);
  HWND b = MakeTop(0, 0, 10, 10);
  harness.RunUntilIdle();
  ClearLog();
  PostMessageW(a, kPostA, 0, 0);
  PostMessageW(b, kPostB, 0, 0);
  DestroyWindow(a);
  harness.RunUntilIdle();
  EXPECT_EQ(Count(a, kPostA), 0);
  EXPECT_EQ(Count(b, kPostB), 1);
}

}  // namespace
