// The "msctls_trackbar32" window procedure and its model.
#include <algorithm>

#include "platform/ctl/CSliderCtrl.h"
#include "platform/ctl/complex_util.h"

namespace platform::ctl {
using namespace complex;
namespace {

constexpr int kThumbLength = 11;  // along the channel
constexpr int kMargin = 8;        // channel ends inset from the client edges

// The state of one control, created at WM_NCCREATE and deleted at WM_NCDESTROY. Geometry is not
// cached: it is worked out from the client size and the style each time, so resizing needs no
// bookkeeping. The range messages keep min <= max.
struct Slider {
  HWND hwnd = nullptr;
  int min = 0;
  int max = 100;
  int pos = 0;
  int page = 20;
  int line = 1;
  bool dragging = false;
  // Distance from the thumb's centre to the pointer at the press; moves subtract it so that the
  // thumb does not jump to centre itself under the pointer.
  int drag_offset = 0;
  // Set by a press beside the thumb, so that the release still ends the action with TB_ENDTRACK.
  bool paging = false;

  bool Vertical() const { return (GetWindowLongW(hwnd, GWL_STYLE) & TBS_VERT) != 0; }
  int Length() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return Vertical() ? rc.bottom : rc.right;
  }
  // The distance the thumb's centre can travel; 0 when the client area is shorter than the two
  // margins.
  int Span() const { return std::max(0, Length() - 2 * kMargin); }
  // Centre of the thumb along the channel for a value.
  int Along(int value) const {
    const int range = max - min;
    // With a client length of 116 the span is 100; in a range of 0 to 50 the value 25 lies at 8 +
    // 100 * 25 / 50 = 58. An empty range puts the thumb at the start of the channel.
    return kMargin + (range > 0 ? Span() * (value - min) / range : 0);
  }
  // The inverse of Along. With a span of 100 and a range of 0 to 10, position 63 gives (55 * 10 *
  // 2 + 100) / 200 = 6, so 5.5 rounds up.
  int ValueAt(int along) const {
    const int span = Span();
    const int range = max - min;
    // Both are divisors or factors below; without this test a tiny window would divide by zero.
    if (span <= 0 || range <= 0) return min;
    // Round to the nearest value so the value under the thumb's centre is reported.
    const int v = min + ((along - kMargin) * range * 2 + span) / (2 * span);
    // During a drag the mouse is captured, so the pointer can lie beyond either end of the
    // channel.
    return Clamp(v, min, max);
  }
  RECT ThumbRect() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int c = Along(pos);
    // The far edge of a RECT is exclusive, hence the + 1: a centre of 58 gives 53 to 64, which is
    // 11 pixels.
    return Vertical() ? RECT{0, c - kThumbLength / 2, rc.right, c + kThumbLength / 2 + 1}
                      : RECT{c - kThumbLength / 2, 0, c + kThumbLength / 2 + 1, rc.bottom};
  }
  RECT ChannelRect() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (Vertical()) {
      const int c = rc.right / 2;
      return RECT{c - 2, kMargin, c + 2, rc.bottom - kMargin};
    }
    const int c = rc.bottom / 2;
    return RECT{kMargin, c - 2, rc.right - kMargin, c + 2};
  }
  // Clamps and stores but tells the parent nothing; the mouse and key handlers call Send
  // themselves, so a program setting the position gets no notification back.
  void SetValue(int value, bool redraw) {
    pos = Clamp(value, min, max);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  }
  // Reports to the parent as a scroll message: the code in the low word, the value in the high
  // word, this control in lParam. Only the two thumb codes pass a value; for the others the parent
  // has to ask with TBM_GETPOS.
  void Send(UINT code, int value = 0) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), value),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  void Paint(HDC dc) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &rc, bg);
    DeleteObject(bg);
    RECT channel = ChannelRect();
    HBRUSH ch = CreateSolidBrush(RGB(200, 200, 200));
    FillRect(dc, &channel, ch);
    DeleteObject(ch);
    RECT thumb = ThumbRect();
    HBRUSH th = CreateSolidBrush(dragging ? RGB(0, 84, 153) : RGB(0, 120, 215));
    FillRect(dc, &thumb, th);
    DeleteObject(th);
  }
};

Slider* SliderOf(HWND hwnd) { return static_cast<Slider*>(ControlState(hwnd)); }

