// The "ComboBox" window procedure, its model and its drop-down list window "ComboLBox".
//
// A drop-down box (CBS_DROPDOWN, CBS_DROPDOWNLIST) is only as tall as its selection field; the
// height its owner gives it, at creation or in a later move, is the field and the dropped list
// together. Dialogs lay such boxes out with the list's room in the height, and a window that
// took that height would cover whatever lies below the field.
//
// The dropped list shows every item up to the minimum visible count (CB_SETMINVISIBLE, 30 unless
// set), or more where the owner left room for more, within the screen's work area; a list with
// more items than rows has a scroll bar on its right that the mouse works (arrows, track and a
// dragged thumb), so every item can be reached without the keyboard or a wheel.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ctl/CComboBox.h"
#include "platform/ctl/complex_util.h"

namespace platform::ctl {
using namespace complex;
namespace {

constexpr int kDefaultMinVisible = 30;
constexpr int kFieldEdges = 6;  // the field's frame and padding around its text

struct Combo {
  HWND hwnd = nullptr;
  HWND list = nullptr;  // the drop-down window while dropped
  // In a window one types in (WS_EX_KEEPTYPING), the control a click on a drop-down list took
  // the keyboard from: it gets it back when the list closes.
  HWND typing_in = nullptr;
  struct Item {
    CString text;
    DWORD_PTR data = 0;
  };
  std::vector<Item> items;
  int cur = -1;
  int hot = -1;  // item under the mouse in the dropped list
  int top = 0;   // first item shown in the list
  int item_height = 0;
  bool item_height_given = false;  // CB_SETITEMHEIGHT named it: a new font keeps it
  int field_height = 0;            // the selection field's text height; 0: the item height
  int asked_height = 0;            // the height the owner gave: the field and the dropped list
  bool fresh_text = false;         // the field shows a chosen item: typing replaces it
  int min_visible = kDefaultMinVisible;
  int limit = 0;
  int dropped_width = 0;  // the least width of the drop-down list (CB_SETDROPPEDWIDTH)
  int rows = 0;           // rows of the open list, fixed when it drops
  bool dragging = false;  // the open list's thumb is being dragged
  int drag_offset = 0;    // where in the thumb it was taken

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }
  bool OwnerDraw() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  int ItemHeight() {
    if (item_height <= 0) item_height = MeasureText(ControlFont(hwnd), CString(u"Ag")).cy + 2;
    return item_height;
  }
  bool DropsDown() const {
    const DWORD kind = Style() & 3;
    return kind == CBS_DROPDOWN || kind == CBS_DROPDOWNLIST;
  }
  int FieldHeight() { return (field_height > 0 ? field_height : ItemHeight()) + kFieldEdges; }
  int Count() const { return static_cast<int>(items.size()); }
  // Rows the dropped list asks for: the minimum visible count, or as many as the owner's height
  // leaves room for below the field when that is more; never more than there are items. A
  // height laid out for a few rows must not hide the rest of a longer list.
  int WantedRows() {
    const int room = asked_height - FieldHeight() - 2;
    const int owner_rows = room >= ItemHeight() ? room / ItemHeight() : 0;
    return std::max(1, std::min(Count(), std::max(owner_rows, min_visible)));
  }
  // Rows of the open list (as it dropped), else of a list that would drop now.
  int ShownRows() { return list && rows > 0 ? rows : WantedRows(); }
  int MostTop() { return std::max(0, Count() - ShownRows()); }
  bool HasBar() { return ShownRows() < Count(); }
  void SetTop(int first) {
    first = Clamp(first, 0, MostTop());
    if (first == top) return;
    top = first;
    if (list) InvalidateRect(list, nullptr, TRUE);
  }
  // Scrolls the open list so that item `i` is one of its rows.
  void ShowItem(int i) {
    if (!Valid(i)) return;
    if (i < top) SetTop(i);
    else if (i >= top + ShownRows()) SetTop(i - ShownRows() + 1);
  }
  // Brings the window to the field's height, keeping the height the owner asked for.
  void FitFace() {
    if (!DropsDown()) return;
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, FieldHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
  }
  void Measure() {
    if (!OwnerDraw()) return;
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    mis.itemID = 0;
    mis.itemHeight = static_cast<UINT>(ItemHeight());
    if (HWND parent = GetParent(hwnd))
      SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) item_height = static_cast<int>(mis.itemHeight);
  }

