// The "SysHeader32" window procedure and its model.
#include <algorithm>
#include <vector>

#include "platform/ctl/CHeaderCtrl.h"
#include "platform/ctl/complex_util.h"

namespace platform::ctl {
using namespace complex;
namespace {

// Reach in pixels on both sides of a divider: one at x = 100 can be grabbed from 96 to 104.
constexpr int kDividerSlop = 4;

// State of one header window, created in WM_NCCREATE and deleted in WM_NCDESTROY. Only widths are
// stored; positions are summed from them when needed, so a width change moves the later columns
// without further bookkeeping.
struct Header {
  HWND hwnd = nullptr;
  struct Item {
    CString text;
    int width = 0;
    int fmt = HDF_LEFT;
    LPARAM param = 0;
  };
  std::vector<Item> items;
  // -1 when no drag is on. Items can be deleted during a drag, so the mouse handlers check it with
  // Valid before using it.
  int tracking = -1;  // item whose divider is dragged

  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }
  // With widths 50, 80 and 30, Left(2) is 130.
  int Left(int i) const {
    int x = 0;
    for (int k = 0; k < i; ++k) x += items[static_cast<size_t>(k)].width;
    return x;
  }
  // Does not check i; callers must pass a valid index.
  RECT ItemRect(int i) const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int left = Left(i);
    return RECT{left, 0, left + items[static_cast<size_t>(i)].width, rc.bottom};
  }
  // Looks at x only. The loop does not stop at a hit: a divider replaces an earlier result, and
  // the last divider within reach wins. With widths 50, 0 and 80, x = 50 hits dividers 0 and 1 and
  // answers 1, so a column shrunk to nothing can be dragged open again.
  void HitTest(HDHITTESTINFO* info) const {
    info->flags = HHT_NOWHERE;
    info->iItem = -1;
    int x = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      const int right = x + items[static_cast<size_t>(i)].width;
      if (std::abs(info->pt.x - right) <= kDividerSlop) {
        info->flags = HHT_ONDIVIDER;
        info->iItem = i;
        // A zero-width column after this divider still belongs to the nearer divider.
      } else if (info->flags == HHT_NOWHERE && info->pt.x >= x && info->pt.x < right) {
        info->flags = HHT_ONHEADER;
        info->iItem = i;
      }
      x = right;
    }
  }
  // Returns the parent's answer. For the changing, begin-track, track and divider double-click
  // codes the callers take a nonzero answer as a refusal.
  LRESULT Notify(UINT code, int item, HDITEMW* hd) {
    NMHEADERW nm{};
    nm.iItem = item;
    nm.pitem = hd;
    return NotifyParent(hwnd, code, &nm.hdr);
  }
  // Asks the parent first and changes nothing if it refuses. An unchanged width sends no
  // notifications. The width applied is the argument, even if the parent edits hd.
  void SetWidth(int i, int width) {
    if (items[static_cast<size_t>(i)].width == width) return;
    HDITEMW hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = width;
    if (Notify(HDN_ITEMCHANGINGW, i, &hd)) return;
    items[static_cast<size_t>(i)].width = width;
    Notify(HDN_ITEMCHANGEDW, i, &hd);
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  bool Get(int i, HDITEMW* out) const {
    if (!out || !Valid(i)) return false;
    const Item& it = items[static_cast<size_t>(i)];
    if (out->mask & HDI_WIDTH) out->cxy = it.width;
    if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
    if (out->mask & HDI_LPARAM) out->lParam = it.param;
    // Columns are not reordered here, so an item's order is its index.
    if (out->mask & HDI_ORDER) out->iOrder = i;
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
      // Leaves room for the terminator: with cchTextMax 4, "Name" comes back as "Nam".
      const int n = std::min(it.text.GetLength(), out->cchTextMax - 1);
      std::copy_n(it.text.GetString(), n, out->pszText);
      out->pszText[n] = 0;
    }
    return true;
  }
  // Writes the masked fields without telling the parent. That suits a new item; for an existing
  // one HDM_SETITEMW removes the width from the mask first, so that it goes through SetWidth.
  void Set(Item* it, const HDITEMW* in) {
    if (in->mask & HDI_WIDTH) it->width = std::max(0, in->cxy);
    if (in->mask & HDI_FORMAT) it->fmt = in->fmt;
    if (in->mask & HDI_LPARAM) it->param = in->lParam;
    if ((in->mask & HDI_TEXT) && in->pszText) it->text = in->pszText;
  }
  void Paint(HDC dc) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &rc, face);
    DeleteObject(face);
    HGDIOBJ old_font = SelectObject(dc, ControlFont(hwnd));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(160, 160, 160));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      RECT r = ItemRect(i);
      // The divider is drawn on the column's last pixel, inside its own rectangle.
      MoveToEx(dc, r.right - 1, r.top, nullptr);
      LineTo(dc, r.right - 1, r.bottom);
      // The 6-pixel margin on each side is the 12 added when a double click fits the column to its
      // text.
      RECT t{r.left + 6, r.top, r.right - 6, r.bottom};
      // The low two bits of fmt hold the alignment. Left needs no case, being the default of
      // DrawTextW.
      const int align = items[static_cast<size_t>(i)].fmt & 3;
      UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
      if (align == HDF_CENTER) fmt |= DT_CENTER;
      if (align == HDF_RIGHT) fmt |= DT_RIGHT;
      const CString& text = items[static_cast<size_t>(i)].text;
      DrawTextW(dc, text.GetString(), text.GetLength(), &t, fmt);
    }
    MoveToEx(dc, rc.left, rc.bottom - 1, nullptr);
    LineTo(dc, rc.right, rc.bottom - 1);
    // The old pen goes back before the delete, since a GDI object should not be deleted while
    // selected into a DC.
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    SelectObject(dc, old_font);
  }
};

