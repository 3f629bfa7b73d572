// Internal to platform/ctl: what every base control's window procedure shares: its state
// record in the window's extra bytes, notifications to the parent, the parent's colours and
// the control's font. UI thread only.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd.h"

namespace platform::ctl::internal {

// The state record of a control lives in its first extra slot, created at WM_NCCREATE and
// deleted at WM_NCDESTROY by the control's procedure.
template <class T>
T* StateOf(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}
template <class T>
T* CreateState(HWND hwnd) {
  T* s = new T();
  SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
  return s;
}
template <class T>
void DeleteState(HWND hwnd) {
  delete StateOf<T>(hwnd);
  SetWindowLongPtrW(hwnd, 0, 0);
}

// Registers a control class (idempotent). False only when registration fails.
bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, HCURSOR cursor);

// WM_COMMAND (id, code) with the control's handle, sent to its parent.
void NotifyParent(HWND control, UINT code);
// Asks the parent for the colours of a control (WM_CTLCOLOR*); the DC gets the colours and
// the brush is returned (never null).
HBRUSH ParentColors(HWND control, HDC dc, UINT ctl_color_message);
// The control's font (WM_SETFONT), else the default GUI font; selected into dc, the old font
// returned.
HGDIOBJ SelectControlFont(HWND control, HDC dc);
DWORD StyleOf(HWND hwnd);
RECT ClientRect(HWND hwnd);
bool PointInClient(HWND hwnd, LPARAM point);

}  // namespace platform::ctl::internal
