// The list-view control (class "SysListView32") in report view, and its wrapper CListCtrl.
//
// The model: columns (kept in a child header control, id 0), rows of texts (one per column)
// with a state (selected, focused), a caller value (lParam) and an image index; a first
// visible row. With LVS_OWNERDRAWFIXED each row is drawn by the parent through WM_DRAWITEM
// (ODT_LISTVIEW) and the row height is asked for with WM_MEASUREITEM after creation, a style
// change, a font change or a resize; otherwise rows are as tall as the font plus 4 pixels.
// Header notifications are passed on to the list's parent with the parent's answer.
// Notifications: LVN_ITEMCHANGING (refusable), LVN_ITEMCHANGED, LVN_INSERTITEM,
// LVN_DELETEITEM, LVN_DELETEALLITEMS, NM_CLICK, NM_DBLCLK. UI thread only.
#pragma once

#include "platform/ctl/CHeaderCtrl.h"
#include "platform/ctl/CImageList.h"
#include "platform/ctl/common_notify.h"
#include "platform/wnd/CWnd.h"

// The u prefix gives 16-bit characters whatever the width of wchar_t, so LPCWSTR here points to
// char16_t.
inline constexpr LPCWSTR WC_LISTVIEWW = u"SysListView32";

// The first four are values of a two-bit field, not flags. Compare (style & LVS_TYPEMASK) with
// LVS_REPORT; testing the bit 0x0001 alone would also accept LVS_LIST, which is 3.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
// From here on the styles are independent bits that can be combined with one view type.
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// Extended styles have their own number space and travel by LVM_SETEXTENDEDLISTVIEWSTYLE, not in
// the style given to Create.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;

// Message numbers are offsets from this base, for example LVM_GETITEMTEXTW = 0x1000 + 115 =
// 0x1073. Sender and window procedure must agree on them.
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;

// Bits for LVITEMW::mask, naming the fields that count: those to store on a set, those to fill on
// a get.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
// Bits for state and stateMask. LVIS_FOCUSED and LVIS_SELECTED are separate, so a row can have one
// without the other.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;

// Bits for LVCOLUMNW::mask, a different set from LVIF_: text is 0x0004 here but 0x0001 there.
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVCF_ORDER = 0x0020;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;

// Filters for GetNextItem; LVNI_ALL is 0, so it sets no condition and cannot be tested as a bit.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;

// Codes for the part of a row wanted from GetItemRect, which sends them in the rectangle's left
// field.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;

constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
// Spans three bits, 0x0002 | 0x0004 | 0x0008, and so includes LVHT_ONITEMLABEL. Test it with & and
// not with ==.
constexpr UINT LVHT_ONITEM = 0x000E;

constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;

// Notification codes count down from -100 as unsigned values, so LVN_ITEMCHANGED is -101, or
// 0xFFFFFF9B. Compare them as UINT.
constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;

// Owner-draw control type that marks WM_DRAWITEM and WM_MEASUREITEM as coming from a list view.
constexpr UINT ODT_LISTVIEW = 102;

// Used in both directions, so a field has meaning only if the mask or the particular message calls
// for it. Zero-initialise it before setting fields.
struct LVITEMW {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Selects which bits of state are meant; a state bit without its mask bit has no effect.
  UINT stateMask;
  LPWSTR pszText;
  // Size of the pszText buffer in characters when text is read; storing text relies on its
  // terminator instead.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
using LVITEM = LVITEMW;

// Column counterpart of LVITEMW, with mask bits from LVCF_. The column's position is not a field:
// it is passed beside the structure, as in InsertColumn.
struct LVCOLUMNW {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
};
using LVCOLUMN = LVCOLUMNW;

// The caller fills pt and the control fills the rest.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};

// hdr must stay the first member, because a WM_NOTIFY handler receives an NMHDR pointer and casts
// it to this type.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  // Compare the two to find what changed: uNewState & ~uOldState & LVIS_SELECTED is nonzero when a
  // row has just become selected.
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};

namespace platform::ctl {
// Called from both the constructor and Create of CListCtrl, so it must tolerate repeated calls.
bool RegisterListViewClass();
}

class CListCtrl : public CWnd {
 public:
  CListCtrl();
  ~CListCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  int InsertColumn(int index, const LVCOLUMNW* column);
  int InsertColumn(int index, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1,
                   int sub_item = -1);
  BOOL DeleteColumn(int index);
  int GetColumnWidth(int index) const;
  BOOL SetColumnWidth(int index, int width);
  // The result may be owned by this list and is then deleted with it, so do not keep it longer
  // than the list.
  CHeaderCtrl* GetHeaderCtrl() const;

  int InsertItem(const LVITEMW* item);
  int InsertItem(int index, LPCWSTR text);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  // Set mask and iItem beforehand, also iSubItem for a column other than the first, and pszText
  // with cchTextMax when asking for text.
  BOOL GetItem(LVITEMW* item) const;
  BOOL SetItem(const LVITEMW* item);
  BOOL SetItemText(int index, int sub_item, LPCWSTR text);
  CString GetItemText(int index, int sub_item) const;
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  UINT GetItemState(int index, UINT mask) const;
  BOOL SetItemState(int index, UINT state, UINT mask);
  int GetNextItem(int index, UINT flags) const;
  UINT GetSelectedCount() const;
  BOOL GetItemRect(int index, LPRECT rect, UINT code) const;
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  int GetTopIndex() const;
  int GetCountPerPage() const;
  BOOL EnsureVisible(int index, BOOL partial_ok);
  DWORD SetExtendedStyle(DWORD ex_style);
  DWORD GetExtendedStyle() const;
  COLORREF GetBkColor() const;
  BOOL SetBkColor(COLORREF color);
};
