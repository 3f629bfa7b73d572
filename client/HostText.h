// Texts that travel in posted host messages: a heap copy made here, owned by the message, read
// and freed by the window that handles it last. A null text reads as empty; an empty copy is
// still a heap block and is freed like any other.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

LPARAM NewHostText(const CString& text);
LPARAM NewHostText(const WCHAR* text, int length);
// The characters (never null).
const WCHAR* HostText(LPARAM text);
// Null is allowed.
void FreeHostText(LPARAM text);
// The queue's freer of a posted message whose lParam is a host text and whose wParam owns
// nothing (platform/wnd/posted_records.h).
void FreeQueuedHostText(UINT message, WPARAM wparam, LPARAM text);