  void SyncText() {
    const CString text = Valid(cur) ? items[static_cast<size_t>(cur)].text : CString();
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.GetString()));
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  void Select(int i, bool notify) {
    if (!Valid(i)) i = -1;
    const bool changed = i != cur;
    cur = i;
    SyncText();
    fresh_text = true;
    if (notify && changed) CommandParent(hwnd, CBN_SELCHANGE);
  }
  int Find(int start_after, LPCWSTR text, bool exact) const {
    if (!text) return static_cast<int>(CB_ERR);
    const int n = static_cast<int>(items.size());
    const CString wanted(text);
    for (int k = 1; k <= n; ++k) {
      const int i = (start_after + k + n) % n;
      const CString& t = items[static_cast<size_t>(i)].text;
      if (exact ? t.CompareNoCase(wanted) == 0
                : t.Left(wanted.GetLength()).CompareNoCase(wanted) == 0)
        return i;
    }
    return static_cast<int>(CB_ERR);
  }
  int Insert(int index, LPCWSTR text) {
    if (!text) text = u"";
    if (index < 0 || index > static_cast<int>(items.size())) index = static_cast<int>(items.size());
    if (Style() & CBS_SORT) {
      index = static_cast<int>(std::find_if(items.begin(), items.end(), [&](const Item& it) {
                                 return it.text.CompareNoCase(text) > 0;
                               }) - items.begin());
    }
    items.insert(items.begin() + index, Item{CString(text), 0});
    if (cur >= index) ++cur;
    if (list) InvalidateRect(list, nullptr, TRUE);
    return index;
  }
  void DeleteAt(int i) {
    if (OwnerDraw()) {
      DELETEITEMSTRUCT dis{};
      dis.CtlType = ODT_COMBOBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
      dis.itemID = static_cast<UINT>(i);
      dis.hwndItem = hwnd;
      dis.itemData = items[static_cast<size_t>(i)].data;
      if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    }
    items.erase(items.begin() + i);
    if (cur == i) {
      cur = -1;
      SyncText();
    } else if (cur > i) {
      --cur;
    }
  }

  // Where the list drops: below the field, or above it when the work area has more room there;
  // with `fit_rows`, the rows are cut to what that side holds.
  RECT DropRect(int* fit_rows = nullptr) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    const LONG right = std::max<LONG>(rc.right, rc.left + dropped_width);
    int shown = ShownRows();
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int below = static_cast<int>(area.bottom - rc.bottom) - 2;
    const int above = static_cast<int>(rc.top - area.top) - 2;
    const int h = ItemHeight();
    bool up = false;
    if (below < shown * h && area.bottom > area.top) {
      up = above > below;
      const int fits = std::max(up ? above : below, h) / h;
      shown = std::max(1, std::min(shown, fits));
    }
    if (fit_rows) *fit_rows = shown;
    const LONG height = shown * h + 2;
    return up ? RECT{rc.left, rc.top - height, right, rc.top}
              : RECT{rc.left, rc.bottom, right, rc.bottom + height};
  }
  void Drop();
  void Close(bool select_hot);
};

Combo* ComboOf(HWND hwnd) { return static_cast<Combo*>(ControlState(hwnd)); }

// ---- the drop-down list ---------------------------------------------------------------------

// The open list's scroll bar, in its client coordinates: the bar, its two arrows and the thumb.
struct ListBar {
  RECT bar{}, up{}, down{}, thumb{};
  int track_top = 0, track_length = 0, thumb_length = 0;
};

