/*
 * Exposes the tree view through TVM_* messages; items, selection and layout stay in the control,
 * and callers hold only HTREEITEM handles. Most item properties travel in a TVITEMW, whose mask
 * tells the control which fields to read or fill, so the text, state and data helpers build one
 * and go through GetItem or SetItem. The insert overloads likewise end in the one that takes a
 * TVINSERTSTRUCTW.
 */
#include "platform/ctl/CTreeCtrl.h"

#include "platform/ctl/complex_util.h"

CTreeCtrl::CTreeCtrl() { platform::ctl::RegisterTreeViewClass(); }
CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterTreeViewClass();
  return CWnd::Create(WC_TREEVIEWW, nullptr, style, rect, parent, id);
}

namespace {
// Shortens the pointer-to-LPARAM casts below; reinterpret_cast limits it to pointers and other
// types that convert that way.
template <class T>
LPARAM LP(T value) {
  return reinterpret_cast<LPARAM>(value);
}
}  // namespace

HTREEITEM CTreeCtrl::InsertItem(TVINSERTSTRUCTW* insert) {
  return reinterpret_cast<HTREEITEM>(
      const_cast<CTreeCtrl*>(this)->SendMessage(TVM_INSERTITEMW, 0, LP(insert)));
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  // Image indexes are left out of the mask, so the zeros in those fields are not taken as a
  // request for image 0.
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&ins);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, int image, int selected_image, HTREEITEM parent,
                                HTREEITEM after) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  ins.item.pszText = const_cast<LPWSTR>(text);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selected_image;
  return InsertItem(&ins);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, LP(item)));
}
// TVI_ROOT stands for the invisible parent of the top-level items, so deleting it empties the
// tree.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, LP(item)));
}

// TVM_GETITEMRECT has no parameter for the item, so its handle is first written over the start of
// the rectangle. The control reads it there and then stores the result in the same memory; the
// rectangle's earlier contents are lost.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL text_only) const {
  if (!rect) return FALSE;
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  return static_cast<BOOL>(
      const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMRECT, text_only, LP(rect)));
}

UINT CTreeCtrl::GetCount() const {
  return static_cast<UINT>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETCOUNT));
}
UINT CTreeCtrl::GetVisibleCount() const {
  return static_cast<UINT>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETVISIBLECOUNT));
}
UINT CTreeCtrl::GetIndent() const {
  return static_cast<UINT>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETINDENT));
}
void CTreeCtrl::SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), LP(list ? list->m_hImageList : nullptr));
  return nullptr;
}
HIMAGELIST CTreeCtrl::GetImageList(int kind) const {
  return reinterpret_cast<HIMAGELIST>(
      const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return reinterpret_cast<HTREEITEM>(
      const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETNEXTITEM, code, LP(item)));
}

// A failed query also reads as no children.
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_CHILDREN | TVIF_HANDLE;
  it.hItem = item;
  return GetItem(&it) && it.cChildren != 0;
}

// TVGN_CARET makes this a change of selection; the same code passed to GetNextItem reads the
// selection.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, LP(item)));
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, LP(item)));
}

BOOL CTreeCtrl::GetItem(TVITEMW* item) const {
  return static_cast<BOOL>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMW, 0, LP(item)));
}
BOOL CTreeCtrl::SetItem(TVITEMW* item) {
  return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, LP(item)));
}

// Here the item goes in wParam and the mask in lParam, and no TVITEMW is needed.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  return static_cast<UINT>(const_cast<CTreeCtrl*>(this)->SendMessage(
      TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}

// Only bits named in mask change: state and mask both TVIS_BOLD turns bold on, state 0 with the
// same mask turns it off, and expansion is untouched either way.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = item;
  it.state = state;
  it.stateMask = mask;
  return SetItem(&it);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Long texts are rare; grow until the copy is shorter than the buffer.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    CString text;
    TVITEMW it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text.GetBuffer(size);
    it.cchTextMax = size;
    // Terminates the buffer beforehand, so ReleaseBuffer finds a valid empty string if no text is
    // copied in.
    it.pszText[0] = 0;
    if (!GetItem(&it)) return CString();
    text.ReleaseBuffer();
    // A copy of size - 1 characters may have been cut off, so it is retried: 254 characters are
    // accepted at size 256, while 255 lead to a second read at 1024.
    if (text.GetLength() < size - 1) return text;
  }
  return CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_HANDLE;
  it.hItem = item;
  it.pszText = const_cast<LPWSTR>(text);
  return SetItem(&it);
}

// Returns 0 both for a failed query and for a stored 0, so callers that must tell them apart
// should use GetItem.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMW it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  // Zeroed so that hItem is null unless the control sets it.
  TVHITTESTINFO info{};
  info.pt = point;
  const_cast<CTreeCtrl*>(this)->SendMessage(TVM_HITTEST, 0, LP(&info));
  if (flags) *flags = info.flags;
  return info.hItem;
}

SHORT CTreeCtrl::SetItemHeight(SHORT height) {
  return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height)));
}
SHORT CTreeCtrl::GetItemHeight() const {
  return static_cast<SHORT>(const_cast<CTreeCtrl*>(this)->SendMessage(TVM_GETITEMHEIGHT));
}
