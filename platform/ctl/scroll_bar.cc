// The "ScrollBar" window procedure and its model.
#include <algorithm>

#include "platform/ctl/CScrollBar.h"
#include "platform/ctl/complex_util.h"

namespace platform::ctl {
using namespace complex;
namespace {

// State of one control, created at WM_NCCREATE and deleted at WM_NCDESTROY. A new bar has the
// range 0..100 and no page. User input never changes nPos: the parent hears of it through Send and
// must set the new position itself.
struct Bar {
  HWND hwnd = nullptr;
  SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 100, 0, 0, 0};
  int pressed = -1;  // 0 first arrow, 1 second arrow, 2 track before, 3 track after, 5 thumb
  int drag_offset = 0;

  bool Vertical() const { return (GetWindowLongW(hwnd, GWL_STYLE) & SBS_VERT) != 0; }
  int Length() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return Vertical() ? rc.bottom : rc.right;
  }
  int Thickness() const {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return Vertical() ? rc.right : rc.bottom;
  }
  // The highest position that still shows a full page: range 0..99 with page 25 gives 75. It never
  // falls below nMin.
  int MaxPos() const {
    return std::max(info.nMin, info.nMax - std::max(static_cast<int>(info.nPage) - 1, 0));
  }
  void Clamp() {
    const int range = info.nMax - info.nMin + 1;
    if (static_cast<int>(info.nPage) > range) info.nPage = static_cast<UINT>(std::max(range, 0));
    info.nPos = complex::Clamp(info.nPos, info.nMin, MaxPos());
  }
  // Arrow size, track length, thumb size and thumb start along the bar.
  void Geometry(int* arrow, int* track, int* thumb, int* thumb_at) const {
    // Example: a bar 200 long and 20 thick has arrows of 20 and a track of 160. With range 0..99,
    // page 25 and position 75, the thumb is 160 * 25 / 100 = 40 long and starts at 20 + 120 * 75 /
    // 75 = 140, so it ends at 180, where the second arrow begins. Without a page the thumb is 8
    // long, or the whole track if that is shorter.
    const int length = Length();
    *arrow = std::min(Thickness(), length / 2);
    *track = std::max(0, length - 2 * *arrow);
    const int range = info.nMax - info.nMin + 1;
    *thumb = range > 0 && info.nPage > 0 ? *track * static_cast<int>(info.nPage) / range : 8;
    *thumb = std::min(*track, std::max(*thumb, 8));
    // With no room to scroll the thumb rests against the first arrow, which also avoids a division
    // by zero.
    const int room = MaxPos() - info.nMin;
    *thumb_at = *arrow + (room > 0 ? (*track - *thumb) * (info.nPos - info.nMin) / room : 0);
  }
  // Tells which part lies at a distance along the bar, from the same geometry that Paint uses, so
  // hits match what is drawn. Results 0 to 3 equal the Windows codes SB_LINEUP, SB_LINEDOWN,
  // SB_PAGEUP and SB_PAGEDOWN and can be sent as they are.
  int Part(int along) const {
    int arrow, track, thumb, at;
    Geometry(&arrow, &track, &thumb, &at);
    if (along < arrow) return 0;
    if (along >= Length() - arrow) return 1;
    if (along < at) return 2;
    if (along < at + thumb) return 5;
    return 3;
  }
  // The position travels in the high 16 bits of wparam; a parent with a larger range reads it with
  // SBM_GETSCROLLINFO. The control's handle in lparam tells its messages from those of the
  // parent's own bars.
  void Send(UINT code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    SendMessageW(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  void Paint(HDC dc) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH track = CreateSolidBrush(RGB(240, 240, 240));
    FillRect(dc, &rc, track);
    DeleteObject(track);
    int arrow, len, thumb, at;
    Geometry(&arrow, &len, &thumb, &at);
    HBRUSH face = CreateSolidBrush(RGB(205, 205, 205));
    auto rect_at = [&](int from, int size) {
      return Vertical() ? RECT{0, from, rc.right, from + size} : RECT{from, 0, from + size, rc.bottom};
    };
    RECT a = rect_at(0, arrow), b = rect_at(Length() - arrow, arrow), t = rect_at(at, thumb);
    FillRect(dc, &a, face);
    FillRect(dc, &b, face);
    // A disabled bar shows its track and arrows but no thumb.
    if (IsWindowEnabled(hwnd) && len > 0) FillRect(dc, &t, face);
    DeleteObject(face);
  }
};

Bar* BarOf(HWND hwnd) { return static_cast<Bar*>(ControlState(hwnd)); }

LRESULT BarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Bar* b = BarOf(hwnd);
  if (message == WM_NCCREATE) {
    b = new Bar;
    b->hwnd = hwnd;
    SetControlState(hwnd, b);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (!b) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      // Cleared before the delete, so later messages find no state and take the default path.
      SetControlState(hwnd, nullptr);
      delete b;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case SBM_SETSCROLLINFO: {
      auto* in = reinterpret_cast<const SCROLLINFO*>(lparam);
      if (!in) return b->info.nPos;
      if (in->fMask & SIF_RANGE) {
        b->info.nMin = in->nMin;
        b->info.nMax = std::max(in->nMin, in->nMax);
      }
      if (in->fMask & SIF_PAGE) b->info.nPage = in->nPage;
      if (in->fMask & SIF_POS) b->info.nPos = in->nPos;
      // Clamped once after all the fields are in, so page and position are measured against the
      // new range and not the old one.
      b->Clamp();
      if (wparam) InvalidateRect(hwnd, nullptr, TRUE);
      return b->info.nPos;
    }
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(lparam);
      if (!out) return FALSE;
      if (out->fMask & SIF_RANGE) {
        out->nMin = b->info.nMin;
        out->nMax = b->info.nMax;
      }
      if (out->fMask & SIF_PAGE) out->nPage = b->info.nPage;
      if (out->fMask & SIF_POS) out->nPos = b->info.nPos;
      if (out->fMask & SIF_TRACKPOS) out->nTrackPos = b->info.nTrackPos;
      return TRUE;
    }
    case SBM_SETPOS: {
      const int old = b->info.nPos;
      b->info.nPos = static_cast<int>(wparam);
      b->Clamp();
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      // Returns the previous position, while SBM_SETSCROLLINFO returns the new one.
      return old;
    }
    case SBM_GETPOS: return b->info.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      b->info.nMin = static_cast<int>(wparam);
      b->info.nMax = std::max(b->info.nMin, static_cast<int>(lparam));
      b->Clamp();
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(hwnd, nullptr, TRUE);
      return b->info.nPos;
    }
    case SBM_GETRANGE:
      if (auto* lo = reinterpret_cast<int*>(wparam)) *lo = b->info.nMin;
      if (auto* hi = reinterpret_cast<int*>(lparam)) *hi = b->info.nMax;
      return 0;
    case WM_LBUTTONDOWN: {
      const int along = b->Vertical() ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
      b->pressed = b->Part(along);
      // Capture brings the moves and the release here even when the pointer leaves the bar.
      SetCapture(hwnd);
      if (b->pressed == 5) {
        int arrow, track, thumb, at;
        b->Geometry(&arrow, &track, &thumb, &at);
        // Remembers where the thumb was gripped, so that it does not jump to the pointer on the
        // first move.
        b->drag_offset = along - at;
        b->info.nTrackPos = b->info.nPos;
      } else {
        b->Send(static_cast<UINT>(b->pressed));
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (b->pressed != 5) return 0;
      int arrow, track, thumb, at;
      b->Geometry(&arrow, &track, &thumb, &at);
      const int along = (b->Vertical() ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam)) - b->drag_offset;
      const int room = b->MaxPos() - b->info.nMin;
      const int span = track - thumb;
      // Reverses the thumb placement of Geometry: with a track of 160, a thumb of 40 and room 75,
      // a thumb start 60 past the arrow gives 60 * 75 / 120 = 37. A thumb that fills the track
      // gives nMin.
      const int pos = span > 0 ? b->info.nMin + (along - arrow) * room / span : b->info.nMin;
      const int clamped = Clamp(pos, b->info.nMin, b->MaxPos());
      // The parent is told only when the position changes, not on every mouse move.
      if (clamped != b->info.nTrackPos) {
        b->info.nTrackPos = clamped;
        b->Send(SB_THUMBTRACK, clamped);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (b->pressed < 0) return 0;
      const int part = b->pressed;
      // Reset before the parent is called, so that a nested mouse message does not act on a
      // finished press. A thumb drag reports its final position first, then SB_ENDSCROLL follows
      // as for the other parts.
      b->pressed = -1;
      ReleaseCapture();
      if (part == 5) b->Send(SB_THUMBPOSITION, b->info.nTrackPos);
      b->Send(SB_ENDSCROLL);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A device context in wparam means the caller wants the bar drawn there, so BeginPaint and
      // EndPaint are skipped.
      HDC dc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      b->Paint(dc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

bool RegisterScrollBarClass() { return RegisterComplexClass(WC_SCROLLBARW, BarProc); }

}  // namespace platform::ctl
