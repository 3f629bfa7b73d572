/*
 * Translates calls into CB_ messages to the combo box window, which holds the items, the selection
 * and the drop state; nothing is cached here. Owner-draw messages come back through OnChildNotify
 * and end in the virtual hooks. Answers are narrowed to the return type, so in the int methods
 * CB_ERR arrives as -1.
 */
#include "platform/ctl/CComboBox.h"

// Lets the const getters call SendMessage on the object; the messages they send only query the
// control.
#define SELF const_cast<CComboBox*>(this)

// Registering here as well makes the class available when the window is created by a route other
// than Create.
CComboBox::CComboBox() { platform::ctl::RegisterComboBoxClass(); }
CComboBox::~CComboBox() = default;

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterComboBoxClass();
  return CWnd::Create(WC_COMBOBOXW, nullptr, style, rect, parent, id);
}

// Returns the new item's index or a negative error. With CBS_SORT the item need not land at the
// end, so use the returned index for SetItemData.
int CComboBox::AddString(LPCWSTR text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::InsertString(int index, LPCWSTR text) {
  // The step through intptr_t makes the sign extension explicit: -1, which means append, fills the
  // whole WPARAM.
  return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                                      reinterpret_cast<LPARAM>(text)));
}
int CComboBox::DeleteString(UINT index) {
  return static_cast<int>(SendMessage(CB_DELETESTRING, index));
}
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetCount() const { return static_cast<int>(SELF->SendMessage(CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SELF->SendMessage(CB_GETCURSEL)); }
// An index of -1 clears the selection. By the Win32 contract that also returns CB_ERR, so -1 is
// not a failure in that case.
int CComboBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index))));
}
// No size is passed, so the buffer must hold GetLBTextLen(index) + 1 characters.
int CComboBox::GetLBText(int index, LPWSTR buffer) const {
  return static_cast<int>(SELF->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(buffer)));
}
void CComboBox::GetLBText(int index, CString& text) const {
  const int len = GetLBTextLen(index);
  // An invalid index gives a negative length; emptying the text keeps the caller from reading a
  // stale value.
  if (len < 0) {
    text.Empty();
    return;
  }
  // For a five-character item this asks for six, the last for the terminator, and ReleaseBuffer(5)
  // then sets the length.
  GetLBText(index, text.GetBuffer(len + 1));
  text.ReleaseBuffer(len);
}
int CComboBox::GetLBTextLen(int index) const {
  return static_cast<int>(SELF->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(
      SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// An error comes back as all bits set, so stored data of that value cannot be told from a failure.
DWORD_PTR CComboBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(SELF->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}
void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
BOOL CComboBox::GetDroppedState() const {
  return static_cast<BOOL>(SELF->SendMessage(CB_GETDROPPEDSTATE));
}
BOOL CComboBox::SetMinVisibleItems(int count) {
  return static_cast<BOOL>(SendMessage(CB_SETMINVISIBLE, static_cast<WPARAM>(count)));
}
int CComboBox::GetMinVisible() const {
  return static_cast<int>(SELF->SendMessage(CB_GETMINVISIBLE));
}
// Matches the start of an item's text. The search begins after start_after and wraps around; -1
// starts at the first item.
int CComboBox::FindString(int start_after, LPCWSTR text) const {
  return static_cast<int>(SELF->SendMessage(CB_FINDSTRING, static_cast<WPARAM>(static_cast<intptr_t>(start_after)),
                                            reinterpret_cast<LPARAM>(text)));
}
int CComboBox::FindStringExact(int start_after, LPCWSTR text) const {
  return static_cast<int>(SELF->SendMessage(CB_FINDSTRINGEXACT,
                                            static_cast<WPARAM>(static_cast<intptr_t>(start_after)),
                                            reinterpret_cast<LPARAM>(text)));
}
// Searches like FindString, but also makes the match the current selection; without a match the
// selection stays.
int CComboBox::SelectString(int start_after, LPCWSTR text) {
  return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(static_cast<intptr_t>(start_after)),
                                      reinterpret_cast<LPARAM>(text)));
}
// By the Win32 contract an index of -1 means the face of the box rather than a list item.
int CComboBox::SetItemHeight(int index, UINT height) {
  return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<intptr_t>(index)),
                                      static_cast<LPARAM>(height)));
}
int CComboBox::GetItemHeight(int index) const {
  return static_cast<int>(SELF->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(static_cast<intptr_t>(index))));
}
void CComboBox::GetDroppedControlRect(LPRECT rect) const {
  SELF->SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(rect));
}

int CComboBox::SetDroppedWidth(UINT width) {
  return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width, 0));
}

int CComboBox::GetDroppedWidth() const {
  return static_cast<int>(SELF->SendMessage(CB_GETDROPPEDWIDTH, 0, 0));
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
void CComboBox::DeleteItem(DELETEITEMSTRUCT*) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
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
  // Shared end of the three handled messages. MeasureItem's real answer travels in the structure
  // behind lparam; this result only says that the message was dealt with.
  if (result) *result = TRUE;
  return TRUE;
}
