// The message queue and loop: posting, sending, retrieving and dispatching.
#include "platform/wnd/message_loop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/heap_policy.h"
#include "platform/base/sync.h"
#include "platform/base/tick_clock.h"
#include "platform/base/worker_threads.h"
#include "platform/gdi/image.h"
#include "platform/gdi/pixel_store.h"
#include "platform/wnd/input.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/peer_link.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/timer.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

platform::wnd::IdleHook g_idle_hook;
bool g_in_idle_hook = false;

std::atomic<platform::wnd::DesktopWaitFunction> g_desktop_wait{nullptr};
std::atomic<platform::wnd::DesktopWakeFunction> g_desktop_wake{nullptr};
// Set while the loop sleeps in the desktop's wait; the first post after that wakes it.
std::atomic<bool> g_desktop_sleeping{false};

// While the loop sleeps: the real-time millisecond (SteadyMs) by which its wait ends at the
// latest; 0 while it is awake. Set before the queue is looked at, as g_desktop_sleeping.
std::atomic<int64_t> g_sleeps_until_ms{0};

// Longest sleep without a timer due: the loop looks around now and then all the same.
constexpr uint64_t kLongestDesktopSleepMs = 1000;

// UI thread only. The desktop's answer to "is a window's first picture still on its way?", and
// since when (tick count) idle posts have been held for it; kNotHeld while they are not.
platform::wnd::FirstPicturePendingFunction g_first_picture_pending = nullptr;
constexpr uint64_t kNotHeld = UINT64_MAX;
uint64_t g_idle_posts_held_since = kNotHeld;
// UI thread only. The desktop's answer to "did the last idle pass leave steps for the next?".
platform::wnd::DesktopStepsLeftFunction g_desktop_steps_left = nullptr;

bool DesktopStepsLeft() { return g_desktop_steps_left && g_desktop_steps_left(); }
// How long idle posts wait for a first picture at most: a display that does not answer must
// not hold the program's start for longer.
constexpr uint64_t kLongestFirstPictureHoldMs = 250;

// UI thread only. Posted messages go before input, paint and timers, as on Windows; but a flood
// of posts (a busy room's records) must not keep a window from being painted or its timers
// from running for as long as the flood lasts. So once posts alone have been handed out for
// kLongestPostRunMs of the tick clock, the other sources take a turn: the windows to paint, the
// timers due and then the idle hook (which takes the pictures to the desktop); posts go on
// after that. Only the loop's own unfiltered takes count.
constexpr uint64_t kLongestPostRunMs = 10;
uint64_t g_post_run_since = kNotHeld;  // tick count of the run's first post; kNotHeld: no run
bool g_others_turn = false;
// UI thread only. The desktop's turn between the pieces of a paint (SetDesktopPut): two frames
// of the tick clock since its last turn. Not every frame: the uploads each turn adds cost a
// flood of new text part of its pace. None before the loop's first idle moment, when the
// program's first windows have all been painted once.
constexpr uint64_t kLongestRunWithoutPutMs = 33;
platform::wnd::DesktopPutFunction g_desktop_put = nullptr;
uint64_t g_desktop_turn_at = kNotHeld;  // tick count of its last turn; kNotHeld: not idle yet
HWND g_paint_left_for_later = nullptr;  // the window whose next paint draws the rest
// Guarded by queue_mutex. The quit request (PostQuitMessageFirst) goes before the posts.
bool g_quit_first = false;
bool g_last_quit_first = false;  // the last WM_QUIT taken went first

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WakeDesktopWait() {
  if (!g_desktop_sleeping.exchange(false)) return;
  if (auto wake = g_desktop_wake.load()) wake();
}

// Wakes a sleeping loop when posts wait for it.
void WakeForWaitingPosts() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (s.posted.empty() && !s.quit_requested) return;
  }
  s.queue_cv.notify_all();
  WakeDesktopWait();
}

// Wakes the loop for posts that may wait (PostMessageWithin) when their time is up and the
// loop still sleeps: one thread for the process, waiting for the earliest such time, so that
// the posts of a span cost the loop one wake and posts the loop takes earlier cost it none.
// Made on first use and never destroyed; its thread is one of the program's workers
// (platform/base/worker_threads.h), which the program's end stops and joins.
class PostWaker {
 public:
  static PostWaker& Get() {
    static auto* waker = new PostWaker;
    return *waker;
  }

