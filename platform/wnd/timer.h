// Timers per window and id, driven by the platform tick clock (GetTickCount64), so a virtual
// clock in tests makes long timers take no real time. A timer does not queue messages: when
// the loop is idle and a timer is due it produces one WM_TIMER and is due again one period
// after it was due, so late answers keep the pace; ticks missed altogether coalesce (as on
// Windows) and the timer stays on its grid. Re-setting an existing id restarts it.
// With a TIMERPROC, DispatchMessageW calls the procedure instead of the window procedure.
// UI thread only.
#pragma once

#include "platform/wnd/wnd_structs.h"

// Returns the id (for a window timer) or a new id (hwnd null), 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

namespace platform::wnd {
// The tick at which the next timer is due, or UINT64_MAX without timers.
uint64_t NextTimerDue();
// The tick at which a loop with nothing else to do wakes for its timers, or UINT64_MAX without
// timers. Timers whose dues lie close together are answered in one wake-up: a timer may be
// answered up to a quarter of its period late (never early), so that an idle program with
// several timers wakes about as often as for its fastest one. It stays on its grid: its next
// tick is due one period after this one was due. Without another timer due within that
// allowance it is answered when due.
uint64_t NextTimerWake();
}  // namespace platform::wnd
