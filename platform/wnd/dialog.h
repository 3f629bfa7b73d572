// Dialog windows without templates: a registered dialog class whose procedure gives the
// dialog behaviour (WM_CLOSE as IDCANCEL, the default button, focus kept across activation),
// and the minimal keyboard interface (Enter, Esc, Tab). UI thread only.
#pragma once

#include "platform/wnd/window.h"

// Enter clicks the default button (DM_GETDEFID, IDOK unless set) or the focused push button,
// Esc sends IDCANCEL, Tab and Shift+Tab move the focus among WS_TABSTOP controls. Returns TRUE
// when it consumed the message; everything else is left to the caller to dispatch (unlike
// Windows, which dispatches it itself).
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Hides the dialog and records the result (the class library ends its modal loop itself).
BOOL EndDialog(HWND hwnd, INT_PTR result);

namespace platform::wnd {
// The dialog class ("#32770"), registered on first use.
LPCWSTR DialogClassName();
// True when the window a key message goes to asks for the key itself: its WM_GETDLGCODE answer
// for the message has DLGC_WANTALLKEYS (DLGC_WANTMESSAGE). An open drop-down list asks for
// Enter and Escape, a multi-line edit for Enter when it takes new lines. A window that keeps
// Enter or Escape from its controls leaves them such a key.
bool ControlWantsKey(const MSG& msg);
}  // namespace platform::wnd