  // The loop is to be woken at `deadline_ms` (SteadyMs) if posts still wait then.
  void WakeBy(int64_t deadline_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deadline_ms >= due_ms_) return;  // an earlier wake is set: the post goes with it
    due_ms_ = deadline_ms;
    if (!started_ && !ended_) {
      started_ = platform::StartWorkerThread([this] { Run(); }, [this] { End(); });
      ended_ = !started_;  // the program's end (or no thread): the loop is not woken early
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "wnd-post-waker");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (ended_) return;
      if (due_ms_ == INT64_MAX) {
        wake_.wait(lock);
        continue;
      }
      const auto due = std::chrono::steady_clock::time_point(std::chrono::milliseconds(due_ms_));
      if (std::chrono::steady_clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      due_ms_ = INT64_MAX;
      lock.unlock();
      WakeForWaitingPosts();
      lock.lock();
    }
  }

  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    wake_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int64_t due_ms_ = INT64_MAX;  // guarded by mutex_
  bool started_ = false;        // guarded by mutex_
  bool ended_ = false;          // guarded by mutex_: the program's end asked it to go
};

bool InRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, POINT pt) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wparam;
  m.lParam = lparam;
  m.time = static_cast<DWORD>(GetTickCount64());
  m.pt = pt;
  return m;
}

bool RunIdleHook();

// Takes the first post that matches the filters.
bool RetrievePosted(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  // Every post so far is looked at here, whether or not the filters take it.
  s.posted_since_look = false;
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (!MatchesWindowFilter(it->msg.hwnd, filter) || !InRange(it->msg.message, first, last))
      continue;
    *out = it->msg;
    if (remove) {
      // From here the taker owns the records; only a dispatch to a window that went meanwhile
      // still gives them to the freer.
      if (it->free) s.handed_out = HandedOutPost{it->msg, it->free};
      s.posted.erase(it);
    }
    return true;
  }
  return false;
}

// The loop's own take (every window, every message, removed) of a post: counts towards the
// run of posts, which starts the other sources' turn when it has lasted long enough.
bool RetrievePostedInTurn(MSG* out) {
  if (!RetrievePosted(out, nullptr, 0, 0, true)) {
    g_post_run_since = kNotHeld;
    return false;
  }
  const uint64_t now = GetTickCount64();
  if (g_post_run_since == kNotHeld) {
    g_post_run_since = now;
  } else if (now - g_post_run_since >= kLongestPostRunMs) {
    g_others_turn = true;
  }
  return true;
}

// Takes the first message that matches the filters, from the sources in Windows order.
bool RetrieveInOrder(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool own_take) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (s.quit_requested && g_quit_first && InRange(WM_QUIT, first, last)) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0, s.queue_cursor);
      if (remove) {
        g_last_quit_first = g_quit_first;
        s.quit_requested = g_quit_first = false;
      }
      return true;
    }
  }
  // Input stays behind the posts in the others' turn: a key's character is posted when the
  // key is handled, and must come before the next key.
  if (!(own_take && g_others_turn)) {
    // Cooking one input can post messages (a mouse leave, say) without cooking any: look at
    // the posted queue again after each one.
    for (;;) {
      if (own_take ? RetrievePostedInTurn(out) : RetrievePosted(out, filter, first, last, remove))
        return true;
      if (!s.cooked.empty() || s.input.empty()) break;
      CookOneInput();
    }
    for (auto it = s.cooked.begin(); it != s.cooked.end(); ++it) {
      if (!MatchesWindowFilter(it->hwnd, filter) || !InRange(it->message, first, last)) continue;
      *out = *it;
      if (remove) s.cooked.erase(it);
      return true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (s.quit_requested && s.posted.empty() && InRange(WM_QUIT, first, last)) {
      *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(s.quit_code), 0, s.queue_cursor);
      if (remove) {
        g_last_quit_first = g_quit_first;
        s.quit_requested = g_quit_first = false;
      }
      return true;
    }
  }
  if (InRange(WM_PAINT, first, last)) {
    if (HWND h = FindWindowToPaint(filter)) {
      *out = MakeMsg(h, WM_PAINT, 0, 0, s.cursor);
      if (remove) {
        if (Window* w = Find(h)) w->internal_paint = false;
        PaintFrameIfDue(h);
      }
      return true;
    }
  }
  if (InRange(WM_TIMER, first, last) && TakeDueTimer(filter, remove, out)) return true;
  return false;
}

