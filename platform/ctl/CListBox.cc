/*
 * Turns list box method calls into LB_ messages sent to the control's window, and turns owner-draw
 * notifications back into virtual calls. Items, selection and scroll position are not cached here,
 * so a getter asks the window at the time of the call and needs a live m_hWnd. Create and
 * PreCreateWindow both register the window class first, because the window cannot be made without
 * it. Replies are narrowed to int without checks, so LB_ERR reaches the caller as -1.
 */
#include "platform/ctl/CListBox.h"

namespace {
LRESULT Send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageW(h, m, w, l); }
// Sign-extends the index, so -1 arrives as all ones and reads back as -1 when the receiver narrows
// it to int.
WPARAM W(int i) { return static_cast<WPARAM>(static_cast<intptr_t>(i)); }
LPARAM L(LPCTSTR text) { return reinterpret_cast<LPARAM>(text); }
}  // namespace

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterListBoxClass();
  return CWnd::Create(WC_LISTBOXW, nullptr, style, rect, parent, id);
}

// Serves windows that are made without going through Create above. The class name is filled in
// only when it is null, so a name chosen by a derived class survives.
BOOL CListBox::PreCreateWindow(CREATESTRUCT& cs) {
  platform::ctl::RegisterListBoxClass();
  if (!cs.lpszClass) cs.lpszClass = WC_LISTBOXW;
  return TRUE;
}

int CListBox::AddString(LPCTSTR text) { return static_cast<int>(Send(m_hWnd, LB_ADDSTRING, 0, L(text))); }
int CListBox::InsertString(int index, LPCTSTR text) {
  return static_cast<int>(Send(m_hWnd, LB_INSERTSTRING, W(index), L(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(Send(m_hWnd, LB_DELETESTRING, index)); }
void CListBox::ResetContent() { Send(m_hWnd, LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(Send(m_hWnd, LB_GETCOUNT)); }
int CListBox::GetText(int index, LPTSTR buffer) const {
  return static_cast<int>(Send(m_hWnd, LB_GETTEXT, W(index), reinterpret_cast<LPARAM>(buffer)));
}
// Measures first, then copies; a negative length, as for a bad index, leaves the string empty.
void CListBox::GetText(int index, CString& text) const {
  const int n = GetTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  // LB_GETTEXT can copy the pointer-sized item value instead of characters when an owner-draw list
  // holds no strings, so room for that is added to the text. With 8-byte pointers, a text of 5
  // asks for 5 + 8 + 1 = 14 characters.
  WCHAR* buffer = text.GetBuffer(n + static_cast<int>(sizeof(ULONG_PTR)) + 1);
  const int got = GetText(index, buffer);
  text.ReleaseBuffer(got < 0 ? 0 : got);
}
int CListBox::GetTextLen(int index) const { return static_cast<int>(Send(m_hWnd, LB_GETTEXTLEN, W(index))); }
int CListBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(Send(m_hWnd, LB_SETITEMDATA, W(index), static_cast<LPARAM>(data)));
}
DWORD_PTR CListBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(Send(m_hWnd, LB_GETITEMDATA, W(index)));
}
int CListBox::SetCurSel(int index) { return static_cast<int>(Send(m_hWnd, LB_SETCURSEL, W(index))); }
int CListBox::GetCurSel() const { return static_cast<int>(Send(m_hWnd, LB_GETCURSEL)); }
int CListBox::SetSel(int index, BOOL select) {
  // The flag travels in wParam and the index in lParam, the reverse of the neighbouring messages.
  return static_cast<int>(Send(m_hWnd, LB_SETSEL, select, index));
}
int CListBox::GetSel(int index) const { return static_cast<int>(Send(m_hWnd, LB_GETSEL, W(index))); }
int CListBox::GetSelCount() const { return static_cast<int>(Send(m_hWnd, LB_GETSELCOUNT)); }
int CListBox::GetSelItems(int max, int* items) const {
  return static_cast<int>(Send(m_hWnd, LB_GETSELITEMS, W(max), reinterpret_cast<LPARAM>(items)));
}
int CListBox::SetTopIndex(int index) { return static_cast<int>(Send(m_hWnd, LB_SETTOPINDEX, W(index))); }
int CListBox::GetTopIndex() const { return static_cast<int>(Send(m_hWnd, LB_GETTOPINDEX)); }
int CListBox::SetItemHeight(int index, UINT height) {
  // The height is packed into the low word, so only its low 16 bits reach the control.
  return static_cast<int>(Send(m_hWnd, LB_SETITEMHEIGHT, W(index), MAKELPARAM(static_cast<int>(height), 0)));
}
int CListBox::GetItemHeight(int index) const {
  return static_cast<int>(Send(m_hWnd, LB_GETITEMHEIGHT, W(index)));
}
int CListBox::GetItemRect(int index, LPRECT rect) const {
  return static_cast<int>(Send(m_hWnd, LB_GETITEMRECT, W(index), reinterpret_cast<LPARAM>(rect)));
}
// The reply packs the index in the low word and the outside flag in the high word: 0x00010004
// gives index 4 with outside TRUE.
UINT CListBox::ItemFromPoint(CPoint point, BOOL& outside) const {
  const DWORD r = static_cast<DWORD>(Send(m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y)));
  outside = HIWORD(r) != 0;
  return LOWORD(r);
}
// By the Win32 convention the search begins at the item following start_after, so -1 starts at the
// top.
int CListBox::FindString(int start_after, LPCTSTR text) const {
  return static_cast<int>(Send(m_hWnd, LB_FINDSTRING, W(start_after), L(text)));
}
int CListBox::FindStringExact(int start_after, LPCTSTR text) const {
  return static_cast<int>(Send(m_hWnd, LB_FINDSTRINGEXACT, W(start_after), L(text)));
}
int CListBox::SelectString(int start_after, LPCTSTR text) {
  return static_cast<int>(Send(m_hWnd, LB_SELECTSTRING, W(start_after), L(text)));
}
int CListBox::SetCaretIndex(int index, BOOL scroll) {
  return static_cast<int>(Send(m_hWnd, LB_SETCARETINDEX, W(index), scroll));
}
int CListBox::GetCaretIndex() const { return static_cast<int>(Send(m_hWnd, LB_GETCARETINDEX)); }

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

// Handled messages answer TRUE through result, which may be null; other messages go to the base
// class with their arguments unchanged.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_DRAWITEM:
      DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lparam));
      break;
    case WM_MEASUREITEM:
      MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lparam));
      break;
    case WM_DELETEITEM:
      DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lparam));
      break;
    default:
      return CWnd::OnChildNotify(message, wparam, lparam, result);
  }
  if (result) *result = TRUE;
  return TRUE;
}
