// The "ListBox" class: a list of strings (or, for owner-draw lists without LBS_HASSTRINGS, of
// item data values) with one selected item (or several under LBS_MULTIPLESEL), a top index for
// scrolling and, under LBS_NOTIFY, LBN_SELCHANGE / LBN_DBLCLK for the user's choices.
// Owner-draw lists ask their parent for item heights (WM_MEASUREITEM: once for
// LBS_OWNERDRAWFIXED, per item for LBS_OWNERDRAWVARIABLE) and have it draw each visible item
// (WM_DRAWITEM). Programmatic changes (LB_SETCURSEL...) notify nobody, as on Windows.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"
#include "platform/ctl/scroll.h"

using namespace platform::ctl::internal;

namespace {

// Insert fills either text or data from the message's LPARAM, depending on HasStrings.
// LB_SETITEMDATA can later give a string item data as well.
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  int height = 0;  // LBS_OWNERDRAWVARIABLE only
  // Used only by multiple-selection lists; single-selection lists keep their selection in
  // ListState::cur.
  bool selected = false;
};

struct ListState {
  std::vector<Item> items;
  int cur = -1;    // selection (single) or focus item (multiple)
  int top = 0;     // first visible item
  // Row height of lists without LBS_OWNERDRAWVARIABLE. In variable lists it only seeds a new
  // item's height and the height suggested to the parent.
  int item_height = 16;
  // True during a single-selection drag, from button down until button up or loss of the mouse
  // capture.
  bool tracking = false;
};

