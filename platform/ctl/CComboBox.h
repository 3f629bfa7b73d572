// The combo box (class "ComboBox") and its wrapper CComboBox: a face showing the selected item
// (or, with CBS_DROPDOWN, an editable text) and a drop-down list in a popup window of class
// "ComboLBox". Clicking the face drops the list (CBN_DROPDOWN first); clicking an item selects
// it (CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE); clicking elsewhere closes it (CBN_CLOSEUP).
// Owner-drawn boxes (CBS_OWNERDRAWFIXED) have their list items drawn by the parent through
// WM_DRAWITEM (ODT_COMBOBOX), which the wrapper hands to the virtual DrawItem. Texts are
// copied in and out. UI thread only.
#pragma once

#include "platform/gdi/geometry.h"
#include "platform/wnd/CWnd.h"

inline constexpr LPCWSTR WC_COMBOBOXW = u"ComboBox";
inline constexpr LPCWSTR WC_COMBOLBOXW = u"ComboLBox";

constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;

constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr UINT CB_SETMINVISIBLE = 0x1701;
constexpr UINT CB_GETMINVISIBLE = 0x1702;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr UINT CBN_SELENDCANCEL = 10;

namespace platform::ctl {
bool RegisterComboBoxClass();
// The drop-down list window of a combo box (null while it is not dropped).
HWND ComboDropList(HWND combo);
}  // namespace platform::ctl

class CComboBox : public CWnd {
 public:
  CComboBox();
  ~CComboBox() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int AddString(LPCWSTR text);
  int InsertString(int index, LPCWSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, LPWSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  void ShowDropDown(BOOL show = TRUE);
  BOOL GetDroppedState() const;
  BOOL SetMinVisibleItems(int count);
  int GetMinVisible() const;
  int FindString(int start_after, LPCWSTR text) const;
  int FindStringExact(int start_after, LPCWSTR text) const;
  int SelectString(int start_after, LPCWSTR text);
  int SetItemHeight(int index, UINT height);
  int GetItemHeight(int index) const;
  void GetDroppedControlRect(LPRECT rect) const;
  // The drop-down list is at least this wide (it is never narrower than the box).
  int SetDroppedWidth(UINT width);
  int GetDroppedWidth() const;

  // Owner-draw hooks; the defaults do nothing.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
  virtual void DeleteItem(DELETEITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};
