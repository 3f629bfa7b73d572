/*
 * Creates a "Static" control and passes images to and from it by message. Owner-draw requests come
 * back through OnChildNotify, which hands them to the virtual DrawItem.
 */
#include "platform/ctl/CStatic.h"

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterStaticClass();
  return CWnd::Create(WC_STATICW, text, style, rect, parent, id);
}

// Fills in the class name only when the caller left it null, so a chosen class survives.
BOOL CStatic::PreCreateWindow(CREATESTRUCT& cs) {
  platform::ctl::RegisterStaticClass();
  if (!cs.lpszClass) cs.lpszClass = WC_STATICW;
  return TRUE;
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
  return reinterpret_cast<HBITMAP>(
      ::SendMessageW(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}
HBITMAP CStatic::GetBitmap() const {
  return reinterpret_cast<HBITMAP>(::SendMessageW(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}
// STM_SETICON takes the handle in wParam, unlike STM_SETIMAGE in SetBitmap, which takes it in
// lParam.
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}
HICON CStatic::GetIcon() const {
  return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_GETICON, 0, 0));
}

void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

// WM_DRAWITEM is answered TRUE and stops here; other messages go on to the base class.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lparam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wparam, lparam, result);
}