// The picture worker finished a picture the window thread handed it: a post wakes the loop.
void WakeForArrivedPicture() { PostThreadMessageW(platform::wnd::UiThreadId(), WM_NULL, 0, 0); }

// Pictures the worker finished go into the bitmaps given blank for them, and the windows repaint
// with them: a window cannot tell which of its bitmaps were waiting.
void ShowArrivedPictures() {
  static const bool wake_set = [] {
    platform::gdi::SetPictureArrivalWake(&WakeForArrivedPicture);
    return true;
  }();
  (void)wake_set;
  if (platform::gdi::TakeArrivedPictures())
    RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool Retrieve(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  ShowArrivedPictures();
  const bool own_take = remove && !filter && first == 0 && last == 0;
  if (own_take && g_paint_left_for_later && g_desktop_put && g_desktop_turn_at != kNotHeld &&
      !g_in_idle_hook) {
    const uint64_t now = GetTickCount64();
    // A clock set back (a test's) starts the count again.
    if (now < g_desktop_turn_at) g_desktop_turn_at = now;
    if (now - g_desktop_turn_at >= kLongestRunWithoutPutMs) {
      g_desktop_turn_at = now;
      g_in_idle_hook = true;  // the put is the idle hook's own work: neither runs inside it
      g_desktop_put();
      g_in_idle_hook = false;
    }
  }
  if (RetrieveInOrder(out, filter, first, last, remove, own_take)) {
    // Its next paint is on its way: it tells again if that one stops short too.
    if (out->message == WM_PAINT && out->hwnd == g_paint_left_for_later && remove)
      g_paint_left_for_later = nullptr;
    return true;
  }
  if (!own_take || !g_others_turn) return false;
  // The others had their turn: the pictures go to the desktop, and the posts come next.
  RunIdleHook();
  g_others_turn = false;
  g_post_run_since = kNotHeld;
  return RetrieveInOrder(out, filter, first, last, remove, own_take);
}

// Takes the first idle post that matches the filters.
bool RetrieveIdlePost(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  State& s = S();
  for (auto it = s.idle_posted.begin(); it != s.idle_posted.end(); ++it) {
    if (!MatchesWindowFilter(it->hwnd, filter) || !InRange(it->message, first, last)) continue;
    *out = *it;
    if (remove) s.idle_posted.erase(it);
    return true;
  }
  return false;
}

// False while idle posts wait for a window's first picture to be wholly on its way to the
// desktop, so the idle work they start (a dialog, a query) comes after what the desktop shows
// first; never for longer than kLongestFirstPictureHoldMs since the display last took a part of
// it (a busy display that keeps taking the picture is waited for; one that stopped is not).
bool IdlePostsMayGo() {
  if (!g_first_picture_pending || S().idle_posted.empty() || !g_first_picture_pending()) {
    g_idle_posts_held_since = kNotHeld;
    return true;
  }
  const uint64_t now = GetTickCount64();
  if (g_idle_posts_held_since == kNotHeld) g_idle_posts_held_since = now;
  return now - g_idle_posts_held_since >= kLongestFirstPictureHoldMs;
}

// Blocks for a short while unless something arrives; timers and posts from other threads
// end the wait early.
// Sleeps in the desktop's wait until a desktop event, a post or the next timer.
void WaitForDesktop(platform::wnd::DesktopWaitFunction wait) {
  State& s = S();
  // The desktop's next pass is due at once.
  if (DesktopStepsLeft()) return;
  const uint64_t due = platform::wnd::NextTimerWake();
  const uint64_t now = GetTickCount64();
  uint64_t ms = kLongestDesktopSleepMs;
  if (due != UINT64_MAX) ms = due > now ? std::min(due - now, ms) : 0;
  // Held idle posts go when their hold ends, whatever the display does.
  if (g_idle_posts_held_since != kNotHeld) {
    const uint64_t hold_ends = g_idle_posts_held_since + kLongestFirstPictureHoldMs;
    ms = hold_ends > now ? std::min(hold_ends - now, ms) : 0;
  }
  if (ms == 0) return;
  // The flags go up before the queue is looked at: a post either is seen here or sees the
  // flags and wakes the wait (or has it woken in time).
  g_sleeps_until_ms.store(SteadyMs() + static_cast<int64_t>(ms));
  g_desktop_sleeping.store(true);
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (!s.posted.empty() || s.quit_requested) {
      g_desktop_sleeping.store(false);
      g_sleeps_until_ms.store(0);
      return;
    }
  }
  wait(static_cast<uint32_t>(ms));
  g_desktop_sleeping.store(false);
  g_sleeps_until_ms.store(0);
}

