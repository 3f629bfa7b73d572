// The "SysTreeView32" window procedure and its model.
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ctl/CTreeCtrl.h"
#include "platform/ctl/complex_util.h"
#include "platform/ctl/scroll.h"

// One node of a tree. Its address is the HTREEITEM that callers hold, so a node must stay where it
// was allocated. The parent and children pointers do not own anything; the item map in Tree does.
struct TreeItemRep {
  TreeItemRep* parent = nullptr;
  std::vector<TreeItemRep*> children;
  CString text;
  // TVIS_ bits. TVIS_SELECTED is changed only by Tree::Select, which keeps it in step with
  // Tree::selected; Insert and SetItem mask it out of what they copy.
  UINT state = 0;
  int image = 0;
  int selected_image = 0;
  int children_flag = 0;  // TVIF_CHILDREN: 1 shows a button although no child exists yet
  LPARAM param = 0;
};

namespace platform::ctl {
using namespace complex;
namespace {

// The state of one control. The list of displayed rows is not stored but rebuilt by Rows()
// whenever it is needed, and top is an index into that list. ClampTop brings top and the scroll
// bar back in line after the number of rows or the page size has changed.
struct Tree {
  HWND hwnd = nullptr;
  // Not in items, so Valid rejects it and the item count leaves it out; code that accepts the root
  // has to test for it separately.
  TreeItemRep root;  // hidden; its children are the top-level items
  // Owns the nodes, keyed by their own address. Valid can therefore check a caller's handle by
  // lookup, without following the pointer.
  std::unordered_map<TreeItemRep*, std::unique_ptr<TreeItemRep>> items;
  TreeItemRep* selected = nullptr;
  int top = 0;  // index of the first visible row among the expanded rows
  int item_height = 16;
  int indent = 19;
  HIMAGELIST images = nullptr;

  bool Valid(HTREEITEM item) const { return item && items.count(item) != 0; }

  static bool Expanded(const TreeItemRep* item) { return (item->state & TVIS_EXPANDED) != 0; }
  static bool HasChildren(const TreeItemRep* item) {
    return !item->children.empty() || item->children_flag > 0;
  }
  // Top-level items have depth 0, because the walk stops at the hidden root, the one node without
  // a parent.
  static int Depth(const TreeItemRep* item) {
    int depth = 0;
    for (auto* p = item->parent; p && p->parent; p = p->parent) ++depth;
    return depth;
  }
  // Looks only at the ancestors' expansion: an item scrolled out of the window still counts as
  // shown.
  bool Shown(const TreeItemRep* item) const {
    for (auto* p = item->parent; p && p != &root; p = p->parent)
      if (!Expanded(p)) return false;
    return true;
  }

