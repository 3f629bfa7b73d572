// The caret: one per UI thread, owned by one window, as on Windows. It is a model (owner,
// position, size, show count); the window that owns it draws it in its own painting (the edit
// control draws a one-pixel bar). Destroying the owner window does not destroy the caret
// record, but a caret whose owner is gone is treated as absent. UI thread only.
#pragma once

#include "platform/wnd/wnd.h"

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND hwnd);  // null means the current owner
BOOL HideCaret(HWND hwnd);
UINT GetCaretBlinkTime();

namespace platform::ctl {
// The window that owns the caret (null when none).
HWND CaretOwner();
// Whether the caret is shown (created, owner alive, show count positive).
bool CaretShown();
SIZE CaretSize();
}  // namespace platform::ctl