void WaitBriefly() {
  // Nothing left to paint for now: the pixel block kept between paints is not held idle, nor
  // the parts of the windows' pictures nothing draws on, and the pages the paints freed go
  // back now and then.
  platform::gdi::ReleaseSparePixels();
  platform::wnd::internal::PutAwayIdlePixels();
  platform::TrimHeapWhenDue();
  if (auto wait = g_desktop_wait.load()) {
    WaitForDesktop(wait);
    return;
  }
  State& s = S();
  uint64_t due = platform::wnd::NextTimerDue();
  uint64_t now = GetTickCount64();
  uint64_t ms = 20;
  if (due != UINT64_MAX) ms = due > now ? std::min<uint64_t>(due - now, 20) : 0;
  if (ms == 0) return;
  g_sleeps_until_ms.store(SteadyMs() + static_cast<int64_t>(ms));
  {
    std::unique_lock<std::mutex> lock(s.queue_mutex);
    s.queue_cv.wait_for(lock, std::chrono::milliseconds(ms),
                        [&] { return !s.posted.empty() || s.quit_requested; });
  }
  g_sleeps_until_ms.store(0);
}

// Appends a post to the queue unless the queue is full; the caller holds queue_mutex.
bool EnqueueLocked(State& s, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                   platform::wnd::PostedRecordFreer free = nullptr) {
  if (s.posted.size() >= platform::wnd::kPostedMessageQuota) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  s.posted.push_back(QueuedPost{MakeMsg(hwnd, message, wparam, lparam, s.queue_cursor), free});
  s.posted_since_look = true;
  return true;
}

// Whether a post may go to `hwnd`: none (the thread's own post) or a live window; sets the last
// error when not. The caller holds queue_mutex.
bool TakesPostsLocked(const State& s, HWND hwnd) {
  if (!hwnd || s.live.count(hwnd)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

// Appends a post to the queue, unless its window is gone or the queue is full.
bool Enqueue(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
             platform::wnd::PostedRecordFreer free = nullptr) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  return TakesPostsLocked(s, hwnd) && EnqueueLocked(s, hwnd, message, wparam, lparam, free);
}

// PostMessageW, with the freer of the records the message carries (null: none).
bool Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
          platform::wnd::PostedRecordFreer free) {
  if (!Enqueue(hwnd, message, wparam, lparam, free)) return false;
  S().queue_cv.notify_all();
  WakeDesktopWait();
  return true;
}

// PostMessageWithin, with the freer of the records the message carries (null: none).
bool PostWithin(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                platform::wnd::PostedRecordFreer free, uint32_t within_ms) {
  if (!Enqueue(hwnd, message, wparam, lparam, free)) return false;
  // An awake loop looks at the queue before it sleeps; a sleeping one whose wait ends in time
  // takes the post then.
  const int64_t deadline = SteadyMs() + within_ms;
  const int64_t sleeps_until = g_sleeps_until_ms.load();
  if (sleeps_until == 0 || sleeps_until <= deadline) return true;
  PostWaker::Get().WakeBy(deadline);
  return true;
}

// Asks the loop to end with `exit_code`: once the posts before it are taken, or with `first`
// ahead of them.
void RequestQuit(int exit_code, bool first) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    s.quit_requested = true;
    s.quit_code = exit_code;
    s.posted_since_look = true;
    g_quit_first = first;
  }
  s.queue_cv.notify_all();
  WakeDesktopWait();
}

bool RunIdleHook() {
  if (!g_idle_hook || g_in_idle_hook) return false;
  g_in_idle_hook = true;
  platform::wnd::IdleHook hook = g_idle_hook;  // the hook may replace itself
  hook();
  g_in_idle_hook = false;
  g_desktop_turn_at = GetTickCount64();
  return true;
}

}  // namespace

