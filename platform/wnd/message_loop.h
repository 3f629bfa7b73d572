// Messages: the UI thread's queue and loop.
//
// Order of retrieval (as Windows): posted messages in FIFO order, then input (injected mouse
// and keys), then WM_QUIT once PostQuitMessage was called and nothing is posted, then WM_PAINT
// for windows with an update region, then WM_TIMER for due timers, then what PostWhenIdle
// posted. WM_PAINT and WM_TIMER are produced only when nothing else is waiting.
//
// Threads: PostMessageW and PostThreadMessageW may be called from any thread. Everything else
// belongs to the UI thread. SendMessageW from another thread is refused (returns 0 and sets
// ERROR_WINDOW_OF_OTHER_THREAD): workers hand data to windows by posting only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/kernel_object.h"
#include "platform/wnd/posted_records.h"
#include "platform/wnd/wnd_messages.h"
#include "platform/wnd/wnd_structs.h"
#include "platform/wnd/wnd_styles.h"

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// GetMessageW returns 0 for WM_QUIT, -1 for a bad window filter, else nonzero. The filters
// (window, first..last message) select as on Windows; 0, 0 takes everything.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
BOOL WaitMessage();
// Waits until a message is posted to the UI thread's queue (PostMessageW, PostThreadMessageW,
// PostQuitMessage) after the thread last looked at the queue with GetMessageW or PeekMessageW,
// filters or not, or until `milliseconds` of real time pass (INFINITE waits for ever): so a
// loop that peeks for one message and waits in between neither misses a post that came between
// its peek and its wait nor spins on others left in the queue. WAIT_OBJECT_0 when a post came,
// WAIT_TIMEOUT when none did. Only posted messages wake it and no objects are waited on:
// `count` must be 0 and `wake_mask` QS_POSTMESSAGE and/or QS_ALLPOSTMESSAGE, else WAIT_FAILED
// (ERROR_INVALID_PARAMETER). The timeout is real time even when a test's virtual clock runs the
// tick count. REQUIRES: the UI thread (WAIT_FAILED with ERROR_INVALID_THREAD_ID elsewhere).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask);
DWORD GetMessageTime();
DWORD GetMessagePos();
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();

namespace platform::wnd {
// The thread that owns the windows: set by the first window created or the first message
// retrieved, whichever comes first.
DWORD UiThreadId();
bool OnUiThread();

// Called by GetMessageW when nothing is waiting, before it blocks. Tests use it to script
// input inside nested loops (modal dialogs, caption drags) or to advance the virtual clock.
using IdleHook = std::function<void()>;
void SetIdleHook(IdleHook hook);

// Posts a message that is retrieved only when nothing else waits: after posted messages,
// input, paints and due timers, and (in GetMessageW) after the idle hook ran, so a desktop's
// events are read and what was drawn is shown first. For work done in parts that reposts its
// next part: a plain post would come before every input and paint until the work is done.
// From the UI thread only, with nothing for a freer in it (a window that goes drops its idle
// posts as they are); false for a window that does not exist.
bool PostWhenIdle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Posts a message that does not need the loop at once: the loop takes it at its next wake, and
// is woken for it no later than `within_ms` of real time after the post. Posts of any threads
// within that span share one wake, and a loop that wakes earlier (a timer, another post, the
// desktop) takes it then. For streams of updates whose moment does not matter to the
// millisecond: decoded pictures that go up at a pace of their own, level meters, chat lines
// that wait for a paced queue. Any thread; refused as PostMessageW refuses.
bool PostMessageWithin(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, uint32_t within_ms);

// Posts a message ahead of every message posted before it: the loop takes it next. For the
// program's stop, which must not wait behind a flood of posts (a busy room's records). Any
// thread; refused only for a window that does not exist.
bool PostMessageFirst(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// PostQuitMessage whose WM_QUIT is taken before the messages posted before it (and before
// input, paints and timers): the program's end does not wait behind a flood of posts. What
// was posted stays queued for the windows' destruction to free. Any thread.
void PostQuitMessageFirst(int exit_code);
// For nested loops that end on a WM_QUIT and hand it on to the loop outside: posts it again
// as it was posted (first or not).
void RepostQuitMessage(int exit_code);

// True when a posted message, input, quit request, paint, due timer or idle post is waiting.
bool HasPendingWork();

// With a desktop attached the idle loop sleeps in the desktop's own wait, so desktop events
// end it as well: `wait` blocks until a desktop event comes, `wake` is called, or `max_ms`
// pass; `wake` may be called from any thread and must make a running `wait` return. The loop
// calls `wake` when a message is posted while it sleeps. Null functions give the plain wait
// back. Set before other threads post.
using DesktopWaitFunction = void (*)(uint32_t max_ms);
using DesktopWakeFunction = void (*)();
void SetDesktopWait(DesktopWaitFunction wait, DesktopWakeFunction wake);

// The desktop's answer to whether a shown window's first picture is still partly waiting to go
// to the display (a display behind on what it was sent). While it answers true, GetMessageW
// holds back idle posts, at most 250 ms of the tick count since the hold began or the display
// last took a part of the picture (FirstPictureProgressed), and sleeps no longer than that: a
// window goes up whole before the idle work it started (the next dialog, say) takes the
// thread, on a busy machine too, while a display that stopped taking it holds nothing for long.
// Null removes it. UI thread only.
using FirstPicturePendingFunction = bool (*)();
void SetFirstPicturePending(FirstPicturePendingFunction pending);
// The desktop tells that the display took a part of a first picture still on its way.
void FirstPictureProgressed();

// The desktop's answer to whether its last idle pass left steps for the next one (it brings
// many new windows up a few at a time, so that no pass holds the thread long). While it answers
// true the loop does not sleep: it looks at its queue and runs the next pass, and WaitMessage
// returns after each such pass so that its caller looks at the queue between them. Null removes
// it. UI thread only.
using DesktopStepsLeftFunction = bool (*)();
void SetDesktopStepsLeft(DesktopStepsLeftFunction left);

// What the windows drew goes to the desktop at the loop's idle moments (the idle hook). A window
// whose paint stops at its budget and asks for the rest (a screenful of text drawn for the first
// time) keeps the loop from being idle until its last part is drawn, and what it drew off the
// screen, where drawing on a desktop shows at once. It calls PaintLeftForLater as it stops: when
// two frames (33 ms) of the tick count have passed since the desktop last had its turn (`put` or
// the idle hook), the loop calls `put` before it delivers that window's next paint. Null
// removes it. UI thread only.
using DesktopPutFunction = void (*)();
void SetDesktopPut(DesktopPutFunction put);
void PaintLeftForLater(HWND hwnd);
}  // namespace platform::wnd
