// The default window procedure: what a window does with a message its own procedure passes on.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/wnd/frame_paint.h"
#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/peer_link.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

// The client rectangle inside a window rectangle (both in the same coordinates).
RECT ClientFromWindow(const Window* w, RECT r) {
  const int frame = FrameWidth(w->style, w->ex_style);
  r.left += frame;
  r.top += frame;
  r.right -= frame;
  r.bottom -= frame;
  // WS_CAPTION consists of two style bits, one of which is WS_BORDER. Comparing the whole mask
  // keeps a window with only a border from losing a caption's height.
  if ((w->style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  // A window smaller than its frame gets an empty client area instead of an inverted one: width 6
  // with a frame of 4 gives left 4 and right 2, so right becomes 4.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

LRESULT HitTest(Window* w, POINT screen) {
  POINT o = ScreenOrigin(w);
  // The client rectangle is relative to the window's corner, so the screen point is moved into
  // that space before any test.
  POINT p{screen.x - o.x, screen.y - o.y};
  const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return HTNOWHERE;
  // The client area is tested first, so everything below deals with non-client points only.
  if (RectContains(w->client, p)) return HTCLIENT;
  if (w->style & WS_THICKFRAME) {
    const int f = GetSystemMetrics(SM_CXFRAME);
    // With f = 4 and width = 100, x from 0 to 3 is the left edge and 96 to 99 the right. Corners
    // must be tested before edges, because a corner point satisfies both of its edge tests.
    const bool left = p.x < f, right = p.x >= width - f, top = p.y < f, bottom = p.y >= height - f;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // The resize strip has already claimed the top rows of a WS_THICKFRAME window, so the caption is
  // what remains above the client area.
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < w->client.top) return HTCAPTION;
  return HTBORDER;
}

LPCWSTR CursorForHit(LRESULT hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
  }
  return IDC_ARROW;
}

HBRUSH ClassBrush(const Window* w) {
  HBRUSH b = w->cls->background;
  const uintptr_t v = reinterpret_cast<uintptr_t>(b);
  // The test for zero keeps a null brush null; otherwise it would turn into colour index -1.
  if (v > 0 && v <= static_cast<uintptr_t>(COLOR_HOTLIGHT) + 1)
    return GetSysColorBrush(static_cast<int>(v) - 1);  // (HBRUSH)(COLOR_x + 1) names a colour
  return b;
}

// The size counts the terminator and the result does not: "Hello" with size 4 stores "Hel" plus
// the null and returns 3.
LRESULT CopyText(const CString& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out || size == 0) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), size - 1);
  std::copy_n(text.GetString(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* w = FindAny(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // Without a name in the creation structure the text stays as it was.
      if (cs && cs->lpszName) w->text = cs->lpszName;
      NoteDesktopChange(w);
      PublishCaptions();
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // With a nonzero wparam the rectangle is the first in NCCALCSIZE_PARAMS, otherwise lparam
      // points to a bare RECT. Either way the window rectangle is replaced in place by the client
      // rectangle.
      if (wparam) {
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        if (p) p->rgrc[0] = ClientFromWindow(w, p->rgrc[0]);
      } else if (auto* r = reinterpret_cast<RECT*>(lparam)) {
        *r = ClientFromWindow(w, *r);
      }
      return 0;
    }
    case WM_NCHITTEST:
      // The coordinates are extracted as signed values, since screen positions left of or above
      // the primary monitor are negative.
      return HitTest(w, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_SETTEXT:
      w->text = reinterpret_cast<LPCWSTR>(lparam);
      NoteDesktopChange(w);
      w->frame_dirty = true;  // the caption bar shows the text
      NoteWindowNeedsPaint(hwnd);
      PublishCaptions();
      return TRUE;
    case WM_GETTEXT:
      return CopyText(w->text, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return w->text.GetLength();
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(static_cast<DWORD_PTR>(lparam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: {
      // Any kind other than ICON_BIG uses the small slot. The previous handle goes back to the
      // sender and is not destroyed here.
      HICON old = wparam == ICON_BIG ? w->icon_big : w->icon_small;
      (wparam == ICON_BIG ? w->icon_big : w->icon_small) = reinterpret_cast<HICON>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wparam == ICON_BIG ? w->icon_big : w->icon_small);
    case WM_PAINT: {
      // The empty begin/end pair validates the update region; without it the window would keep
      // receiving WM_PAINT.
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(w);
      // Zero tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
      return 1;
    }
    case WM_SETCURSOR: {
      // The parent is asked first, so the request climbs the chain of child windows and an
      // ancestor can override the cursor by returning nonzero.
      if ((w->style & WS_CHILD) && w->parent &&
          Send(w->parent, WM_SETCURSOR, wparam, lparam))
        return TRUE;
      // The hit code is sign-extended because HTERROR is negative: -2 arrives as 65534 in the low
      // word and would not match otherwise.
      const LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lparam)));
      if (hit == HTCLIENT) {
        if (!w->cls->cursor) return FALSE;
        SetCursor(w->cls->cursor);
        return TRUE;
      }
      if (hit == HTERROR || hit == HTNOWHERE) return FALSE;
      SetCursor(LoadCursorW(nullptr, CursorForHit(hit)));
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      // A nonzero answer from the parent decides; otherwise the window is activated and the click
      // is kept.
      if ((w->style & WS_CHILD) && w->parent)
        if (LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wparam, lparam)) return r;
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      // The high word is nonzero for a minimized window, which does not take the focus.
      if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam)) SetFocus(hwnd);
      return 0;
    case WM_NCACTIVATE:
      w->frame_dirty = true;  // the caption bar shows whether the window is active
      NoteWindowNeedsPaint(hwnd);
      return TRUE;
    case WM_NCPAINT:
      PaintDefaultFrame(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lparam);
      if (!wp) return 0;
      // WM_MOVE and WM_SIZE originate here, so a window that handles WM_WINDOWPOSCHANGED without
      // passing it on does not get them from this code.
      if (!(wp->flags & SWP_NOMOVE))
        Send(hwnd, WM_MOVE, 0,
             MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
      // The WM_MOVE handler may have destroyed the window, so it is looked up again before its
      // style and client area are read.
      if (!(w = FindAny(hwnd))) return 0;
      if (!(wp->flags & SWP_NOSIZE)) {
        // Minimized is tested first, so it wins when both style bits are set.
        const WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                            : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                       : SIZE_RESTORED;
        Send(hwnd, WM_SIZE, kind,
             MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
      }
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
      if (!mmi) return 0;
      RECT area = platform::wnd::WorkArea();
      mmi->ptMaxSize = POINT{area.right - area.left, area.bottom - area.top};
      mmi->ptMaxPosition = POINT{area.left, area.top};
      mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
      mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits can carry extra data and are masked off: the caption click below sends
      // SC_MOVE | HTCAPTION, 0xF012, which becomes 0xF010 and matches SC_MOVE.
      switch (wparam & 0xFFF0) {
        case SC_MOVE: StartCaptionDrag(hwnd); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        // Sent as a message instead of destroying directly, so the window's own procedure can
        // refuse or ask first.
        case SC_CLOSE: Send(hwnd, WM_CLOSE, 0, 0); return 0;
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (static_cast<LRESULT>(wparam) == HTCAPTION) {
        // Going through WM_SYSCOMMAND lets the window's procedure intercept the move before the
        // drag starts.
        Send(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lparam);
      }
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A double click toggles between maximized and restored, and only for windows with a
      // maximize box.
      if (static_cast<LRESULT>(wparam) == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        Send(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lparam);
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      // Unhandled wheel turns and context-menu requests travel up to the parent.
      if ((w->style & WS_CHILD) && w->parent) return Send(w->parent, message, wparam, lparam);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      // Edit and list box controls get the window colour, the other kinds the button face. The
      // returned brush matches the text background colour, so text and its surroundings blend.
      const bool window_colour = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      const int back = window_colour ? COLOR_WINDOW : COLOR_BTNFACE;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(back));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
    }
  }
  return 0;
}