  // Rows in display order: items whose ancestors are all expanded.
  void Rows(const TreeItemRep* parent, std::vector<TreeItemRep*>* out) const {
    // Each parent comes before its children. A collapsed child still gets its own row; only its
    // descendants are left out.
    for (auto* child : parent->children) {
      out->push_back(child);
      if (Expanded(child)) Rows(child, out);
    }
  }
  std::vector<TreeItemRep*> Rows() const {
    std::vector<TreeItemRep*> out;
    Rows(&root, &out);
    return out;
  }
  // Returns -1 for an item inside a collapsed branch. Each call walks the rows from the start.
  int RowOf(const TreeItemRep* item) const {
    auto rows = Rows();
    auto it = std::find(rows.begin(), rows.end(), item);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  }
  int PageRows() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // Counts whole rows only: 100 pixels at a height of 16 give 6. At least one is reported, so
    // paging still moves in a very small window.
    return std::max(1, (rc.bottom - rc.top) / std::max(1, item_height));
  }
  void ClampTop() {
    const int count = static_cast<int>(Rows().size());
    // The last page stays full: 20 rows with a page of 6 allow a top of at most 14. When all rows
    // fit, top becomes 0.
    top = Clamp(top, 0, std::max(0, count - PageRows()));
    UpdateScroll(count);
  }
  // The vertical scroll state follows the rows: shown while they do not fit.
  void UpdateScroll(int count) {
    const int page = PageRows();
    const bool need = count > page;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    // The frame is touched only when the bar has to appear or go; otherwise each scroll step would
    // recalculate it.
    if (need != ((style & WS_VSCROLL) != 0)) {
      ShowScrollBar(hwnd, SB_VERT, need);
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (need) {
      // With a maximum of count - 1 and this page size, the highest position the bar can reach is
      // count - page, the same limit that ClampTop uses.
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, count - 1,
                    static_cast<UINT>(page), top, 0};
      SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
  }

  int ImageWidth() const {
    int cx = 0, cy = 0;
    if (images) ImageList_GetIconSize(images, &cx, &cy);
    // Includes a gap of 3 pixels after the icon. Without an image list the width is 0, and the
    // icon zone in Hit disappears.
    return images ? cx + 3 : 0;
  }
  // For depth 2, an indent of 19, lines at the root and images 16 wide: 2 * 19 + 3 + 19 + 19 = 79.
  // Hit and Paint find the icon and the button by going back from this edge, so all three must
  // change together.
  int TextLeft(const TreeItemRep* item) const {
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    int left = Depth(item) * indent + 3;
    if (style & (TVS_LINESATROOT)) left += indent;
    return left + ImageWidth();
  }
  // Gives client coordinates. A row scrolled out of view still succeeds, with a negative top when
  // it lies above; only an item in a collapsed branch fails, and then out is left as it was.
  bool ItemRect(const TreeItemRep* item, bool text_only, RECT* out) const {
    const int row = RowOf(item);
    if (row < 0) return false;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    out->top = (row - top) * item_height;
    out->bottom = out->top + item_height;
    if (text_only) {
      out->left = TextLeft(item);
      // The 6 extra pixels leave 3 on each side of the text; Paint shifts the text by the same 3.
      out->right = out->left + MeasureText(ControlFont(hwnd), item->text).cx + 6;
    } else {
      out->left = 0;
      out->right = rc.right;
    }
    return true;
  }

  // Finds the row from the height alone, then names the part of it by testing from right to left.
  // The item is returned for any point on its row, even in the indent or right of the label, so a
  // caller that cares about the part must look at the flags.
  HTREEITEM Hit(POINT pt, UINT* flags) const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    UINT f = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    if (pt.y >= 0 && pt.x >= 0 && pt.x < rc.right && pt.y < rc.bottom) {
      auto rows = Rows();
      const int row = top + pt.y / std::max(1, item_height);
      if (row < static_cast<int>(rows.size())) {
        hit = rows[static_cast<size_t>(row)];
        RECT text{};
        ItemRect(hit, true, &text);
        // With text at 79, an image width of 19 and an indent of 19, the icon zone is 60 to 78 and
        // the button zone 41 to 59; anything further left is indent. An item without children has
        // no button zone, so that strip counts as indent too.
        const int button_left = text.left - ImageWidth() - indent;
        if (pt.x >= text.right) {
          f = TVHT_ONITEMRIGHT;
        } else if (pt.x >= text.left) {
          f = TVHT_ONITEMLABEL;
        } else if (pt.x >= text.left - ImageWidth() && ImageWidth() > 0) {
          f = TVHT_ONITEMICON;
        } else if (pt.x >= button_left && HasChildren(hit)) {
          f = TVHT_ONITEMBUTTON;
        } else {
          f = TVHT_ONITEMINDENT;
        }
      }
    }
    if (flags) *flags = f;
    return hit;
  }

  // Accepts null, for "no selection", and then gives zeros. The text is not filled in, so a parent
  // that needs it has to ask with TVM_GETITEMW.
  void FillItem(const TreeItemRep* item, TVITEMW* out) const {
    out->hItem = const_cast<TreeItemRep*>(item);
    out->state = item ? item->state : 0;
    out->lParam = item ? item->param : 0;
    out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  }