// The bar of an open list that has one; false when every item has its row.
bool ListBarOf(Combo* c, ListBar* out) {
  if (!c->list || !c->HasBar()) return false;
  RECT rc{};
  GetClientRect(c->list, &rc);
  const int width = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), (rc.right - 2) / 2);
  ListBar b;
  b.bar = RECT{rc.right - 1 - width, 1, rc.right - 1, rc.bottom - 1};
  const int length = static_cast<int>(b.bar.bottom - b.bar.top);
  const int arrow = std::min(width, length / 3);
  b.up = RECT{b.bar.left, b.bar.top, b.bar.right, b.bar.top + arrow};
  b.down = RECT{b.bar.left, b.bar.bottom - arrow, b.bar.right, b.bar.bottom};
  b.track_top = static_cast<int>(b.up.bottom);
  b.track_length = std::max(0, length - 2 * arrow);
  const int count = c->Count(), rows = c->ShownRows();
  b.thumb_length = std::min(b.track_length, std::max(8, b.track_length * rows / std::max(1, count)));
  const int most = c->MostTop();
  const int at = b.track_top + (most > 0 ? (b.track_length - b.thumb_length) * c->top / most : 0);
  b.thumb = RECT{b.bar.left, at, b.bar.right, at + b.thumb_length};
  *out = b;
  return true;
}

// The first row that puts the thumb's top at `y` (a thumb dragged there).
int TopForThumbAt(Combo* c, const ListBar& b, int y) {
  const int span = b.track_length - b.thumb_length;
  if (span <= 0) return 0;
  const int most = c->MostTop();
  return Clamp(((y - b.track_top) * most + span / 2) / span, 0, most);
}

void PaintBar(Combo* c, HDC dc) {
  ListBar b;
  if (!ListBarOf(c, &b)) return;
  HBRUSH track = CreateSolidBrush(RGB(240, 240, 240));
  FillRect(dc, &b.bar, track);
  DeleteObject(track);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &b.up, face);
  FillRect(dc, &b.down, face);
  HBRUSH thumb = CreateSolidBrush(RGB(190, 190, 190));
  FillRect(dc, &b.thumb, thumb);
  DeleteObject(thumb);
  DeleteObject(face);
  HBRUSH arrows = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old_brush = SelectObject(dc, arrows);
  for (const bool upward : {true, false}) {
    const RECT& r = upward ? b.up : b.down;
    const int cx = static_cast<int>(r.left + r.right) / 2, cy = static_cast<int>(r.top + r.bottom) / 2;
    const int d = upward ? -1 : 1;
    POINT tri[3] = {{cx - 4, cy - 2 * d}, {cx + 4, cy - 2 * d}, {cx, cy + 2 * d}};
    Polygon(dc, tri, 3);
  }
  SelectObject(dc, old_brush);
  DeleteObject(arrows);
}

