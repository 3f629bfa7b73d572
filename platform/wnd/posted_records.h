// Posted messages that carry heap records, and the limit on how many may wait.
//
// A sender that posts a pointer to a heap record hands the record to the message: the receiver
// frees it when it handles the message. A message that is never handled (its window was
// destroyed while it waited, or the queue was cleared) would leak its record, so the owner of a
// range of message numbers registers a freer for it, and the queue calls the freer with every
// posted message of that range it throws away instead of dispatching.
//
// Like Windows, a queue holds at most kPostedMessageQuota posted messages: beyond that
// PostMessageW / PostThreadMessageW return FALSE with ERROR_NOT_ENOUGH_QUOTA, and the sender
// still owns (and frees) its record.
//
// Threads: register at start-up on the UI thread, before anything is posted in the range.
// Freers run on the UI thread (the thread that destroys windows or clears the queue) and must
// not post, send or destroy windows.
#pragma once

#include <cstddef>

#include "platform/wnd/wnd_structs.h"

constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

namespace platform::wnd {

constexpr size_t kPostedMessageQuota = 10000;

using PostedRecordFreer = void (*)(UINT message, WPARAM wparam, LPARAM lparam);
// Registers `free` for messages first..last (inclusive). Registering the same range again
// replaces its freer; a null freer removes it. Where ranges overlap, the earliest wins.
void RegisterPostedRecordFreer(UINT first, UINT last, PostedRecordFreer free);

}  // namespace platform::wnd

namespace platform::wnd::internal {
// Gives a discarded posted message to the freer of its range, if any.
void FreeDiscardedPost(const MSG& msg);
}  // namespace platform::wnd::internal