LRESULT SliderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Slider* s = SliderOf(hwnd);
  if (message == WM_NCCREATE) {
    s = new Slider;
    s->hwnd = hwnd;
    SetControlState(hwnd, s);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!s) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      // Detached before the delete, so that a later message finds no state and goes to the default
      // procedure.
      SetControlState(hwnd, nullptr);
      delete s;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
      s->SetValue(static_cast<int>(lparam), wparam != 0);
      return 0;
    case TBM_SETRANGE:
      // The limits are signed 16-bit halves: without the SHORT cast a low word of 0xFFF6 would
      // read as 65526 instead of -10.
      s->min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lparam)));
      s->max = std::max(s->min, static_cast<int>(static_cast<SHORT>(HIWORD(static_cast<DWORD>(lparam)))));
      // Setting the same position again pulls it into the new range.
      s->SetValue(s->pos, wparam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      // The minimum cannot pass the current maximum. To go from 0..100 to 200..300, set the
      // maximum first; otherwise the minimum stops at 100.
      s->min = std::min(static_cast<int>(lparam), s->max);
      s->SetValue(s->pos, wparam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      s->max = std::max(static_cast<int>(lparam), s->min);
      s->SetValue(s->pos, wparam != 0);
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = s->page;
      s->page = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: {
      const int old = s->line;
      s->line = static_cast<int>(lparam);
      return old;
    }
    case TBM_GETLINESIZE: return s->line;
    case TBM_GETTHUMBRECT:
      if (auto* r = reinterpret_cast<RECT*>(lparam)) *r = s->ThumbRect();
      return 0;
    case TBM_GETCHANNELRECT:
      if (auto* r = reinterpret_cast<RECT*>(lparam)) *r = s->ChannelRect();
      return 0;
    case WM_LBUTTONDOWN: {
      if (ClickTakesFocus(hwnd)) SetFocus(hwnd);
      SetCapture(hwnd);
      const int along = s->Vertical() ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
      const RECT thumb = s->ThumbRect();
      const int from = s->Vertical() ? thumb.top : thumb.left;
      const int to = s->Vertical() ? thumb.bottom : thumb.right;
      if (along >= from && along < to) {
        s->dragging = true;
        s->drag_offset = along - s->Along(s->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        s->paging = true;
        const bool up = along < from;
        // One press moves one page towards the pointer, whatever the distance. The position is
        // stored before Send, so a parent that asks for it in its handler gets the new one.
        s->SetValue(s->pos + (up ? -s->page : s->page), true);
        s->Send(up ? TB_PAGEUP : TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s->dragging) return 0;
      const int along = (s->Vertical() ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam)) - s->drag_offset;
      const int value = s->ValueAt(along);
      // Several pixels can map to one value; the parent hears only of real changes.
      if (value != s->pos) {
        s->SetValue(value, true);
        s->Send(TB_THUMBTRACK, value);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s->dragging && !s->paging) return 0;
      // Remembered and cleared before ReleaseCapture, because losing the capture brings
      // WM_CAPTURECHANGED, which clears both flags too.
      const bool was_dragging = s->dragging;
      s->dragging = false;
      s->paging = false;
      ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      if (was_dragging) s->Send(TB_THUMBPOSITION, s->pos);
      s->Send(TB_ENDTRACK);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the drag without a message to the parent; the
      // position stays at the last tracked value.
      if (reinterpret_cast<HWND>(lparam) != hwnd) s->dragging = s->paging = false;
      return 0;
    case WM_KEYDOWN: {
      int value = s->pos;
      UINT code = TB_ENDTRACK;
      switch (wparam) {
        case VK_LEFT: case VK_UP: value -= s->line; code = TB_LINEUP; break;
        case VK_RIGHT: case VK_DOWN: value += s->line; code = TB_LINEDOWN; break;
        case VK_PRIOR: value -= s->page; code = TB_PAGEUP; break;
        case VK_NEXT: value += s->page; code = TB_PAGEDOWN; break;
        case VK_HOME: value = s->min; code = TB_TOP; break;
        case VK_END: value = s->max; code = TB_BOTTOM; break;
        default: return 0;
      }
      // The keys may step past either end, as SetValue clamps. The parent is told even when the
      // position did not change.
      s->SetValue(value, true);
      s->Send(code);
      s->Send(TB_ENDTRACK);
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A DC passed in wParam is painted on directly; BeginPaint and EndPaint are used only when
      // there is none.
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      s->Paint(dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    // Paint fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterTrackBarClass() { return RegisterComplexClass(TRACKBAR_CLASSW, SliderProc); }

}  // namespace platform::ctl
