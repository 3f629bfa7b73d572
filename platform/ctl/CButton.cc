/*
 * Forwards a button object's state and image calls as BM_ messages to its window, which holds the
 * check, push and image state. Both creation paths register the window class first. Owner-draw
 * requests travel the other way, through OnChildNotify to the virtual DrawItem.
 */
#include "platform/ctl/CButton.h"

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterButtonClass();
  return CWnd::Create(WC_BUTTONW, caption, style, rect, parent, id);
}

BOOL CButton::PreCreateWindow(CREATESTRUCT& cs) {
  platform::ctl::RegisterButtonClass();
  // A class name already set, for instance by a derived class, is kept.
  if (!cs.lpszClass) cs.lpszClass = WC_BUTTONW;
  return TRUE;
}

UINT CButton::GetState() const { return static_cast<UINT>(::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0)); }
void CButton::SetState(BOOL pushed) { ::SendMessageW(m_hWnd, BM_SETSTATE, pushed, 0); }
int CButton::GetCheck() const { return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int check) { ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
// The low 16 bits hold the button's own styles and the WS_ bits lie above them: 0x50010001 gives
// 0x0001.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFFu; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
  ::SendMessageW(m_hWnd, BM_SETSTYLE, style, redraw);
}
HBITMAP CButton::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      ::SendMessageW(m_hWnd, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CButton::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessageW(m_hWnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lparam));
    // The caller may pass no result pointer; the TRUE return alone marks the message as handled,
    // even if DrawItem painted nothing.
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wparam, lparam, result);
}
