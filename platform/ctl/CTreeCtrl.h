// The tree-view control (class "SysTreeView32") and its class-library wrapper CTreeCtrl.
//
// The model: items with a parent, ordered children, text, state (selected, expanded), image
// indexes and a caller value (lParam); one selected item; a first visible row. Rows are
// `item height` pixels tall (16 until TVM_SETITEMHEIGHT). Notifications (WM_NOTIFY to the
// parent): TVN_SELCHANGING (refusable), TVN_SELCHANGED, TVN_ITEMEXPANDING (refusable),
// TVN_ITEMEXPANDED, TVN_DELETEITEM, NM_CLICK. Text returned through TVM_GETITEM is copied into
// the caller's buffer. UI thread only.
#pragma once

#include "platform/ctl/CImageList.h"
#include "platform/ctl/common_notify.h"
#include "platform/wnd/CWnd.h"

// Left incomplete here, so users of this header can store and compare item handles but not look
// inside them.
struct TreeItemRep;
using HTREEITEM = TreeItemRep*;

// These four markers are small negative integers cast to handles, values no real item's address
// takes. They must be compared before a handle is dereferenced. TVI_ROOT serves as a parent, the
// other three as an insert position.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFD)))

inline constexpr LPCWSTR WC_TREEVIEWW = u"SysTreeView32";

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Messages are numbered from this base: TVM_INSERTITEMW is 0x1100 + 50 = 0x1132. The values match
// the Win32 ones, so they must not be renumbered.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

// Relations for GetNextItem. The root, first visible and caret codes describe the whole tree, so
// the wrappers below pass a null item with them.
constexpr UINT TVGN_ROOT = 0x0;
constexpr UINT TVGN_NEXT = 0x1;
constexpr UINT TVGN_PREVIOUS = 0x2;
constexpr UINT TVGN_PARENT = 0x3;
constexpr UINT TVGN_CHILD = 0x4;
constexpr UINT TVGN_FIRSTVISIBLE = 0x5;
constexpr UINT TVGN_NEXTVISIBLE = 0x6;
constexpr UINT TVGN_PREVIOUSVISIBLE = 0x7;
constexpr UINT TVGN_CARET = 0x9;
constexpr UINT TVGN_LASTVISIBLE = 0xA;

// These are codes for Expand, not independent flags, although TVE_TOGGLE equals the other two
// combined.
constexpr UINT TVE_COLLAPSE = 0x1;
constexpr UINT TVE_EXPAND = 0x2;
constexpr UINT TVE_TOGGLE = 0x3;

// Bits for TVITEMW::mask. A field whose bit is absent is ignored on a set and not filled on a get.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;

// Bits for the state and stateMask fields; several can be set at once.
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
// True for a hit on icon or label only (0x2 | 0x4 = 0x6). Indent, button and the space to the
// right have their own bits, so test with & rather than ==.
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

constexpr int TVSIL_NORMAL = 0;

// Notification codes are negative numbers held as unsigned: -400 becomes 0xFFFFFE70, and
// TVN_SELCHANGINGW, 50 lower, 0xFFFFFE3E. Compare them as UINT, the type of NMHDR::code.
constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50;
constexpr UINT TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr UINT TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr UINT TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
constexpr UINT TVN_DELETEITEMW = TVN_FIRST - 58;
// Unsuffixed names are plain aliases, so a handler may use either form but a switch cannot list
// both.
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW;
constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;
constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMW;
// Values for NMTREEVIEWW::action in selection notifications, telling a mouse selection from one of
// unknown cause.
constexpr UINT TVC_UNKNOWN = 0;
constexpr UINT TVC_BYMOUSE = 1;


// One record serves for reading and writing an item, with mask deciding which members count. Zero
// it first, as the wrapper's helpers do, so unused members hold no stray values.
struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  // Names the bits of state that a set may change; the rest keep their value in the item.
  UINT stateMask;
  // On a set this is the text to store. On a get it must point to a writable buffer with room for
  // cchTextMax characters, terminator included.
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  // Belongs to the caller; GetItemData and SetItemData carry it as a DWORD_PTR, wide enough for a
  // pointer.
  LPARAM lParam;
};
using TVITEM = TVITEMW;

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  // The sibling to insert behind, or TVI_FIRST, TVI_LAST or TVI_SORT.
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;

// The caller sets pt in client coordinates; the control answers in flags and hItem.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};

struct NMTREEVIEWW {
  // Must stay the first member, because WM_NOTIFY handlers receive an NMHDR pointer and cast it to
  // this type once they know the code.
  NMHDR hdr;
  UINT action;
  // A selection change uses both records, the item losing the selection here and the one gaining
  // it in itemNew.
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWW;

namespace platform::ctl {
bool RegisterTreeViewClass();
}

// Adds no data members to CWnd, so its answers reflect the window's current contents. Handles it
// returns stop being valid once their item is deleted.
class CTreeCtrl : public CWnd {
 public:
  CTreeCtrl();
  ~CTreeCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  HTREEITEM InsertItem(TVINSERTSTRUCTW* insert);
  HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCWSTR text, int image, int selected_image, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  BOOL Expand(HTREEITEM item, UINT code);
  // With text_only the rectangle covers just the label, otherwise the whole row. An item that is
  // not visible, such as one under a collapsed parent, gives FALSE.
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL text_only) const;
  UINT GetCount() const;
  UINT GetVisibleCount() const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  CImageList* SetImageList(CImageList* list, int kind);
  HIMAGELIST GetImageList(int kind) const;

  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  // Follows displayed order across levels and skips children of collapsed items, unlike
  // GetNextSiblingItem, which stays under one parent.
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  BOOL ItemHasChildren(HTREEITEM item) const;
  BOOL SelectItem(HTREEITEM item);
  BOOL EnsureVisible(HTREEITEM item);

  BOOL GetItem(TVITEMW* item) const;
  BOOL SetItem(TVITEMW* item);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCWSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  SHORT SetItemHeight(SHORT height);
  SHORT GetItemHeight() const;
};
