/*
 * Wraps a header control by sending HDM_ messages to its window, which keeps the columns. The
 * constructor and Create both register the window class, so it exists whichever way the window is
 * made. Column data passes through HDITEMW structures that the caller owns.
 */
#include "platform/ctl/CHeaderCtrl.h"

CHeaderCtrl::CHeaderCtrl() { platform::ctl::RegisterHeaderClass(); }
CHeaderCtrl::~CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterHeaderClass();
  return CWnd::Create(WC_HEADERW, nullptr, style, rect, parent, id);
}

int CHeaderCtrl::GetItemCount() const {
  return static_cast<int>(const_cast<CHeaderCtrl*>(this)->SendMessage(HDM_GETITEMCOUNT));
}
// The item's mask must name the fields that are filled in. Returns the new column's index, or -1
// on failure.
int CHeaderCtrl::InsertItem(int index, HDITEMW* item) {
  return static_cast<int>(
      SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::DeleteItem(int index) {
  return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index)));
}
// The item is both input and output: mask selects the fields, and for text pszText and cchTextMax
// must describe the caller's buffer.
BOOL CHeaderCtrl::GetItem(int index, HDITEMW* item) const {
  return static_cast<BOOL>(const_cast<CHeaderCtrl*>(this)->SendMessage(
      HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::SetItem(int index, HDITEMW* item) {
  return static_cast<BOOL>(
      SendMessage(HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::GetItemRect(int index, LPRECT rect) const {
  return static_cast<BOOL>(const_cast<CHeaderCtrl*>(this)->SendMessage(
      HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
// Computes a placement without moving the window. The caller sets both pointers in the structure
// and then applies the WINDOWPOS itself.
BOOL CHeaderCtrl::Layout(HDLAYOUT* layout) {
  return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout)));
}