Header* HeaderOf(HWND hwnd) { return static_cast<Header*>(ControlState(hwnd)); }

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Header* h = HeaderOf(hwnd);
  if (message == WM_NCCREATE) {
    h = new Header;
    h->hwnd = hwnd;
    SetControlState(hwnd, h);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // Windows can get messages before WM_NCCREATE and after the state is gone; those take the
  // default path.
  if (!h) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      // Cleared before the delete, so a message arriving during the rest of the teardown finds no
      // state instead of a freed one.
      SetControlState(hwnd, nullptr);
      delete h;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case HDM_GETITEMCOUNT: return static_cast<LRESULT>(h->items.size());
    case HDM_INSERTITEMW: {
      auto* in = reinterpret_cast<HDITEMW*>(lparam);
      if (!in) return -1;
      // Out-of-range positions are clamped: with three items, 99 appends at 3 and a negative index
      // inserts at 0.
      const int index = Clamp(static_cast<int>(wparam), 0, static_cast<int>(h->items.size()));
      Header::Item item;
      h->Set(&item, in);
      h->items.insert(h->items.begin() + index, item);
      InvalidateRect(hwnd, nullptr, TRUE);
      return index;
    }
    case HDM_DELETEITEM: {
      const int i = static_cast<int>(wparam);
      if (!h->Valid(i)) return FALSE;
      h->items.erase(h->items.begin() + i);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMW: return h->Get(static_cast<int>(wparam), reinterpret_cast<HDITEMW*>(lparam));
    case HDM_SETITEMW: {
      const int i = static_cast<int>(wparam);
      auto* in = reinterpret_cast<HDITEMW*>(lparam);
      if (!in || !h->Valid(i)) return FALSE;
      if (in->mask & HDI_WIDTH) h->SetWidth(i, std::max(0, in->cxy));
      // The width has been handled by SetWidth; leaving it in the mask would force through a width
      // the parent just refused. The other fields are applied even after such a refusal.
      HDITEMW rest = *in;
      rest.mask &= ~HDI_WIDTH;
      h->Set(&h->items[static_cast<size_t>(i)], &rest);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lparam);
      const int i = static_cast<int>(wparam);
      if (!r || !h->Valid(i)) return FALSE;
      *r = h->ItemRect(i);
      return TRUE;
    }
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(lparam);
      if (!info) return -1;
      h->HitTest(info);
      return info->iItem;
    }
    // Only computes the placement: the caller has to apply the WINDOWPOS. The rectangle's top
    // moves down to leave the area below the header, so a text height of 14 gives a header of 22
    // and adds 22 to top.
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lparam);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // The sample has a capital and a descender, so the height does not depend on the items'
      // texts.
      const int height = MeasureText(ControlFont(hwnd), CString(u"Ag")).cy + 8;
      RECT* rc = layout->prc;
      *layout->pwpos = WINDOWPOS{hwnd, nullptr, rc->left, rc->top, rc->right - rc->left, height,
                                 SWP_NOZORDER};
      rc->top += height;
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      HDHITTESTINFO info{};
      info.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      h->HitTest(&info);
      if (info.flags == HHT_ONDIVIDER) {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = h->items[static_cast<size_t>(info.iItem)].width;
        // The parent can refuse the drag, for instance to keep a column fixed. Otherwise capture
        // keeps the mouse moves coming when the pointer leaves the narrow header.
        if (!h->Notify(HDN_BEGINTRACKW, info.iItem, &hd)) {
          h->tracking = info.iItem;
          SetCapture(hwnd);
        }
      } else if (info.flags == HHT_ONHEADER && (GetWindowLongW(hwnd, GWL_STYLE) & HDS_BUTTONS)) {
        // Sent on the press, not the release, and only for headers with the HDS_BUTTONS style.
        h->Notify(HDN_ITEMCLICKW, info.iItem, nullptr);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (h->tracking < 0 || !h->Valid(h->tracking)) return 0;
      HDITEMW hd{};
      hd.mask = HDI_WIDTH;
      // The new width runs from the column's left edge to the pointer: with Left 130, x = 170
      // gives 40 and x = 100 gives 0. The coordinate is signed, as captured moves can lie left of
      // the window.
      hd.cxy = std::max(0, GET_X_LPARAM(lparam) - h->Left(h->tracking));
      // A refusal skips this step only; the drag goes on. SetWidth then asks again through
      // HDN_ITEMCHANGINGW.
      if (!h->Notify(HDN_TRACKW, h->tracking, &hd)) h->SetWidth(h->tracking, hd.cxy);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (h->tracking < 0) return 0;
      // Kept in a local because tracking is cleared before ReleaseCapture, whose WM_CAPTURECHANGED
      // comes back into this procedure; the end notification still needs the index.
      const int item = h->tracking;
      h->tracking = -1;
      ReleaseCapture();
      if (h->Valid(item)) {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = h->items[static_cast<size_t>(item)].width;
        h->Notify(HDN_ENDTRACKW, item, &hd);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing capture to another window ends the drag without HDN_ENDTRACKW, and the column keeps
      // the width it has reached.
      if (reinterpret_cast<HWND>(lparam) != hwnd) h->tracking = -1;
      return 0;
    case WM_LBUTTONDBLCLK: {
      HDHITTESTINFO info{};
      info.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      h->HitTest(&info);
      // Fits the column to its own title, unless the parent answers nonzero, for example because
      // it has sized the column itself.
      if (info.flags == HHT_ONDIVIDER && !h->Notify(HDN_DIVIDERDBLCLICKW, info.iItem, nullptr)) {
        const CString& text = h->items[static_cast<size_t>(info.iItem)].text;
        h->SetWidth(info.iItem, MeasureText(ControlFont(hwnd), text).cx + 12);
      }
      return 0;
    }
    case WM_SETCURSOR: {
      POINT pt{};
      // WM_SETCURSOR carries no coordinates, so the pointer position is fetched and converted to
      // client coordinates for HitTest.
      GetCursorPos(&pt);
      ScreenToClient(hwnd, &pt);
      HDHITTESTINFO info{};
      info.pt = pt;
      h->HitTest(&info);
      SetCursor(LoadCursorW(nullptr, info.flags == HHT_ONDIVIDER ? IDC_SIZEWE : IDC_ARROW));
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A caller may pass its own DC in wparam; BeginPaint and EndPaint are then both skipped, as
      // they must stay paired.
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      h->Paint(dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    // Paint fills the whole client area itself, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterHeaderClass() { return RegisterComplexClass(WC_HEADERW, HeaderProc); }

}  // namespace platform::ctl
