// Posted messages that carry heap records: one rule for every kind of record.
//
// A sender that hands heap records to a window in a posted message posts it with
// PostRecordMessage (or PostRecordMessageWithin) and names the freer of the records' kind: the
// second half of the helper pair the kind is made and freed through (NewHostText /
// FreeHostText, NewSessionRecord / FreeSessionRecord, ...). From that call on the message owns
// the records:
//   - a post that is refused (the window is gone, the queue is full) frees them at once and
//     returns false, so the sender never frees after a post;
//   - a message taken from the queue belongs to whoever took it: the window procedure it is
//     dispatched to frees the records with the kind's helper or hands them on by this same rule
//     (a relay posts them again with PostRecordMessage), and so does code that takes it with
//     PeekMessageW;
//   - a message that never reaches its window (the window is destroyed while it waits, the
//     queue is cleared, or it is dispatched after its window went) is given to its freer.
// The freer travels with the message, never with its number: the same number means other
// things to other windows (and to the same window with another wParam), and nothing a plain
// PostMessageW carries is ever freed by the queue.
//
// Like Windows, a queue holds at most kPostedMessageQuota posted messages: beyond that
// PostMessageW / PostThreadMessageW return FALSE with ERROR_NOT_ENOUGH_QUOTA.
//
// Threads: any thread may post. Freers run on the UI thread (the thread that destroys windows
// or clears the queue), or on the posting thread for a refused post, and must not post, send or
// destroy windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wnd/wnd_structs.h"

constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

namespace platform::wnd {

constexpr size_t kPostedMessageQuota = 10000;

// Frees what one message of a kind carries; wParam and lParam are the message's.
using PostedRecordFreer = void (*)(UINT message, WPARAM wparam, LPARAM lparam);

// PostMessageW for a message that owns heap records (see above). `free` is required; false
// (records freed, last error set) when the post is refused.
bool PostRecordMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                       PostedRecordFreer free);
// The same, taken by the loop no later than `within_ms` after the post (PostMessageWithin).
bool PostRecordMessageWithin(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                             PostedRecordFreer free, uint32_t within_ms);

}  // namespace platform::wnd
