// Timers per window and id on the platform tick clock.
#include "platform/wnd/timer.h"

#include <algorithm>

#include "platform/base/tick_clock.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  State& s = S();
  if (hwnd && !Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  NoteUiThread();
  elapse_ms = std::clamp(elapse_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (!hwnd) {
    // Thread timers: an existing id is re-set only when it names one of ours.
    bool existing = id && std::any_of(s.timers.begin(), s.timers.end(), [&](const Timer& t) {
                      return !t.hwnd && t.id == id;
                    });
    if (!existing) id = s.next_thread_timer++;
  }
  const uint64_t now = GetTickCount64();
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = elapse_ms;
      t.due = now + elapse_ms;
      t.proc = proc;
      t.order = s.timer_order++;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  s.timers.push_back(Timer{hwnd, id, elapse_ms, now + elapse_ms, proc, s.timer_order++});
  // Windows answers nonzero for a window timer even when the id is 0.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = S().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

namespace platform::wnd {
uint64_t NextTimerDue() {
  uint64_t due = UINT64_MAX;
  for (const Timer& t : S().timers) due = std::min(due, t.due);
  return due;
}

uint64_t NextTimerWake() {
  const auto& timers = S().timers;
  // Nobody may be later than this; waking at the last due before it answers every timer due
  // by then in one go.
  uint64_t latest = UINT64_MAX;
  for (const Timer& t : timers) latest = std::min(latest, t.due + t.period / 4);
  uint64_t wake = 0;
  bool any = false;
  for (const Timer& t : timers)
    if (t.due <= latest) {
      wake = std::max(wake, t.due);
      any = true;
    }
  return any ? wake : UINT64_MAX;
}
}  // namespace platform::wnd

namespace platform::wnd::internal {

void ForgetWindowTimers(HWND hwnd) {
  auto& timers = S().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

bool AnyTimerDue() {
  const uint64_t now = GetTickCount64();
  for (const Timer& t : S().timers)
    if (t.due <= now) return true;
  return false;
}

bool TakeDueTimer(HWND filter, bool remove, MSG* out) {
  State& s = S();
  const uint64_t now = GetTickCount64();
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (t.due > now || !MatchesWindowFilter(t.hwnd, filter)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
  }
  if (!best) return false;
  *out = MSG{};
  out->hwnd = best->hwnd;
  out->message = WM_TIMER;
  out->wParam = best->id;
  out->lParam = reinterpret_cast<LPARAM>(best->proc);
  out->time = static_cast<DWORD>(now);
  out->pt = s.cursor;
  if (remove) {
    // The next tick is due one period after this one was due, so a loop that answers late
    // keeps the timer's pace; ticks missed altogether are skipped, not fired as a burst.
    best->due += best->period;
    if (best->due <= now) best->due = now + best->period - (now - best->due) % best->period;
    best->order = s.timer_order++;
  }
  return true;
}

}  // namespace platform::wnd::internal
