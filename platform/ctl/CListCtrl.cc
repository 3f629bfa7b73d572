/*
 * Wraps the list-view window by packing arguments into LVM_ messages, often with a structure on
 * the stack that lives just for the synchronous call. Rows, columns and states stay in the window,
 * so calls need it to exist. The one thing kept on this side is a header wrapper per list object,
 * held in a file-wide map that GetHeaderCtrl fills and the destructor clears. The short forms of
 * InsertColumn, InsertItem and the item data calls build a structure and go through the general
 * forms.
 */
#include "platform/ctl/CListCtrl.h"

#include <memory>
#include <unordered_map>

namespace {
template <class T>
LPARAM LP(T value) {
  return reinterpret_cast<LPARAM>(value);
}

// A header wrapper for lists whose header has no permanent object of its own. It is never
// attached (so never destroys the window) and lives as long as the list object.
std::unordered_map<const CListCtrl*, std::unique_ptr<CHeaderCtrl>>& HeaderWrappers() {
  static std::unordered_map<const CListCtrl*, std::unique_ptr<CHeaderCtrl>> map;
  return map;
}
}  // namespace

// Registering here as well as in Create covers a list object whose window is made by some other
// route.
CListCtrl::CListCtrl() { platform::ctl::RegisterListViewClass(); }

// The map is keyed by object address, so the entry must go now; a later list at the same address
// would otherwise inherit it.
CListCtrl::~CListCtrl() {
  auto it = HeaderWrappers().find(this);
  if (it != HeaderWrappers().end()) {
    // Cleared before the wrapper is deleted, so its destructor finds no window to act on.
    it->second->m_hWnd = nullptr;
    HeaderWrappers().erase(it);
  }
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  platform::ctl::RegisterListViewClass();
  return CWnd::Create(WC_LISTVIEWW, nullptr, style, rect, parent, id);
}

// Lets the const getters call SendMessage through a non-const pointer.
#define SELF const_cast<CListCtrl*>(this)

int CListCtrl::InsertColumn(int index, const LVCOLUMNW* column) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), LP(column)));
}

// A width or sub_item of -1 means not given and stays out of the mask. Width 80 with no sub_item
// gives the mask 0x4 | 0x1 | 0x2 = 0x7.
int CListCtrl::InsertColumn(int index, LPCWSTR heading, int format, int width, int sub_item) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_FMT;
  col.pszText = const_cast<LPWSTR>(heading);
  col.fmt = format;
  if (width != -1) {
    col.mask |= LVCF_WIDTH;
    col.cx = width;
  }
  if (sub_item != -1) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = sub_item;
  }
  return InsertColumn(index, &col);
}

BOOL CListCtrl::DeleteColumn(int index) {
  return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index)));
}
int CListCtrl::GetColumnWidth(int index) const {
  return static_cast<int>(SELF->SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index)));
}
BOOL CListCtrl::SetColumnWidth(int index, int width) {
  return static_cast<BOOL>(
      SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(width, 0)));
}

// Prefers an object already attached to the header, so a caller gets its own derived class back.
// Otherwise repeated calls return the same wrapper, which the list owns and the caller must not
// delete. Null when the list has no header.
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  auto hwnd = reinterpret_cast<HWND>(SELF->SendMessage(LVM_GETHEADER));
  if (!hwnd) return nullptr;
  if (auto* permanent = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(hwnd)))
    return permanent;
  auto& wrapper = HeaderWrappers()[this];
  if (!wrapper) wrapper = std::make_unique<CHeaderCtrl>();
  // Set on each call, so the wrapper follows the header if its window has changed since.
  wrapper->m_hWnd = hwnd;
  return wrapper.get();
}

int CListCtrl::InsertItem(const LVITEMW* item) {
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, LP(item)));
}

int CListCtrl::InsertItem(int index, LPCWSTR text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&item);
}

BOOL CListCtrl::DeleteItem(int index) {
  return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)));
}
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const {
  return static_cast<int>(SELF->SendMessage(LVM_GETITEMCOUNT));
}
BOOL CListCtrl::GetItem(LVITEMW* item) const {
  return static_cast<BOOL>(SELF->SendMessage(LVM_GETITEMW, 0, LP(item)));
}
BOOL CListCtrl::SetItem(const LVITEMW* item) {
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, LP(item)));
}

BOOL CListCtrl::SetItemText(int index, int sub_item, LPCWSTR text) {
  LVITEMW item{};
  item.iSubItem = sub_item;
  item.pszText = const_cast<LPWSTR>(text);
  // The row goes in wParam and the column in iSubItem; this message needs no mask.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), LP(&item)));
}

// Grows the buffer fourfold from 256 to 1048576 characters until the text surely fits. A count of
// size - 1 may mean a cut text, so 255 characters are read again with 1024. If the largest buffer
// is also filled, the result is an empty string.
CString CListCtrl::GetItemText(int index, int sub_item) const {
  for (int size = 256; size <= (1 << 20); size *= 4) {
    CString text;
    LVITEMW item{};
    item.iSubItem = sub_item;
    item.pszText = text.GetBuffer(size);
    item.cchTextMax = size;
    // Leaves a valid empty string in the buffer should the message write nothing.
    item.pszText[0] = 0;
    const int n = static_cast<int>(
        SELF->SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), LP(&item)));
    text.ReleaseBuffer(n);
    if (n < size - 1) return text;
  }
  return CString();
}

// Returns 0 both for a failed read and for a stored 0, so the two cannot be told apart.
DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = static_cast<LPARAM>(data);
  return SetItem(&item);
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return static_cast<UINT>(
      SELF->SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}

// Bits outside mask keep their value: state 0 with mask LVIS_SELECTED deselects the row and leaves
// its focus alone.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<intptr_t>(index)), LP(&item)));
}

// Pass -1 to start before the first row, then feed each result back in until -1 comes out.
int CListCtrl::GetNextItem(int index, UINT flags) const {
  return static_cast<int>(SELF->SendMessage(
      LVM_GETNEXTITEM, static_cast<WPARAM>(static_cast<intptr_t>(index)), static_cast<LPARAM>(flags)));
}
UINT CListCtrl::GetSelectedCount() const {
  return static_cast<UINT>(SELF->SendMessage(LVM_GETSELECTEDCOUNT));
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The message takes its LVIR_ code in the left field and then overwrites the rectangle with its
  // answer, so this must precede the send.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SELF->SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), LP(rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  SELF->SendMessage(LVM_HITTEST, 0, LP(&info));
  if (flags) *flags = info.flags;
  return info.iItem;
}

int CListCtrl::GetTopIndex() const { return static_cast<int>(SELF->SendMessage(LVM_GETTOPINDEX)); }
int CListCtrl::GetCountPerPage() const {
  return static_cast<int>(SELF->SendMessage(LVM_GETCOUNTPERPAGE));
}
BOOL CListCtrl::EnsureVisible(int index, BOOL partial_ok) {
  return static_cast<BOOL>(
      SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), static_cast<LPARAM>(partial_ok)));
}
DWORD CListCtrl::SetExtendedStyle(DWORD ex_style) {
  // A wParam of 0 replaces the whole set of extended styles; to add one, combine it with
  // GetExtendedStyle() first.
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex_style)));
}
DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(SELF->SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}
COLORREF CListCtrl::GetBkColor() const {
  return static_cast<COLORREF>(SELF->SendMessage(LVM_GETBKCOLOR));
}
BOOL CListCtrl::SetBkColor(COLORREF color) {
  return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(color)));
}
