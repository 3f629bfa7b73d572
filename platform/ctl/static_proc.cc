// The "Static" class: text, bitmap and icon labels and rectangles. Without SS_NOTIFY a static
// control is transparent to the mouse (clicks reach what lies below); with it, a press sends
// STN_CLICKED and a double click STN_DBLCLK to the parent.
#include "platform/ctl/control_util.h"
#include "platform/ctl/controls.h"

using namespace platform::ctl::internal;

namespace {

// Both handles belong to the caller; replacing one returns the old handle, so its owner can free
// it.
struct StaticState {
  HBITMAP bitmap = nullptr;  // SS_BITMAP image (not owned)
  HICON icon = nullptr;      // SS_ICON image (not owned; icons are plain handles here)
};

// The type is a number within the style bits, not a set of flags, so it must be compared for
// equality.
DWORD TypeOf(HWND h) { return StyleOf(h) & SS_TYPEMASK; }

// Draws at the bitmap's own size without scaling. Centring a 40 wide bitmap in a 100 wide control
// gives x = 30; a bitmap 140 wide gives x = -20 and loses 20 on each side. With no bitmap the
// background already painted stays.
void PaintBitmap(HWND h, HDC dc, HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(bm), &bm)) return;
  RECT r = ClientRect(h);
  int x = 0, y = 0;
  if (StyleOf(h) & SS_CENTERIMAGE) {
    x = (r.right - bm.bmWidth) / 2;
    y = (r.bottom - bm.bmHeight) / 2;
  }
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The bitmap must be selected out again before the context goes, since its owner may go on using
  // it.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void Paint(HWND h, StaticState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  const DWORD type = TypeOf(h);
  RECT r = ClientRect(h);
  // The parent draws everything here, background included, and gets no WM_CTLCOLORSTATIC from this
  // path. An owner-drawn control without a parent draws nothing.
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_STATIC;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemAction = ODA_DRAWENTIRE;
    if (!IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = r;
    if (HWND parent = GetParent(h))
      SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    EndPaint(h, &ps);
    return;
  }
  HBRUSH brush = ParentColors(h, dc, WM_CTLCOLORSTATIC);
  switch (type) {
    // The three rectangle kinds fall through to one FillRect; each later label checks the type
    // again, so it does not replace the brush chosen above it.
    case SS_BLACKRECT: brush = GetSysColorBrush(COLOR_3DDKSHADOW); [[fallthrough]];
    case SS_GRAYRECT:
      if (type == SS_GRAYRECT) brush = GetSysColorBrush(COLOR_BTNSHADOW);
      [[fallthrough]];
    case SS_WHITERECT:
      if (type == SS_WHITERECT) brush = GetSysColorBrush(COLOR_WINDOW);
      FillRect(dc, &r, brush);
      break;
    case SS_BLACKFRAME: case SS_GRAYFRAME: case SS_WHITEFRAME: case SS_ETCHEDFRAME:
      // All four frame kinds share one colour, and only the border is drawn.
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      break;
    case SS_ETCHEDHORZ: case SS_ETCHEDVERT:
      // This frames the whole client area, so it looks like a line only when the control is made
      // thin.
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      break;
    case SS_BITMAP:
      FillRect(dc, &r, brush);
      PaintBitmap(h, dc, s->bitmap);
      break;
    case SS_ICON:
      FillRect(dc, &r, brush);  // icons carry no pixels in this layer
      break;
    default: {
      FillRect(dc, &r, brush);
      CString text;
      const int n = GetWindowTextLengthW(h);
      WCHAR* buf = text.GetBuffer(n + 1);
      // The buffer has room for the terminator, and the count really copied sets the string's
      // length.
      text.ReleaseBuffer(GetWindowTextW(h, buf, n + 1));
      HGDIOBJ old_font = SelectControlFont(h, dc);
      SetBkMode(dc, TRANSPARENT);
      // Set after the parent was asked for its colours, so that grey wins over a text colour
      // chosen there.
      if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      UINT format = 0;
      if (type == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
      else if (type == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
      else if (type == SS_LEFT) format |= DT_LEFT | DT_WORDBREAK;
      else format |= DT_LEFT | DT_SINGLELINE;
      if (StyleOf(h) & SS_NOPREFIX) format |= DT_NOPREFIX;
      // DT_VCENTER works only with DT_SINGLELINE, so wrapping is given up; the horizontal
      // alignment chosen above is kept.
      if (StyleOf(h) & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      if (StyleOf(h) & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
      DrawTextW(dc, text.GetString(), text.GetLength(), &r, format);
      SelectObject(dc, old_font);
    }
  }
  EndPaint(h, &ps);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The state is created before the lookup below, so WM_NCCREATE already finds it; messages that
  // arrive earlier get default handling.
  if (msg == WM_NCCREATE) CreateState<StaticState>(h);
  StaticState* s = StateOf<StaticState>(h);
  if (!s) return DefWindowProcW(h, msg, wp, lp);
  switch (msg) {
    case WM_NCDESTROY:
      // After this s must not be used; the default procedure needs only the window.
      DeleteState<StaticState>(h);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NCHITTEST:
      if (!(StyleOf(h) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      // Checked again although the hit test hides such controls from the mouse, because a program
      // can send the message directly.
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(h) & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the text first, so the repaint reads the new one.
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the background with the parent's colour
    case WM_PAINT:
      Paint(h, s);
      return 0;
    // Swaps the handle and returns the old one; other image types change nothing and return 0. The
    // window style still decides what is painted, so a bitmap shows only in an SS_BITMAP control.
    case STM_SETIMAGE: {
      LRESULT old = 0;
      if (wp == IMAGE_BITMAP) {
        old = reinterpret_cast<LRESULT>(s->bitmap);
        s->bitmap = reinterpret_cast<HBITMAP>(lp);
      } else if (wp == IMAGE_ICON) {
        old = reinterpret_cast<LRESULT>(s->icon);
        s->icon = reinterpret_cast<HICON>(lp);
      }
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETIMAGE:
      if (wp == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(s->bitmap);
      if (wp == IMAGE_ICON) return reinterpret_cast<LRESULT>(s->icon);
      return 0;
    case STM_SETICON: {
      LRESULT old = reinterpret_cast<LRESULT>(s->icon);
      // The icon comes in wp here, while STM_SETIMAGE carries its handle in lp.
      s->icon = reinterpret_cast<HICON>(wp);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(s->icon);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

namespace platform::ctl {
void RegisterStaticClass() {
  // Without CS_DBLCLKS Windows would send a second press instead of WM_LBUTTONDBLCLK, and
  // STN_DBLCLK would not be raised by the mouse.
  RegisterControlClass(WC_STATICW, StaticProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
}
}  // namespace platform::ctl