DWORD Style(HWND h) { return StyleOf(h); }
bool OwnerDraw(HWND h) { return (Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(HWND h) { return (Style(h) & LBS_OWNERDRAWVARIABLE) != 0; }
bool HasStrings(HWND h) { return !OwnerDraw(h) || (Style(h) & LBS_HASSTRINGS); }
// LBS_EXTENDEDSEL is handled just like LBS_MULTIPLESEL: a click toggles one item and leaves the
// others alone.
bool MultiSel(HWND h) { return (Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
int Count(const ListState* s) { return static_cast<int>(s->items.size()); }
bool Valid(const ListState* s, int i) { return i >= 0 && i < Count(s); }

// An index outside the list gets the common height, so ItemRect can still answer for item 0 of an
// empty list.
int HeightOf(HWND h, const ListState* s, int i) {
  if (Variable(h) && Valid(s, i)) return s->items[static_cast<size_t>(i)].height;
  return s->item_height;
}

// Items that fit wholly in the client area from the top index.
int VisibleCount(HWND h, const ListState* s) {
  const RECT r = ClientRect(h);
  int y = 0, n = 0;
  for (int i = s->top; i < Count(s); ++i) {
    y += HeightOf(h, s, i);
    if (y > r.bottom) break;
    ++n;
  }
  // When the remaining items all fit, blank rows below them count too, so the page size stays that
  // of the window. With a 100 pixel client, 16 pixel rows and 3 items left, n goes from 3 to 100 /
  // 16 = 6.
  if (!Variable(h) && s->item_height > 0 && Count(s) - s->top < n + 1)
    n = std::max(n, static_cast<int>(r.bottom) / s->item_height);
  // At least 1, so that paging still moves when even one item is taller than the client area.
  return std::max(n, 1);
}

// The largest top index that still fills the client area.
int MaxTop(HWND h, const ListState* s) {
  const RECT r = ClientRect(h);
  // Walks back from the end while whole items still fit. With 20 items of 16 pixels in a 100 pixel
  // client, six fit (96 pixels) and the result is 14.
  int y = 0, top = Count(s);
  while (top > 0 && y + HeightOf(h, s, top - 1) <= r.bottom) y += HeightOf(h, s, --top);
  // If the last item alone is too tall, the loop never runs and top is still the count; this pulls
  // it back to the last item, or to 0 for an empty list.
  return std::min(top, std::max(Count(s) - 1, 0));
}

void UpdateScrollBar(HWND h, const ListState* s) {
  if (!(Style(h) & WS_VSCROLL)) return;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(Count(s) - 1, 0),
                static_cast<UINT>(VisibleCount(h, s)), s->top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void SetTop(HWND h, ListState* s, int top) {
  // Callers may pass any number, such as a negative one or the item count. MaxTop is never below
  // 0, which std::clamp needs for its bounds to be in order.
  top = std::clamp(top, 0, MaxTop(h, s));
  // Nothing is refreshed when the top stays put, so callers that changed the item count or the
  // window size must update the scroll bar themselves.
  if (top == s->top) return;
  s->top = top;
  UpdateScrollBar(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void EnsureVisible(HWND h, ListState* s, int i) {
  if (!Valid(s, i)) return;
  if (i < s->top) {
    SetTop(h, s, i);
    return;
  }
  const RECT r = ClientRect(h);
  int y = 0;
  // Measures from the top item through the bottom edge of item i, then drops items off the top
  // until that edge fits, which is the smallest scroll that works. With 16 pixel rows, a 100 pixel
  // client and top 0, item 10 ends at 176; dropping five rows gives 96, so top becomes 5. An item
  // taller than the client ends up as the top item itself.
  for (int k = s->top; k <= i; ++k) y += HeightOf(h, s, k);
  int top = s->top;
  while (y > r.bottom && top < i) y -= HeightOf(h, s, top++);
  SetTop(h, s, top);
}

RECT ItemRect(HWND h, const ListState* s, int i) {
  const RECT r = ClientRect(h);
  int y = 0;
  if (i >= s->top) {
    for (int k = s->top; k < i; ++k) y += HeightOf(h, s, k);
  } else {
    // Items above the top get negative coordinates. With top 3 and 16 pixel rows, item 1 starts at
    // -32.
    for (int k = i; k < s->top; ++k) y -= HeightOf(h, s, k);
  }
  return RECT{0, y, r.right, y + HeightOf(h, s, i)};
}

// The item at a client point, or -1.
int ItemAt(HWND h, const ListState* s, int x, int y) {
  const RECT r = ClientRect(h);
  // The bottom edge is not tested. During a captured drag a point below the window therefore finds
  // an item beyond the view, and Select then scrolls it in.
  if (x < 0 || x >= r.right || y < 0) return -1;
  int top = 0;
  for (int i = s->top; i < Count(s); ++i) {
    const int bottom = top + HeightOf(h, s, i);
    if (y < bottom) return i;
    top = bottom;
  }
  return -1;
}

// An index of -1 asks for the common height of a fixed owner-draw list and is reported to the
// parent as item 0. The current height is filled in first, so a parent that leaves the structure
// alone keeps it.
void Measure(HWND h, ListState* s, int index) {
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  mis.itemID = static_cast<UINT>(std::max(index, 0));
  mis.itemWidth = static_cast<UINT>(ClientRect(h).right);
  mis.itemHeight = static_cast<UINT>(s->item_height);
  if (Valid(s, index)) mis.itemData = s->items[static_cast<size_t>(index)].data;
  if (HWND parent = GetParent(h))
    SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  // The parent runs its own code in SendMessageW and may destroy the list, so the state is fetched
  // again. Callers hold a stale pointer after this call and must do the same.
  if (!(s = StateOf<ListState>(h))) return;
  // Heights of zero or less become 1, which keeps later divisions and row walks meaningful.
  const int height = static_cast<int>(mis.itemHeight) > 0 ? static_cast<int>(mis.itemHeight) : 1;
  if (Valid(s, index) && Variable(h)) s->items[static_cast<size_t>(index)].height = height;
  else s->item_height = height;
}

int Insert(HWND h, ListState* s, int index, LPARAM value) {
  Item item;
  if (HasStrings(h)) {
    item.text = value ? reinterpret_cast<LPCWSTR>(value) : u"";
  } else {
    item.data = static_cast<ULONG_PTR>(value);
  }
  // Out of range, including the -1 that LB_ADDSTRING passes, means append.
  if (index < 0 || index > Count(s)) index = Count(s);
  if ((Style(h) & LBS_SORT) && HasStrings(h)) {
    CString key(item.text.c_str());
    index = 0;
    // Sorted lists ignore the requested index. The scan passes items that compare equal, ignoring
    // case, so a duplicate lands after the ones already there: adding "B" to "a", "b", "c" gives
    // index 2.
    while (index < Count(s) && key.CompareNoCase(s->items[static_cast<size_t>(index)].text.c_str()) >= 0)
      ++index;
  }
  item.height = s->item_height;
  s->items.insert(s->items.begin() + index, std::move(item));
  // Keeps cur on the same item when the new one goes in at or before it. With no selection cur is
  // -1, which is below any index, so it stays -1.
  if (s->cur >= index) ++s->cur;
  if (Variable(h)) {
    // The item must already be in the list here, because Measure reads its data and stores the
    // height by index.
    Measure(h, s, index);
    if (!(s = StateOf<ListState>(h))) return LB_ERR;
  }
  UpdateScrollBar(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return index;
}

// Path for choices made by mouse or keyboard. A multiple-selection list toggles the item on each
// call, while a single-selection list counts as changed only if cur moves.
void Select(HWND h, ListState* s, int i, bool notify) {
  if (!Valid(s, i) || (Style(h) & LBS_NOSEL)) return;
  bool changed = false;
  if (MultiSel(h)) {
    s->items[static_cast<size_t>(i)].selected = !s->items[static_cast<size_t>(i)].selected;
    changed = true;
  } else if (s->cur != i) {
    changed = true;
  }
  s->cur = i;
  EnsureVisible(h, s, i);
  InvalidateRect(h, nullptr, TRUE);
  // The notification comes last because the parent may destroy the list while handling it; s is
  // not touched afterwards, and callers that go on must fetch the state again.
  if (changed && notify && (Style(h) & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
}

int Find(HWND h, const ListState* s, int start, LPCWSTR text, bool exact) {
  if (!text || Count(s) == 0) return LB_ERR;
  const CString key(text);
  const int n = Count(s);
  for (int k = 1; k <= n; ++k) {
    // The search begins after start, wraps, and tries start itself last. With 4 items and start 2
    // the order is 3, 0, 1, 2; a negative start begins at item 0.
    const int i = ((start < 0 ? -1 : start) + k) % n;
    const Item& item = s->items[static_cast<size_t>(i)];
    if (!HasStrings(h)) {
      // Without strings the "text" argument is really an item data value and is compared as a
      // number, never dereferenced.
      if (item.data == reinterpret_cast<ULONG_PTR>(text)) return i;
      continue;
    }
    CString candidate(item.text.c_str());
    // The prefix search cuts each candidate to the key's length before comparing; both forms
    // ignore case.
    if (exact ? candidate.CompareNoCase(text) == 0
              : candidate.Left(key.GetLength()).CompareNoCase(text) == 0)
      return i;
  }
  return LB_ERR;
}

void Paint(HWND h, ListState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT client = ClientRect(h);
  HBRUSH brush = ParentColors(h, dc, WM_CTLCOLORLISTBOX);
  HGDIOBJ old_font = SelectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // Read after ParentColors has run on the DC, and put back for unselected rows, since a selected
  // row changes the text colour.
  const COLORREF text_colour = GetTextColor(dc);
  // WM_ERASEBKGND paints nothing, so the background is filled here. Owner-draw lists leave it to
  // the parent's WM_DRAWITEM handler.
  if (!OwnerDraw(h)) FillRect(dc, &client, brush);
  const bool focused = GetFocus() == h;
  for (int i = s->top; i < Count(s); ++i) {
    RECT r = ItemRect(h, s, i);
    // Compares the row's top, not its bottom, so a partly visible last row is still drawn.
    if (r.top >= client.bottom) break;
    const Item& item = s->items[static_cast<size_t>(i)];
    const bool selected = MultiSel(h) ? item.selected : i == s->cur;
    if (OwnerDraw(h)) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      if (selected) dis.itemState |= ODS_SELECTED;
      if (focused && i == s->cur) dis.itemState |= ODS_FOCUS;
      if (!IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
      dis.hwndItem = h;
      dis.hDC = dc;
      dis.rcItem = r;
      dis.itemData = item.data;
      if (HWND parent = GetParent(h))
        SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      // Leaves only the loop if the parent destroyed the list, so the font is still restored and
      // EndPaint still matches BeginPaint.
      if (!(s = StateOf<ListState>(h))) break;
      continue;
    }
    if (selected) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, text_colour);
    }
    RECT tr{r.left + 2, r.top, r.right, r.bottom};
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &tr,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, old_font);
  EndPaint(h, &ps);
}

// The message carries no buffer size: the caller must provide room for the text plus a terminator,
// or for one ULONG_PTR in a list without strings. The returned length leaves out the terminator,
// as LB_GETTEXTLEN does.
LRESULT CopyText(const Item& item, bool strings, LPARAM buffer) {
  if (!buffer) return LB_ERR;
  if (!strings) {
    *reinterpret_cast<ULONG_PTR*>(buffer) = item.data;
    return sizeof(ULONG_PTR);
  }
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  std::copy(item.text.begin(), item.text.end(), out);
  out[item.text.size()] = 0;
  return static_cast<LRESULT>(item.text.size());
}

// Has to run while the item is still in the list, since it reads its data. The parent gets control
// here, so callers fetch the state again and recheck the index.
void DeleteItemNotify(HWND h, const ListState* s, int i) {
  if (!OwnerDraw(h)) return;
  DELETEITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  dis.itemID = static_cast<UINT>(i);
  dis.hwndItem = h;
  dis.itemData = s->items[static_cast<size_t>(i)].data;
  if (HWND parent = GetParent(h))
    SendMessageW(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // State exists from WM_NCCREATE to WM_NCDESTROY. Messages outside that span find none and go to
  // DefWindowProcW.
  if (msg == WM_NCCREATE) CreateState<ListState>(h);
  ListState* s = StateOf<ListState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  // Many LB_ messages carry an item index in wParam; the signed cast keeps -1 as -1.
  const int index = static_cast<int>(static_cast<intptr_t>(wp));
  switch (msg) {
    case WM_CREATE:
      // Fixed owner-draw lists are measured once, here. Variable ones are measured item by item in
      // Insert.
      if (OwnerDraw(h) && !Variable(h)) Measure(h, s, -1);
      return 0;
    case WM_NCDESTROY:
      DeleteState<ListState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_DESTROY:
      // The parent can release its per-item data now; the state itself lives on until
      // WM_NCDESTROY.
      for (int i = 0; i < Count(s); ++i) {
        DeleteItemNotify(h, s, i);
        if (!(s = StateOf<ListState>(h))) return 0;
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
      // A taller window lowers the largest top index, so the current one is clamped again. With 20
      // rows of 16 pixels, growing from 100 to 200 pixels moves the limit from 14 to 8. The scroll
      // bar is updated separately because its page size changes even if the top does not.
      SetTop(h, s, s->top);
      UpdateScrollBar(h, s);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      // SetFocus sends WM_SETFOCUS at once, which can notify the parent, so the state may be gone.
      if (!(s = StateOf<ListState>(h))) return 0;
      const int i = ItemAt(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      if (i >= 0) Select(h, s, i, true);
      // Only single-selection lists follow a drag; in a multiple-selection list each mouse move
      // would toggle the item again.
      if ((s = StateOf<ListState>(h)) && !MultiSel(h)) {
        s->tracking = true;
        SetCapture(h);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking && GetCapture() == h) {
        const int i = ItemAt(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        // Moves within the same row notify nobody, because Select sees that cur is unchanged.
        if (i >= 0) Select(h, s, i, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        s->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((Style(h) & LBS_NOTIFY) && ItemAt(h, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) >= 0)
        NotifyParent(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      int next = s->cur;
      const int page = VisibleCount(h, s);
      switch (wp) {
        case VK_UP: next = s->cur - 1; break;
        case VK_DOWN: next = s->cur + 1; break;
        case VK_PRIOR: next = s->cur - page; break;
        case VK_NEXT: next = s->cur + page; break;
        case VK_HOME: next = 0; break;
        case VK_END: next = Count(s) - 1; break;
        default: return DefWindowProcW(h, msg, wp, lp);
      }
      // Must come before the clamp, whose upper bound would be -1 for an empty list.
      if (Count(s) == 0) return 0;
      // Also handles a list with no selection: from cur -1, Down gives 0, and Up gives -2, which
      // is clamped to 0.
      next = std::clamp(next, 0, Count(s) - 1);
      if (MultiSel(h)) {
        // Keys move only the focus item here; going through Select would toggle each item passed.
        s->cur = next;
        EnsureVisible(h, s, next);
        InvalidateRect(h, nullptr, TRUE);
      } else {
        Select(h, s, next, true);
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      // Three items per notch. A wheel delta of -240 is two notches towards the user, so top grows
      // by 6.
      SetTop(h, s, s->top - notches * 3);
      return 0;
    }
    case WM_VSCROLL: {
      const int page = VisibleCount(h, s);
      switch (LOWORD(static_cast<DWORD_PTR>(wp))) {
        case SB_LINEUP: SetTop(h, s, s->top - 1); break;
        case SB_LINEDOWN: SetTop(h, s, s->top + 1); break;
        case SB_PAGEUP: SetTop(h, s, s->top - page); break;
        case SB_PAGEDOWN: SetTop(h, s, s->top + page); break;
        case SB_TOP: SetTop(h, s, 0); break;
        case SB_BOTTOM: SetTop(h, s, Count(s)); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTop(h, s, HIWORD(static_cast<DWORD_PTR>(wp))); break;
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      if (Style(h) & LBS_NOTIFY) NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(h, s);
      return 0;
    case LB_ADDSTRING:
      return Insert(h, s, -1, lp);
    case LB_INSERTSTRING:
      if (index < -1 || index > Count(s)) return LB_ERR;
      if ((Style(h) & LBS_SORT) && HasStrings(h)) {
        // LB_INSERTSTRING never sorts.
        const DWORD style = Style(h);
        // Insert reads the style itself, so the sort bit is taken off around the call to make it
        // honour the index.
        SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG>(style & ~LBS_SORT));
        const int r = Insert(h, s, index, lp);
        SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG>(style));
        return r;
      }
      return Insert(h, s, index, lp);
    case LB_DELETESTRING:
      if (!Valid(s, index)) return LB_ERR;
      DeleteItemNotify(h, s, index);
      // The parent may have destroyed the list or removed items during WM_DELETEITEM, so both are
      // checked before erasing.
      if (!(s = StateOf<ListState>(h)) || !Valid(s, index)) return LB_ERR;
      s->items.erase(s->items.begin() + index);
      // Deleting the current item leaves no selection; deleting an earlier one shifts cur down,
      // for example from 3 to 2 when item 1 goes.
      if (s->cur == index) s->cur = -1;
      else if (s->cur > index) --s->cur;
      // Fewer items may lower the largest top index. The scroll bar needs its own update since
      // SetTop returns early when the top is unchanged.
      SetTop(h, s, s->top);
      UpdateScrollBar(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return Count(s);
    case LB_RESETCONTENT:
      for (int i = 0; i < Count(s); ++i) {
        DeleteItemNotify(h, s, i);
        if (!(s = StateOf<ListState>(h))) return 0;
      }
      s->items.clear();
      s->cur = -1;
      s->top = 0;
      UpdateScrollBar(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT:
      return Count(s);
    case LB_GETTEXT:
      return Valid(s, index) ? CopyText(s->items[static_cast<size_t>(index)], HasStrings(h), lp) : LB_ERR;
    case LB_GETTEXTLEN:
      if (!Valid(s, index)) return LB_ERR;
      return HasStrings(h) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size())
                           : static_cast<LRESULT>(sizeof(ULONG_PTR));
    case LB_SETITEMDATA:
      if (!Valid(s, index)) return LB_ERR;
      s->items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lp);
      return TRUE;
    case LB_GETITEMDATA:
      return Valid(s, index) ? static_cast<LRESULT>(s->items[static_cast<size_t>(index)].data) : LB_ERR;
    case LB_SETCURSEL:
      if (MultiSel(h)) return LB_ERR;
      // An index such as -1 clears the selection, and LB_ERR is returned even though the clearing
      // worked.
      if (!Valid(s, index)) {
        s->cur = -1;
        InvalidateRect(h, nullptr, TRUE);
        return LB_ERR;
      }
      s->cur = index;
      EnsureVisible(h, s, index);
      InvalidateRect(h, nullptr, TRUE);
      return index;
    case LB_GETCURSEL:
      return s->cur;
    case LB_SETSEL: {
      if (!MultiSel(h)) return LB_ERR;
      // This message has the on/off flag in wParam and the index in lParam, where -1 means all
      // items. The focus item does not move.
      const int i = static_cast<int>(lp);
      if (i == -1) {
        for (Item& item : s->items) item.selected = wp != 0;
      } else if (Valid(s, i)) {
        s->items[static_cast<size_t>(i)].selected = wp != 0;
      } else {
        return LB_ERR;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL:
      if (!Valid(s, index)) return LB_ERR;
      return MultiSel(h) ? (s->items[static_cast<size_t>(index)].selected ? 1 : 0) : (index == s->cur ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!MultiSel(h)) return LB_ERR;
      return std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
      if (!MultiSel(h)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int n = 0;
      // wParam is the capacity of the caller's array in ints. Indexes come out in ascending order,
      // and a null array yields 0.
      for (int i = 0; i < Count(s) && n < index && out; ++i)
        if (s->items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_SETTOPINDEX:
      if (!Valid(s, index) && !(index == 0 && Count(s) == 0)) return LB_ERR;
      // The top may settle lower than asked, since SetTop never scrolls past the last full page.
      SetTop(h, s, index);
      return LB_OKAY;
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETCARETINDEX:
      if (!Valid(s, index)) return LB_ERR;
      s->cur = index;
      EnsureVisible(h, s, index);
      return LB_OKAY;
    case LB_GETCARETINDEX:
      // With no current item the caret is reported as 0, unlike LB_GETCURSEL, which returns -1.
      return s->cur < 0 ? 0 : s->cur;
    case LB_SETITEMHEIGHT: {
      const int height = LOWORD(static_cast<DWORD_PTR>(lp));
      if (height <= 0 || height > 255) return LB_ERR;
      // Only variable lists look at the index; in others one height applies to all rows.
      if (Variable(h)) {
        if (!Valid(s, index)) return LB_ERR;
        s->items[static_cast<size_t>(index)].height = height;
      } else {
        s->item_height = height;
      }
      UpdateScrollBar(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      if (Variable(h) && !Valid(s, index)) return LB_ERR;
      return HeightOf(h, s, index);
    case LB_GETITEMRECT: {
      if (!Valid(s, index) && !(index == 0 && Count(s) == 0)) return LB_ERR;
      if (auto* out = reinterpret_cast<RECT*>(lp)) *out = ItemRect(h, s, index);
      return LB_OKAY;
    }
    case LB_ITEMFROMPOINT: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      int i = ItemAt(h, s, x, y);
      const bool outside = i < 0;
      if (i < 0) i = Count(s) > 0 ? (y < 0 ? s->top : Count(s) - 1) : 0;
      // The low word is the item and the high word is 1 when no item lies under the point. Below
      // the last of 3 items the answer is item 2 with the high word set.
      return MAKELONG(i, outside ? 1 : 0);
    }
    case LB_FINDSTRING:
      return Find(h, s, index, reinterpret_cast<LPCWSTR>(lp), false);
    case LB_FINDSTRINGEXACT:
      return Find(h, s, index, reinterpret_cast<LPCWSTR>(lp), true);
    case LB_SELECTSTRING: {
      const int i = Find(h, s, index, reinterpret_cast<LPCWSTR>(lp), false);
      // Sets cur directly instead of calling Select, so a successful search does not send
      // LBN_SELCHANGE.
      if (i == LB_ERR || MultiSel(h)) return LB_ERR;
      s->cur = i;
      EnsureVisible(h, s, i);
      InvalidateRect(h, nullptr, TRUE);
      return i;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {
void RegisterListBoxClass() {
  // Without CS_DBLCLKS the window would never get WM_LBUTTONDBLCLK, and LBN_DBLCLK would not be
  // sent.
  RegisterControlClass(WC_LISTBOXW, ListBoxProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
}
}  // namespace platform::ctl