namespace platform::wnd::internal {

bool MatchesWindowFilter(HWND msg_hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return msg_hwnd == nullptr;
  return msg_hwnd == filter || IsChild(filter, msg_hwnd);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = FindAny(hwnd);
  if (!w || !w->proc) return 0;
  State& s = S();
  ++s.send_depth;
  LRESULT r = w->proc(hwnd, message, wparam, lparam);
  --s.send_depth;
  return r;
}

void DropPostedFor(HWND hwnd) {
  State& s = S();
  std::vector<QueuedPost> dropped;
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    auto keep = std::stable_partition(s.posted.begin(), s.posted.end(),
                                      [&](const QueuedPost& p) { return p.msg.hwnd != hwnd; });
    dropped.assign(keep, s.posted.end());
    s.posted.erase(keep, s.posted.end());
  }
  // Freed outside the queue lock: a freer may take locks of its own.
  for (const QueuedPost& p : dropped) FreeDiscardedPost(p);
  s.cooked.erase(std::remove_if(s.cooked.begin(), s.cooked.end(),
                                [&](const MSG& m) { return m.hwnd == hwnd; }),
                 s.cooked.end());
  std::erase_if(s.idle_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

}  // namespace platform::wnd::internal

namespace platform::wnd {

DWORD UiThreadId() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  return s.ui_thread;
}

bool OnUiThread() { return IsUiThread(); }

void SetIdleHook(IdleHook hook) { g_idle_hook = std::move(hook); }

void SetDesktopPut(DesktopPutFunction put) { g_desktop_put = put; }

void PaintLeftForLater(HWND hwnd) { g_paint_left_for_later = hwnd; }

void SetDesktopWait(DesktopWaitFunction wait, DesktopWakeFunction wake) {
  g_desktop_wake.store(wake);
  g_desktop_wait.store(wait);
}

bool PostMessageWithin(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, uint32_t within_ms) {
  return PostWithin(hwnd, message, wparam, lparam, nullptr, within_ms);
}

bool PostRecordMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                       PostedRecordFreer free) {
  if (Post(hwnd, message, wparam, lparam, free)) return true;
  if (free) free(message, wparam, lparam);
  return false;
}

bool PostRecordMessageWithin(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                             PostedRecordFreer free, uint32_t within_ms) {
  if (PostWithin(hwnd, message, wparam, lparam, free, within_ms)) return true;
  if (free) free(message, wparam, lparam);
  return false;
}

bool PostMessageFirst(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (!TakesPostsLocked(s, hwnd)) return false;
    // Not held to the quota: a full queue is what such a post must get past.
    s.posted.push_front(QueuedPost{MakeMsg(hwnd, message, wparam, lparam, s.queue_cursor)});
    s.posted_since_look = true;
  }
  s.queue_cv.notify_all();
  WakeDesktopWait();
  return true;
}

void PostQuitMessageFirst(int exit_code) { RequestQuit(exit_code, true); }

void RepostQuitMessage(int exit_code) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(S().queue_mutex);
    first = g_last_quit_first;
  }
  if (first) {
    PostQuitMessageFirst(exit_code);
  } else {
    PostQuitMessage(exit_code);
  }
}

bool HasPendingWork() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (!s.posted.empty() || s.quit_requested) return true;
  }
  if (!s.input.empty() || !s.cooked.empty()) return true;
  if (FindWindowToPaint(nullptr)) return true;
  return AnyTimerDue() || !s.idle_posted.empty();
}

void SetFirstPicturePending(FirstPicturePendingFunction pending) {
  g_first_picture_pending = pending;
  g_idle_posts_held_since = kNotHeld;
}

void SetDesktopStepsLeft(DesktopStepsLeftFunction left) { g_desktop_steps_left = left; }

void FirstPictureProgressed() {
  if (g_idle_posts_held_since != kNotHeld) g_idle_posts_held_since = GetTickCount64();
}

bool PostWhenIdle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = S();
  if (!IsUiThread()) return false;
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (!TakesPostsLocked(s, hwnd)) return false;
    s.idle_posted.push_back(MakeMsg(hwnd, message, wparam, lparam, s.queue_cursor));
  }
  return true;
}

}  // namespace platform::wnd

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return Post(hwnd, message, wparam, lparam, nullptr) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    if (!s.ui_thread_set || thread_id != s.ui_thread) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    if (!EnqueueLocked(s, nullptr, message, wparam, lparam)) return FALSE;
  }
  s.queue_cv.notify_all();
  WakeDesktopWait();
  return TRUE;
}

