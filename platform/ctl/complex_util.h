// Internal helpers of the complex controls (tree, list view, header, combo box, scroll bar,
// slider, rich edit): the per-window state object kept in the first extra window slot,
// notifications to the parent and text measuring.
//
// Each control keeps its model in a heap object created at WM_NCCREATE and deleted at
// WM_NCDESTROY; GWLP_USERDATA stays free for the control's owners (the skinned scroll frame
// uses it). UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd.h"

namespace platform::ctl::complex {

// Registers a global class with one pointer of window extra; true when it exists afterwards.
bool RegisterComplexClass(LPCWSTR name, WNDPROC proc, UINT style = CS_DBLCLKS);

inline void* ControlState(HWND hwnd) {
  return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, 0));
}
inline void SetControlState(HWND hwnd, void* state) {
  SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
}

// WM_NOTIFY to the parent with hwndFrom/idFrom/code filled in; the parent's answer.
LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header);
// WM_COMMAND with the notification code to the parent.
void CommandParent(HWND hwnd, UINT code);

// The window's font (WM_SETFONT), or the default GUI font.
HFONT ControlFont(HWND hwnd);
// Width and height of a text in a font (the height of the font for an empty text).
SIZE MeasureText(HFONT font, const CString& text);

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The first visible row of a row list after a WM_VSCROLL request (SB_* in the low word) with
// `page_rows` rows to a page; not yet clamped (SB_BOTTOM asks for "as far as it goes").
int TopRowAfterScroll(int top, WPARAM request, int page_rows);
// The first visible row after a wheel turn: three rows a notch. Not yet clamped.
int TopRowAfterWheel(int top, WPARAM wheel);

}  // namespace platform::ctl::complex