void PaintList(Combo* c, HDC dc) {
  RECT rc{};
  GetClientRect(c->list, &rc);
  HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  HGDIOBJ old_font = SelectObject(dc, ControlFont(c->hwnd));
  const int h = c->ItemHeight();
  ListBar bar;
  const LONG right = ListBarOf(c, &bar) ? bar.bar.left : rc.right - 1;
  for (int i = c->top; i < static_cast<int>(c->items.size()); ++i) {
    RECT item{1, 1 + (i - c->top) * h, right, 1 + (i - c->top + 1) * h};
    if (item.top >= rc.bottom - 1) break;
    const bool sel = i == c->hot;
    if (c->OwnerDraw()) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_COMBOBOX;
      dis.CtlID = static_cast<UINT>(GetDlgCtrlID(c->hwnd));
      dis.itemID = static_cast<UINT>(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = sel ? ODS_SELECTED : 0;
      dis.hwndItem = c->hwnd;
      dis.hDC = dc;
      dis.rcItem = item;
      dis.itemData = c->items[static_cast<size_t>(i)].data;
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      const int saved = SaveDC(dc);
      if (HWND parent = GetParent(c->hwnd))
        SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      RestoreDC(dc, saved);
      continue;
    }
    if (sel) {
      HBRUSH hl = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
      FillRect(dc, &item, hl);
      DeleteObject(hl);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT t{item.left + 2, item.top, item.right, item.bottom};
    const CString& text = c->items[static_cast<size_t>(i)].text;
    DrawTextW(dc, text.GetString(), text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  PaintBar(c, dc);
  HBRUSH frame = CreateSolidBrush(RGB(100, 100, 100));
  FrameRect(dc, &rc, frame);
  DeleteObject(frame);
  SelectObject(dc, old_font);
}

int ListItemAt(Combo* c, POINT pt) {
  RECT rc{};
  GetClientRect(c->list, &rc);
  ListBar bar;
  const LONG right = ListBarOf(c, &bar) ? bar.bar.left : rc.right;
  if (pt.x < 0 || pt.y < 1 || pt.x >= right || pt.y >= rc.bottom - 1) return -1;
  const int i = c->top + (pt.y - 1) / c->ItemHeight();
  return c->Valid(i) && i < c->top + c->ShownRows() ? i : -1;
}

// A press on the open list's scroll bar: the arrows step a row, the track a page, and the thumb
// is taken for dragging. False when the press is not on the bar.
bool PressOnBar(Combo* c, POINT pt) {
  ListBar b;
  if (!ListBarOf(c, &b) || !PtInRect(&b.bar, pt)) return false;
  const int page = std::max(1, c->ShownRows() - 1);
  if (PtInRect(&b.up, pt)) {
    c->SetTop(c->top - 1);
  } else if (PtInRect(&b.down, pt)) {
    c->SetTop(c->top + 1);
  } else if (pt.y < b.thumb.top) {
    c->SetTop(c->top - page);
  } else if (pt.y >= b.thumb.bottom) {
    c->SetTop(c->top + page);
  } else {
    c->dragging = true;
    c->drag_offset = static_cast<int>(pt.y - b.thumb.top);
  }
  return true;
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* combo_hwnd = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, 0));
  Combo* c = combo_hwnd && IsWindow(combo_hwnd) ? ComboOf(combo_hwnd) : nullptr;
  if (!c || c->list != hwnd) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
      if (c->dragging) {
        ListBar b;
        if (ListBarOf(c, &b)) c->SetTop(TopForThumbAt(c, b, GET_Y_LPARAM(lparam) - c->drag_offset));
        return 0;
      }
      const int i = ListItemAt(c, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      if (i >= 0 && i != c->hot) {
        c->hot = i;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // The bar scrolls and keeps the list open; a press anywhere else chooses or closes.
      if (PressOnBar(c, pt)) return 0;
      const int i = ListItemAt(c, pt);
      if (i >= 0) c->hot = i;
      c->Close(i >= 0);
      return 0;
    }
    case WM_LBUTTONUP:
      c->dragging = false;
      return 0;
    case WM_MOUSEWHEEL:
      c->SetTop(c->top - GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != hwnd && c->list == hwnd) c->Close(false);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      PaintList(c, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void Combo::Drop() {
  if (list) return;
  CommandParent(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd) || list) return;
  RegisterComplexClass(WC_COMBOLBOXW, ListProc, CS_DBLCLKS);
  rows = 0;
  const RECT r = DropRect(&rows);
  dragging = false;
  hot = cur;
  top = Valid(cur) ? Clamp(cur, 0, std::max(0, Count() - rows)) : 0;
  HWND owner = GetAncestor(hwnd, GA_ROOT);
  // The list never takes the activation: the dialog or window of the box stays active, and
  // a desktop that hands the list its keyboard focus changes nothing in which window is active.
  list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WC_COMBOLBOXW,
                         nullptr, WS_POPUP,
                         r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                         nullptr, nullptr);
  if (!list) return;
  SetWindowLongPtrW(list, 0, reinterpret_cast<LONG_PTR>(hwnd));
  ShowWindow(list, SW_SHOWNOACTIVATE);
  SetCapture(list);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void Combo::Close(bool select_hot) {
  if (!list) return;
  HWND dropped = list;
  list = nullptr;
  rows = 0;
  dragging = false;
  if (GetCapture() == dropped) ReleaseCapture();
  DestroyWindow(dropped);
  const bool changed = select_hot && Valid(hot) && hot != cur;
  if (select_hot && Valid(hot)) {
    cur = hot;
    SyncText();
    fresh_text = true;
  }
  CommandParent(hwnd, select_hot ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(hwnd)) return;
  CommandParent(hwnd, CBN_CLOSEUP);
  if (!IsWindow(hwnd)) return;
  if (changed) CommandParent(hwnd, CBN_SELCHANGE);
  if (!IsWindow(hwnd)) return;
  InvalidateRect(hwnd, nullptr, TRUE);
  const HWND back = std::exchange(typing_in, nullptr);
  if (back && GetFocus() == hwnd && IsWindow(back) && IsWindowVisible(back) &&
      IsWindowEnabled(back))
    SetFocus(back);
}

// ---- the face -------------------------------------------------------------------------------

void PaintFace(Combo* c, HDC dc) {
  RECT rc{};
  GetClientRect(c->hwnd, &rc);
  const bool enabled = IsWindowEnabled(c->hwnd);
  HBRUSH bg = CreateSolidBrush(GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  HBRUSH frame = CreateSolidBrush(RGB(122, 122, 122));
  FrameRect(dc, &rc, frame);
  DeleteObject(frame);
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  RECT box{rc.right - arrow - 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &box, face);
  DeleteObject(face);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  POINT tri[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HBRUSH black = CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old_brush = SelectObject(dc, black);
  Polygon(dc, tri, 3);
  SelectObject(dc, old_brush);
  DeleteObject(black);
  CString text;
  const int len = GetWindowTextLengthW(c->hwnd);
  GetWindowTextW(c->hwnd, text.GetBuffer(len + 1), len + 1);
  text.ReleaseBuffer();
  HGDIOBJ old_font = SelectObject(dc, ControlFont(c->hwnd));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  RECT t{rc.left + 3, rc.top, box.left - 1, rc.bottom};
  DrawTextW(dc, text.GetString(), text.GetLength(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old_font);
}

int CopyText(const CString& text, LPWSTR out) {
  if (!out) return static_cast<int>(CB_ERR);
  std::copy_n(text.GetString(), text.GetLength() + 1, out);
  return text.GetLength();
}

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Combo* c = ComboOf(hwnd);
  if (message == WM_NCCREATE) {
    c = new Combo;
    c->hwnd = hwnd;
    SetControlState(hwnd, c);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!c) return DefWindowProcW(hwnd, message, wparam, lparam);
  const int i = static_cast<int>(static_cast<intptr_t>(wparam));
  switch (message) {
    case WM_NCDESTROY:
      SetControlState(hwnd, nullptr);
      delete c;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_CREATE:
      c->Measure();
      if (const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam)) c->asked_height = cs->cy;
      c->FitFace();
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
      if (pos && !(pos->flags & SWP_NOSIZE) && c->DropsDown()) {
        c->asked_height = pos->cy;
        pos->cy = c->FieldHeight();
      }
      return 0;
    }
    case WM_SETFONT: {
      const LRESULT r = DefWindowProcW(hwnd, message, wparam, lparam);
      if (!c->item_height_given) {
        c->item_height = 0;
        c->Measure();
      }
      c->FitFace();
      return r;
    }
    case WM_DESTROY:
      if (c->list) {
        HWND list = c->list;
        c->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case CB_ADDSTRING: return c->Insert(-1, reinterpret_cast<LPCWSTR>(lparam));
    case CB_INSERTSTRING: return c->Insert(i, reinterpret_cast<LPCWSTR>(lparam));
    case CB_DELETESTRING:
      if (!c->Valid(i)) return CB_ERR;
      c->DeleteAt(i);
      return static_cast<LRESULT>(c->items.size());
    case CB_RESETCONTENT:
      while (!c->items.empty()) c->DeleteAt(static_cast<int>(c->items.size()) - 1);
      c->cur = -1;
      c->SyncText();
      return TRUE;
    case CB_GETCOUNT: return static_cast<LRESULT>(c->items.size());
    case CB_GETCURSEL: return c->cur;
    case CB_SETCURSEL:
      c->Select(i, false);
      return c->Valid(i) ? i : CB_ERR;
    case CB_GETLBTEXT:
      return c->Valid(i) ? CopyText(c->items[static_cast<size_t>(i)].text,
                                    reinterpret_cast<LPWSTR>(lparam))
                         : CB_ERR;
    case CB_GETLBTEXTLEN: return c->Valid(i) ? c->items[static_cast<size_t>(i)].text.GetLength() : CB_ERR;
    case CB_SETITEMDATA:
      if (!c->Valid(i)) return CB_ERR;
      c->items[static_cast<size_t>(i)].data = static_cast<DWORD_PTR>(lparam);
      return TRUE;
    case CB_GETITEMDATA:
      return c->Valid(i) ? static_cast<LRESULT>(c->items[static_cast<size_t>(i)].data) : CB_ERR;
    case CB_FINDSTRING: return c->Find(i, reinterpret_cast<LPCWSTR>(lparam), false);
    case CB_FINDSTRINGEXACT: return c->Find(i, reinterpret_cast<LPCWSTR>(lparam), true);
    case CB_SELECTSTRING: {
      const int found = c->Find(i, reinterpret_cast<LPCWSTR>(lparam), false);
      if (found >= 0) c->Select(found, false);
      return found;
    }
    case CB_SHOWDROPDOWN:
      if (wparam) c->Drop();
      else c->Close(false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return c->list != nullptr;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (!r) return FALSE;
      RECT face{};
      GetWindowRect(hwnd, &face);
      const RECT drop = c->DropRect();
      *r = RECT{face.left, face.top, face.right, drop.bottom};
      return TRUE;
    }
    case CB_SETMINVISIBLE:
      if (i < 1) return FALSE;
      c->min_visible = i;
      return TRUE;
    case CB_GETMINVISIBLE: return c->min_visible;
    case CB_SETITEMHEIGHT: {
      // Index -1 is the selection field; any other index the list's items.
      const int h = static_cast<int>(lparam);
      if (h < 1 || h > 255) return CB_ERR;
      if (i == -1) {
        c->field_height = h;
      } else {
        c->item_height = h;
        c->item_height_given = true;
      }
      c->FitFace();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case CB_GETITEMHEIGHT:
      return i == -1 ? c->FieldHeight() - kFieldEdges : c->ItemHeight();
    case CB_LIMITTEXT:
      c->limit = static_cast<int>(wparam);
      return TRUE;
    case CB_SETDROPPEDWIDTH:
      if (static_cast<int>(wparam) < 0) return CB_ERR;
      c->dropped_width = static_cast<int>(wparam);
      return c->dropped_width;
    case CB_GETDROPPEDWIDTH: {
      RECT face{};
      GetWindowRect(hwnd, &face);
      return std::max<LRESULT>(face.right - face.left, c->dropped_width);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A list picked from by the mouse in a window one types in gives the keyboard back to the
      // input it was in once it closes; while open, it has the keyboard for its arrows.
      if ((c->Style() & 3) == CBS_DROPDOWNLIST && !c->list && !ClickTakesFocus(hwnd)) {
        const HWND focus = GetFocus();
        c->typing_in = focus != hwnd && IsTextInput(focus) ? focus : nullptr;
      }
      SetFocus(hwnd);
      // In a box with an edit field only the arrow drops the list: a click on the text is for
      // typing.
      RECT rc{};
      GetClientRect(hwnd, &rc);
      const int arrow = std::max<int>(GetSystemMetrics(SM_CXVSCROLL), rc.bottom - rc.top);
      const bool on_text = (c->Style() & 3) == CBS_DROPDOWN && GET_X_LPARAM(lparam) < rc.right - arrow;
      if (c->list) c->Close(false);
      else if (!on_text) c->Drop();
      return 0;
    }
    case WM_KEYDOWN: {
      // F4, and Alt with Down or Up, open the list, and in an open list choose the highlighted
      // item as they close it; Enter chooses too, Escape closes without a choice.
      const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
      if (wparam == VK_F4 || (alt && (wparam == VK_DOWN || wparam == VK_UP))) {
        if (c->list) c->Close(true);
        else c->Drop();
      } else if (wparam == VK_RETURN && c->list) {
        c->Close(true);
      } else if (wparam == VK_ESCAPE && c->list) {
        c->Close(false);
      } else if (wparam == VK_DOWN || wparam == VK_UP) {
        const int step = wparam == VK_DOWN ? 1 : -1;
        if (c->list) {
          c->hot = Clamp(c->hot + step, 0, static_cast<int>(c->items.size()) - 1);
          c->ShowItem(c->hot);
          InvalidateRect(c->list, nullptr, TRUE);
        } else if (!c->items.empty()) {
          c->Select(Clamp(c->cur + step, 0, static_cast<int>(c->items.size()) - 1), true);
        }
      }
      return 0;
    }
    case WM_CHAR: {
      // The edit part of a CBS_DROPDOWN box: typing edits the text and drops the selection. A
      // chosen item's text stands selected in the field, so the first key typed replaces it.
      if ((c->Style() & 3) != CBS_DROPDOWN) return 0;
      const int len = GetWindowTextLengthW(hwnd);
      CString text;
      GetWindowTextW(hwnd, text.GetBuffer(len + 1), len + 1);
      text.ReleaseBuffer();
      if (c->fresh_text && (wparam == VK_BACK || wparam >= 0x20)) text.Empty();
      c->fresh_text = false;
      if (wparam == VK_BACK) {
        if (text.IsEmpty()) return 0;
        text.Truncate(text.GetLength() - 1);
      } else if (wparam >= 0x20) {
        if (c->limit > 0 && text.GetLength() >= c->limit) return 0;
        text.AppendChar(static_cast<WCHAR>(wparam));
      } else {
        return 0;
      }
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.GetString()));
      c->cur = -1;
      // What was typed stands: an open list no longer offers an item for Enter to choose.
      if (c->list) {
        c->hot = -1;
        InvalidateRect(c->list, nullptr, TRUE);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      CommandParent(hwnd, CBN_EDITCHANGE);
      return 0;
    }
    case WM_GETDLGCODE: {
      // While the list is down, Enter and Escape close it instead of ending the dialog.
      const auto* msg = reinterpret_cast<const MSG*>(lparam);
      const bool closing_key = msg && msg->message == WM_KEYDOWN &&
                               (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->list && closing_key ? DLGC_WANTALLKEYS : 0);
    }
    case WM_MOUSEWHEEL:
      // The wheel turns the open list under the mouse capture, wherever the focus is.
      if (c->list) return SendMessageW(c->list, message, wparam, lparam);
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_SETFOCUS:
      CommandParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (c->list) c->Close(false);
      CommandParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (!wparam && c->list) c->Close(false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      PaintFace(c, dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterComboBoxClass() {
  return RegisterComplexClass(WC_COMBOBOXW, ComboProc, CS_DBLCLKS) &&
         RegisterComplexClass(WC_COMBOLBOXW, ListProc, CS_DBLCLKS);
}

HWND ComboDropList(HWND combo) {
  Combo* c = IsWindow(combo) ? ComboOf(combo) : nullptr;
  return c ? c->list : nullptr;
}

}  // namespace platform::ctl