void PostQuitMessage(int exit_code) { RequestQuit(exit_code, false); }

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsUiThread()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  if (!FindAny(hwnd)) {
    if (IsPeerProxy(hwnd)) return SendToPeer(hwnd, message, wparam, lparam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return Send(hwnd, message, wparam, lparam);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!IsUiThread()) return PostMessageW(hwnd, message, wparam, lparam);
  if (!FindAny(hwnd)) return FALSE;
  Send(hwnd, message, wparam, lparam);
  return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  NoteUiThread();
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    if (Retrieve(msg, hwnd, first, last, true)) {
      S().current = *msg;
      return msg->message != WM_QUIT;
    }
    if (RunIdleHook() && Retrieve(msg, hwnd, first, last, true)) {
      S().current = *msg;
      return msg->message != WM_QUIT;
    }
    if (IdlePostsMayGo() && RetrieveIdlePost(msg, hwnd, first, last, true)) {
      S().current = *msg;
      return TRUE;
    }
    WaitBriefly();
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  NoteUiThread();
  if (!Retrieve(msg, hwnd, first, last, (remove & PM_REMOVE) != 0) &&
      !RetrieveIdlePost(msg, hwnd, first, last, (remove & PM_REMOVE) != 0))
    return FALSE;
  if (remove & PM_REMOVE) S().current = *msg;
  return TRUE;
}

BOOL WaitMessage() {
  NoteUiThread();
  while (!platform::wnd::HasPendingWork()) {
    if (RunIdleHook() && (platform::wnd::HasPendingWork() || DesktopStepsLeft())) break;
    WaitBriefly();
  }
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask) {
  (void)handles;
  (void)wait_all;
  if (count != 0 || (wake_mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) == 0 ||
      (wake_mask & ~(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  NoteUiThread();
  if (!IsUiThread()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return WAIT_FAILED;
  }
  State& s = S();
  g_sleeps_until_ms.store(milliseconds == INFINITE ? INT64_MAX : SteadyMs() + milliseconds);
  DWORD result;
  {
    std::unique_lock<std::mutex> lock(s.queue_mutex);
    auto came = [&] { return s.posted_since_look; };
    if (milliseconds == INFINITE) {
      s.queue_cv.wait(lock, came);
      result = WAIT_OBJECT_0;
    } else {
      // Real time: the tick clock may be a test's virtual clock, which does not move while the
      // thread sleeps here.
      result = s.queue_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), came)
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }
  }
  g_sleeps_until_ms.store(0);
  return result;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const UINT vk = static_cast<UINT>(msg->wParam);
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  WCHAR ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    ch = static_cast<WCHAR>(ctrl ? vk - 'A' + 1 : (shift ? vk : vk + 32));
  } else if (vk >= '0' && vk <= '9' && !shift) {
    ch = static_cast<WCHAR>(vk);
  } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB ||
             vk == VK_ESCAPE) {
    ch = static_cast<WCHAR>(vk == VK_RETURN ? u'\r' : vk);
  }
  if (!ch) return FALSE;
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queue_mutex);
    MSG c = *msg;
    c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = ch;
    s.posted.push_front(QueuedPost{c});  // the character is the next message, as on Windows
    s.posted_since_look = true;
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  State& s = S();
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure registered for this timer is called: an lParam from elsewhere is not
    // trusted as a code pointer.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known = std::any_of(s.timers.begin(), s.timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
    });
    if (!known) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(GetTickCount64()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  // Whoever takes a message with records owns them, unless it was taken to be dispatched and
  // its window went in between.
  const platform::wnd::PostedRecordFreer free = TakeHandedOutFreer(*msg);
  Window* w = Find(msg->hwnd);
  if (!w || !w->proc) {
    // Taken from the queue but its window went before it could be handled.
    if (!w && free) free(msg->message, msg->wParam, msg->lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (LRESULT r = 0; DispatchPeerRequest(*msg, &r)) return r;
  MSG saved = s.current;
  s.current = *msg;
  LRESULT r = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  s.current = saved;
  return r;
}

DWORD GetMessageTime() { return S().current.time; }

DWORD GetMessagePos() {
  const POINT& p = S().current.pt;
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

DWORD GetQueueStatus(UINT) { return platform::wnd::HasPendingWork() ? 1 : 0; }

BOOL InSendMessage() { return FALSE; }