  // Moves the selection, or clears it when item is null. The parent is asked first and a nonzero
  // answer keeps the old selection; selecting the current item again succeeds without a
  // notification. This neither scrolls nor opens ancestors; TVM_ENSUREVISIBLE does that.
  bool Select(TreeItemRep* item, UINT action) {
    if (item == selected) return true;
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(selected, &nm.itemOld);
    FillItem(item, &nm.itemNew);
    if (NotifyParent(hwnd, TVN_SELCHANGINGW, &nm.hdr)) return false;
    // Read again after the notification: if the parent deleted the old item in its handler,
    // DeleteBranch has already set selected to null.
    if (selected && Valid(selected)) selected->state &= ~TVIS_SELECTED;
    selected = item;
    if (item) item->state |= TVIS_SELECTED;
    // Filled a second time so that the parent sees the state with TVIS_SELECTED in it.
    FillItem(selected, &nm.itemNew);
    NotifyParent(hwnd, TVN_SELCHANGEDW, &nm.hdr);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }

  // Returns true when the item ends up in the wanted state, including when it was already there,
  // in which case no notification is sent. False means no action was given, there is nothing to
  // open, or the parent refused.
  bool Expand(TreeItemRep* item, UINT code) {
    // Keeps only the action: collapse, expand or toggle, where toggle is both bits together.
    // Modifier flags in the higher bits are dropped.
    code &= 0x3;
    const bool open = Expanded(item);
    bool want = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !open;
    if (code == 0) return false;
    if (want == open) return true;
    // HasChildren also accepts an item that only has children_flag set. The parent can then insert
    // the children while it handles TVN_ITEMEXPANDING, before the item is marked as expanded.
    if (want && !HasChildren(item)) return false;
    NMTREEVIEWW nm{};
    nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    FillItem(item, &nm.itemNew);
    if (NotifyParent(hwnd, TVN_ITEMEXPANDINGW, &nm.hdr)) return false;
    if (want) {
      // TVIS_EXPANDEDONCE stays set when the item is collapsed later.
      item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
      item->state &= ~TVIS_EXPANDED;
      // A collapsed branch cannot keep the selection hidden inside it.
      for (auto* p = selected ? selected->parent : nullptr; p; p = p->parent)
        if (p == item) {
          // The search began at the selection's parent, so an item that is itself selected keeps
          // the selection when collapsed. This move sends its own selection notifications, before
          // TVN_ITEMEXPANDED.
          Select(item, TVC_UNKNOWN);
          break;
        }
    }
    FillItem(item, &nm.itemNew);
    NotifyParent(hwnd, TVN_ITEMEXPANDEDW, &nm.hdr);
    ClampTop();
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }

  HTREEITEM Insert(const TVINSERTSTRUCTW* ins) {
    if (!ins) return nullptr;
    // Null and TVI_ROOT both mean top level. Any other parent must be a known item, or nothing is
    // inserted.
    TreeItemRep* parent = (!ins->hParent || ins->hParent == TVI_ROOT) ? &root : ins->hParent;
    if (parent != &root && !Valid(parent)) return nullptr;
    auto owned = std::make_unique<TreeItemRep>();
    TreeItemRep* item = owned.get();
    item->parent = parent;
    const TVITEMW& it = ins->item;
    if ((it.mask & TVIF_TEXT) && it.pszText) item->text = it.pszText;
    // Only bits named in stateMask are taken. TVIS_SELECTED is dropped, as copying it would mark
    // an item that selected does not point to.
    if (it.mask & TVIF_STATE) item->state = it.state & it.stateMask & ~TVIS_SELECTED;
    if (it.mask & TVIF_IMAGE) item->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE) item->selected_image = it.iSelectedImage;
    if (it.mask & TVIF_CHILDREN) item->children_flag = it.cChildren;
    if (it.mask & TVIF_PARAM) item->param = it.lParam;
    auto& siblings = parent->children;
    auto pos = siblings.end();
    if (ins->hInsertAfter == TVI_FIRST) {
      pos = siblings.begin();
    } else if (ins->hInsertAfter == TVI_SORT) {
      // Goes before the first sibling with a greater text, ignoring case: "b" among "a", "B", "c"
      // lands between "B" and "c". The siblings are not sorted here, so the result is in order
      // only if they already were.
      pos = std::find_if(siblings.begin(), siblings.end(), [&](TreeItemRep* s) {
        return s->text.CompareNoCase(item->text) > 0;
      });
    } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
      // An hInsertAfter that is not among these siblings leaves the new item at the end.
      auto after = std::find(siblings.begin(), siblings.end(), ins->hInsertAfter);
      if (after != siblings.end()) pos = after + 1;
    }
    siblings.insert(pos, item);
    // Moving the unique_ptr into the map does not move the node, so the pointers already stored in
    // the siblings and held in item stay good.
    items.emplace(item, std::move(owned));
    ClampTop();
    InvalidateRect(hwnd, nullptr, TRUE);
    return item;
  }

  // Deletes the children before the item itself, last child first. The loop ends because each call
  // takes its item out of the parent's list. Callers run ClampTop once the whole branch is gone.
  void DeleteBranch(TreeItemRep* item) {
    while (!item->children.empty()) DeleteBranch(item->children.back());
    NMTREEVIEWW nm{};
    FillItem(item, &nm.itemOld);
    // Sent while the item still exists, so that the parent can release what it keeps in lParam.
    NotifyParent(hwnd, TVN_DELETEITEMW, &nm.hdr);
    auto& siblings = item->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    // The selection becomes empty without a TVN_SELCHANGED.
    if (selected == item) selected = nullptr;
    // Frees the node, so this has to come last; item is dangling afterwards.
    items.erase(item);
  }

  // Null and TVI_ROOT both empty the whole tree; an unknown handle changes nothing and returns
  // false.
  bool Delete(HTREEITEM item) {
    if (!item || item == TVI_ROOT) {
      while (!root.children.empty()) DeleteBranch(root.children.back());
    } else if (Valid(item)) {
      DeleteBranch(item);
    } else {
      return false;
    }
    ClampTop();
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }

  HTREEITEM Next(HTREEITEM item, UINT code) const {
    // These codes work without an item, or accept the root, so they pass the check. TVGN_CHILD
    // does its own below; the rest follow item and need it to be valid.
    if (code != TVGN_ROOT && code != TVGN_FIRSTVISIBLE && code != TVGN_CARET &&
        code != TVGN_LASTVISIBLE && code != TVGN_CHILD && !Valid(item))
      return nullptr;
    switch (code) {
      case TVGN_ROOT: return root.children.empty() ? nullptr : root.children.front();
      case TVGN_CARET: return selected;
      // The hidden root is never handed out: a top-level item reports no parent.
      case TVGN_PARENT: return item->parent == &root ? nullptr : item->parent;
      case TVGN_CHILD: {
        const TreeItemRep* p = (!item || item == TVI_ROOT) ? &root : item;
        if (p != &root && !Valid(item)) return nullptr;
        return p->children.empty() ? nullptr : p->children.front();
      }
      case TVGN_NEXT:
      case TVGN_PREVIOUS: {
        auto& sib = item->parent->children;
        auto it = std::find(sib.begin(), sib.end(), item);
        // An item is always in its parent's list, so the search cannot end at sib.end() and the
        // step to it + 1 is allowed.
        if (code == TVGN_NEXT) return (it + 1) == sib.end() ? nullptr : *(it + 1);
        return it == sib.begin() ? nullptr : *(it - 1);
      }
      case TVGN_FIRSTVISIBLE:
      case TVGN_LASTVISIBLE: {
        auto rows = Rows();
        if (rows.empty()) return nullptr;
        // The last row of the expanded tree, wherever the window is scrolled, while
        // TVGN_FIRSTVISIBLE follows top.
        if (code == TVGN_LASTVISIBLE) return rows.back();
        return top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(top)] : nullptr;
      }
      case TVGN_NEXTVISIBLE:
      case TVGN_PREVIOUSVISIBLE: {
        auto rows = Rows();
        auto it = std::find(rows.begin(), rows.end(), item);
        // An item inside a collapsed branch has no row and so no visible neighbour.
        if (it == rows.end()) return nullptr;
        if (code == TVGN_NEXTVISIBLE) return (it + 1) == rows.end() ? nullptr : *(it + 1);
        return it == rows.begin() ? nullptr : *(it - 1);
      }
      default: return nullptr;
    }
  }

  bool GetItem(TVITEMW* out) const {
    if (!out || !Valid(out->hItem)) return false;
    const TreeItemRep* item = out->hItem;
    if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
      // One place is kept for the terminator: with cchTextMax 4, "Hello" is returned as "Hel".
      const int n = std::min(item->text.GetLength(), out->cchTextMax - 1);
      std::copy_n(item->text.GetString(), n, out->pszText);
      out->pszText[n] = 0;
    }
    // A stateMask of 0 is taken as "all bits" rather than none.
    if (out->mask & TVIF_STATE) out->state = item->state & (out->stateMask ? out->stateMask : ~0u);
    if (out->mask & TVIF_IMAGE) out->iImage = item->image;
    if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selected_image;
    if (out->mask & TVIF_CHILDREN) out->cChildren = HasChildren(item) ? 1 : 0;
    if (out->mask & TVIF_PARAM) out->lParam = item->param;
    return true;
  }

  bool SetItem(const TVITEMW* in) {
    if (!in || !Valid(in->hItem)) return false;
    TreeItemRep* item = in->hItem;
    if ((in->mask & TVIF_TEXT) && in->pszText) item->text = in->pszText;
    if (in->mask & TVIF_STATE) {
      const UINT mask = in->stateMask & ~TVIS_SELECTED;
      // Bits outside the mask keep their value; selection is left out here and handled next.
      item->state = (item->state & ~mask) | (in->state & mask);
      // Goes through Select, so the previous item loses its mark and the parent is notified and
      // may refuse. Clearing the bit matters only on the item that is selected now.
      if (in->stateMask & TVIS_SELECTED) {
        if (in->state & TVIS_SELECTED) Select(item, TVC_UNKNOWN);
        else if (selected == item) Select(nullptr, TVC_UNKNOWN);
      }
    }
    if (in->mask & TVIF_IMAGE) item->image = in->iImage;
    if (in->mask & TVIF_SELECTEDIMAGE) item->selected_image = in->iSelectedImage;
    if (in->mask & TVIF_CHILDREN) item->children_flag = in->cChildren;
    if (in->mask & TVIF_PARAM) item->param = in->lParam;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
  }

  void Paint(HDC dc) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &rc, bg);
    DeleteObject(bg);
    HGDIOBJ old_font = SelectObject(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    const bool focus = GetFocus() == hwnd;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    auto rows = Rows();
    // Starts at the first row in view and stops at the first one wholly below the client area, so
    // a partly visible last row is still drawn.
    for (size_t i = static_cast<size_t>(top); i < rows.size(); ++i) {
      TreeItemRep* item = rows[i];
      RECT text{};
      ItemRect(item, true, &text);
      if (text.top >= rc.bottom) break;
      // Without the focus the selection is drawn only under TVS_SHOWSELALWAYS, which is why both
      // focus messages repaint the control.
      const bool sel = (item->state & TVIS_SELECTED) && (focus || (style & TVS_SHOWSELALWAYS));
      if (HasChildren(item) && (style & TVS_HASBUTTONS)) {
        // The middle of the button zone that Hit uses: text at 79 with an image width and an
        // indent of 19 gives 79 - 19 - 9 - 1 = 50, in the zone 41 to 59.
        const int cx = text.left - ImageWidth() - indent / 2 - 1, cy = (text.top + text.bottom) / 2;
        RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
        HBRUSH frame = CreateSolidBrush(RGB(128, 128, 128));
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        // LineTo leaves out its end point, so the stroke covers cx - 2 to cx + 2. A collapsed item
        // gets the upright stroke as well, which turns the minus into a plus.
        MoveToEx(dc, cx - 2, cy, nullptr);
        LineTo(dc, cx + 3, cy);
        if (!Expanded(item)) {
          MoveToEx(dc, cx, cy - 2, nullptr);
          LineTo(dc, cx, cy + 3);
        }
      }
      if (images)
        ImageList_Draw(images, sel ? item->selected_image : item->image, dc,
                       text.left - ImageWidth(), text.top, ILD_TRANSPARENT);
      if (sel) {
        HBRUSH hl = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
        FillRect(dc, &text, hl);
        DeleteObject(hl);
      }
      SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      RECT t = text;
      t.left += 3;
      DrawTextW(dc, item->text.GetString(), item->text.GetLength(), &t,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // The DC may belong to the caller, so its font is put back.
    SelectObject(dc, old_font);
  }
};

Tree* TreeOf(HWND hwnd) { return static_cast<Tree*>(ControlState(hwnd)); }

LRESULT TreeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Tree* t = TreeOf(hwnd);
  if (message == WM_NCCREATE) {
    t = new Tree;
    t->hwnd = hwnd;
    SetControlState(hwnd, t);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state.
  if (!t) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY: {
      SetControlState(hwnd, nullptr);
      delete t;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    case WM_DESTROY:
      // The items go here rather than at WM_NCDESTROY, since each deletion notifies the parent and
      // the clean-up still uses the window.
      t->Delete(TVI_ROOT);
      return 0;
    case TVM_INSERTITEMW:
      return reinterpret_cast<LRESULT>(t->Insert(reinterpret_cast<TVINSERTSTRUCTW*>(lparam)));
    case TVM_DELETEITEM:
      return t->Delete(reinterpret_cast<HTREEITEM>(lparam));
    case TVM_EXPAND:
      return t->Valid(reinterpret_cast<HTREEITEM>(lparam)) &&
             t->Expand(reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam));
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (!rect) return FALSE;
      // The caller passes the item handle in the first bytes of the rectangle; it must be read
      // before ItemRect writes over them.
      HTREEITEM item = *reinterpret_cast<HTREEITEM*>(rect);
      if (!t->Valid(item) || !t->Shown(item)) return FALSE;
      return t->ItemRect(item, wparam != 0, rect);
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(t->items.size());
    // The number of rows that fit in the window, not the number that exist.
    case TVM_GETVISIBLECOUNT: return t->PageRows();
    case TVM_GETINDENT: return t->indent;
    case TVM_SETINDENT:
      t->indent = std::max(0, static_cast<int>(wparam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t->images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      // The control only borrows the list: the old one goes back to the caller, and nothing here
      // destroys either.
      t->images = reinterpret_cast<HIMAGELIST>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(
          t->Next(reinterpret_cast<HTREEITEM>(lparam), static_cast<UINT>(wparam)));
    case TVM_SELECTITEM: {
      auto* item = reinterpret_cast<HTREEITEM>(lparam);
      // Null passes, because TVGN_CARET with no item clears the selection.
      if (item && !t->Valid(item)) return FALSE;
      if (wparam == TVGN_CARET) return t->Select(item, TVC_UNKNOWN);
      if (wparam == TVGN_FIRSTVISIBLE && item) {
        // ClampTop may settle on an earlier row: near the end of the tree the item appears further
        // down instead of leaving blank space below.
        t->top = t->RowOf(item);
        t->ClampTop();
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
      }
      return FALSE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lparam);
      if (!info) return 0;
      info->hItem = t->Hit(info->pt, &info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      auto* item = reinterpret_cast<HTREEITEM>(lparam);
      if (!t->Valid(item)) return FALSE;
      // The ancestors are opened directly, without the notifications of Expand, so the parent
      // cannot refuse. This must precede RowOf, which finds no row for an item in a collapsed
      // branch.
      for (auto* p = item->parent; p && p != &t->root; p = p->parent)
        p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
      const int row = t->RowOf(item);
      if (row < t->top) t->top = row;
      // Scrolls just far enough to make the item the last whole row: row 9 with a page of 6 gives
      // a top of 4, showing rows 4 to 9.
      if (row >= t->top + t->PageRows()) t->top = row - t->PageRows() + 1;
      t->ClampTop();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      const int old = t->item_height;
      const int h = static_cast<SHORT>(wparam);
      // Anything below 1, such as -1, restores the default height of 16.
      t->item_height = h < 1 ? 16 : h;
      t->ClampTop();
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TVM_GETITEMHEIGHT: return t->item_height;
    case TVM_GETITEMSTATE: {
      auto* item = reinterpret_cast<HTREEITEM>(wparam);
      return t->Valid(item) ? static_cast<LRESULT>(item->state & static_cast<UINT>(lparam)) : 0;
    }
    case TVM_GETITEMW: return t->GetItem(reinterpret_cast<TVITEMW*>(lparam));
    case TVM_SETITEMW: return t->SetItem(reinterpret_cast<TVITEMW*>(lparam));
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      t->top = message == WM_VSCROLL ? TopRowAfterScroll(t->top, wparam, t->PageRows())
                                       : TopRowAfterWheel(t->top, wparam);
      // Keeps the new top within the rows and moves the scroll bar to it.
      t->ClampTop();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      UINT flags = 0;
      HTREEITEM item = t->Hit(pt, &flags);
      const bool buttons = (GetWindowLongW(hwnd, GWL_STYLE) & TVS_HASBUTTONS) != 0;
      // A click on the button opens or closes the branch without selecting the item. Without
      // TVS_HASBUTTONS the same spot selects, like the rest of the row.
      if (item && buttons && (flags & TVHT_ONITEMBUTTON)) {
        t->Expand(item, TVE_TOGGLE);
      } else if (item && message == WM_LBUTTONDBLCLK) {
        t->Expand(item, TVE_TOGGLE);
      } else if (item) {
        t->Select(item, TVC_BYMOUSE);
      }
      NMHDR hdr{};
      // Sent after the tree has acted, and also for clicks on empty space.
      NotifyParent(hwnd, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, &hdr);
      return 0;
    }
    case WM_KEYDOWN: {
      auto rows = t->Rows();
      // With no selection the row is -1, so Down selects the first row and Up does nothing.
      const int row = t->selected ? t->RowOf(t->selected) : -1;
      if (wparam == VK_DOWN && row + 1 < static_cast<int>(rows.size()))
        t->Select(rows[static_cast<size_t>(row + 1)], TVC_UNKNOWN);
      else if (wparam == VK_UP && row > 0)
        t->Select(rows[static_cast<size_t>(row - 1)], TVC_UNKNOWN);
      else if (wparam == VK_RIGHT && t->selected)
        t->Expand(t->selected, TVE_EXPAND);
      else if (wparam == VK_LEFT && t->selected)
        t->Expand(t->selected, TVE_COLLAPSE);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SIZE:
      // A new height changes how many rows fit, and with it the highest top and the need for a
      // scroll bar.
      t->ClampTop();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      t->Paint(dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterTreeViewClass() { return RegisterComplexClass(WC_TREEVIEWW, TreeProc); }

}  // namespace platform::ctl
