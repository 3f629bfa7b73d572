// Injected input, hit testing, capture, focus, activation, double clicks, mouse-leave
// tracking and the caption drag.
#include "platform/wnd/input.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/tick_clock.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/press_count.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

// Climbs the owner chain, so indirect ownership counts too. The limit of 64 steps ends the walk
// even if the chain loops.
bool OwnedBy(const Window* o, HWND owner) {
  for (int depth = 0; o && o->owner && depth < 64; ++depth, o = Find(o->owner))
    if (o->owner == owner) return true;
  return false;
}

// True when no visible top-level window of the same band (topmost or not) is above `w`, its
// own owned windows apart (they belong above it).
bool TopOfItsBand(const Window* w) {
  // The list runs from the top of the stack down, so only windows met before `w` can be above it.
  const bool topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
  for (HWND h : S().top_levels) {
    if (h == w->hwnd) return true;
    const Window* o = Find(h);
    if (o && IsVisible(o) && ((o->ex_style & WS_EX_TOPMOST) != 0) == topmost &&
        !OwnedBy(o, w->hwnd))
      return false;
  }
  return true;
}

struct Hit {
  HWND hwnd = nullptr;
  LRESULT code = HTNOWHERE;
};

// How long after the last press this one came: by the display's own times when both have one.
DWORD ClickGap(const State::LastClick& last, const InputEvent& ev) {
  // Unsigned subtraction survives a wrap of the display's counter: from 0xFFFFFFF0 to 0x10 is 32
  // ms. When either press lacks a display time, both use the time stamped at injection, since the
  // two clocks cannot be mixed.
  if (last.display_ms && ev.display_ms) return static_cast<DWORD>(*ev.display_ms - *last.display_ms);
  return ev.time - last.time;
}

// Whether the press `ev` on `target` is the second press of a double click.
bool CompletesDoubleClick(const State::LastClick& last, HWND target, const InputEvent& ev) {
  return last.hwnd == target && last.message == ev.message &&
         WithinDoubleClick(ClickGap(last, ev), last.pt, ev.pt);
}

bool IsButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN;
}
bool IsButtonUp(UINT m) { return m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP; }

UINT ButtonVk(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return VK_MBUTTON;
  }
  return 0;
}

WPARAM ButtonFlags(const BYTE* keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

void ApplyMouseToKeys(BYTE* keys, UINT message) {
  if (UINT vk = ButtonVk(message)) {
    // Bit 0x80 means held and bit 0x01 is the toggle, which each press flips and a release keeps.
    // Starting from 0, press, release, press, release gives 0x81, 0x01, 0x80, 0x00.
    if (IsButtonDown(message)) keys[vk] = static_cast<BYTE>((keys[vk] ^ 1) | 0x80);
    if (IsButtonUp(message)) keys[vk] &= 0x01;
  }
}

Hit HitAmong(const std::vector<HWND>& list, POINT pt, bool top_level) {
  // Works on a copy because WM_NCHITTEST runs window procedures that may create, destroy or
  // restack windows. That is also why each handle is looked up again.
  const std::vector<HWND> snapshot = list;
  for (HWND h : snapshot) {
    Window* w = Find(h);
    if (!w || w->destroying || !(w->style & WS_VISIBLE)) continue;
    if (top_level && (w->style & WS_MINIMIZE)) continue;
    if (!PointInShape(w, pt)) continue;
    if (w->style & WS_DISABLED) {
      // A disabled top-level window ends the search, so the point does not fall through to windows
      // behind it. CookMouse uses HTERROR to find the dialog to bring forward.
      if (top_level) return Hit{h, HTERROR};
      continue;  // a disabled control leaves the point to what lies below it
    }
    POINT c = ClientScreenOrigin(w);
    RECT client{c.x, c.y, c.x + (w->client.right - w->client.left),
                c.y + (w->client.bottom - w->client.top)};
    if (RectContains(client, pt)) {
      // Children go first; the window itself is asked only when none of them takes the point.
      Hit inner = HitAmong(w->children, pt, false);
      if (inner.hwnd) return inner;
    }
    LRESULT code = Send(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    // A window that answers HTTRANSPARENT, or was destroyed while answering, leaves the point to
    // the next one in the list.
    if (!Find(h) || code == HTTRANSPARENT) continue;
    return Hit{h, code};
  }
  return Hit{};
}

Hit HitTestScreen(POINT pt) { return HitAmong(S().top_levels, pt, true); }

void ContinueDrag(const InputEvent& ev) {
  State& s = S();
  Window* w = Find(s.drag.hwnd);
  if (!w) {
    s.drag.active = false;
    return;
  }
  // The offset is taken from where the drag began, not from the last move, so errors cannot add
  // up. With anchor (100, 50), start (20, 10) and the pointer at (130, 45), the window goes to
  // (50, 5).
  const LONG dx = ev.pt.x - s.drag.anchor.x, dy = ev.pt.y - s.drag.anchor.y;
  if (ev.message == WM_MOUSEMOVE || ev.message == WM_LBUTTONUP) {
    SetWindowPos(s.drag.hwnd, nullptr, s.drag.start.left + dx, s.drag.start.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // CookMouse has already applied this event to key_sync, so a drag whose release was missed ends
  // here as well. The flag is cleared before WM_EXITSIZEMOVE, so its handler sees the drag as
  // over.
  if (ev.message == WM_LBUTTONUP || !(s.key_sync[VK_LBUTTON] & 0x80)) {
    s.drag.active = false;
    Send(s.drag.hwnd, WM_EXITSIZEMOVE, 0, 0);
  }
}

void CheckLeave(HWND under, LRESULT code) {
  State& s = S();
  if (!s.track_leave) return;
  // Leaving means leaving the tracked part: going from client area to frame, or onto a child
  // window, counts as well.
  const bool inside =
      under == s.track_leave && (s.track_nonclient ? code != HTCLIENT : code == HTCLIENT);
  if (inside) return;
  HWND tracked = s.track_leave;
  const UINT message = s.track_nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
  // Tracking is good for one leave message. The window must call TrackMouseEvent again to get
  // another.
  s.track_leave = nullptr;
  PostMessageW(tracked, message, 0, 0);
}

// Turns one raw mouse event into at most one message on s.cooked. Position and button state are
// updated first, so handlers called on the way see them as of this event. During a caption drag
// the event only moves the window and produces no message.
void CookMouse(const InputEvent& ev) {
  State& s = S();
  s.sync_cursor = ev.pt;
  ApplyMouseToKeys(s.key_sync, ev.message);
  if (s.drag.active) {
    ContinueDrag(ev);
    return;
  }
  Hit under = HitTestScreen(ev.pt);
  // Hover and leave tracking follow what lies under the pointer even while another window holds
  // the capture.
  s.hover_window = under.hwnd;
  CheckLeave(under.hwnd, under.code);

  HWND target = under.hwnd;
  LRESULT code = under.code;
  if (s.capture && Find(s.capture)) {
    // A captured event goes to its holder as a client message and skips the cursor, activation and
    // disabled-window steps below.
    target = s.capture;
    code = HTCLIENT;
  } else {
    if (!target) return;
    Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
         MAKELPARAM(static_cast<int>(code), static_cast<int>(ev.message)));
    // Each handler called here may destroy the target, so it is looked up again before further
    // use.
    if (!Find(target)) return;
    if (code == HTERROR) {
      // A press on a window disabled by a modal dialog brings the dialog forward.
      if (IsButtonDown(ev.message))
        if (HWND popup = GetWindow(target, GW_ENABLEDPOPUP)) SetActiveWindow(popup);
      return;
    }
    // The press that completes a double click leaves activation and stacking as its first
    // press left them: a window the first click opened (a room from a link) stays in front of
    // the window both presses were made on.
    if (IsButtonDown(ev.message) && !CompletesDoubleClick(s.last_click, target, ev)) {
      Window* top = TopLevelOf(Find(target));
      // A press on the active window that something else was raised over brings it forward
      // again, as a press on any other window does.
      if (top && s.active == top->hwnd && !TopOfItsBand(top))
        SetWindowPos(top->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      if (top && s.active != top->hwnd && !(top->ex_style & WS_EX_NOACTIVATE)) {
        LRESULT r = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                         MAKELPARAM(static_cast<int>(code), static_cast<int>(ev.message)));
        if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) SetActiveWindow(top->hwnd);
        // An eaten press returns before it is recorded in last_click, so it cannot become the
        // first half of a double click.
        if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
        if (!Find(target)) return;
      }
    }
  }

  UINT message = ev.message;
  if (IsButtonDown(message)) {
    auto& last = s.last_click;
    if (CompletesDoubleClick(last, target, ev)) {
      last.hwnd = nullptr;  // a third press starts over
      Window* w = Find(target);
      // Adding 2 turns a down message into its double-click form: WM_LBUTTONDOWN 0x201 becomes
      // WM_LBUTTONDBLCLK 0x203, and the other two buttons are laid out alike. In the client area
      // this needs CS_DBLCLKS; without it the press stays a plain one, though the pair is still
      // used up.
      if (code != HTCLIENT || (w && (w->cls->style & CS_DBLCLKS))) message += 2;
    } else {
      last.hwnd = target;
      last.message = message;
      last.time = ev.time;
      last.display_ms = ev.display_ms;
      last.pt = ev.pt;
    }
  }
  MSG m{};
  m.hwnd = target;
  m.time = ev.time;
  m.pt = ev.pt;
  if (code == HTCLIENT) {
    POINT c = ClientScreenOrigin(Find(target));
    m.message = message;
    // Buttons come from the tracked state. Shift and Control may also come from the event, so
    // modifiers whose key presses were never injected still count.
    m.wParam = ButtonFlags(s.key_sync) | ev.keys;
    m.lParam = MAKELPARAM(ev.pt.x - c.x, ev.pt.y - c.y);
  } else {
    // The non-client messages lie in the same order as the client ones, so the distance from the
    // move message carries over: 0x201 becomes 0xA1 and 0x203 becomes 0xA3. Their lParam stays in
    // screen coordinates.
    m.message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    m.wParam = static_cast<WPARAM>(code);
    m.lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
  }
  s.cooked.push_back(m);
}

// The focused window gets the keys, else the active one. With neither, the callers drop keys and
// characters.
HWND KeyboardTarget() {
  State& s = S();
  if (s.focus && Find(s.focus)) return s.focus;
  if (s.active && Find(s.active)) return s.active;
  return nullptr;
}

void CookOther(const InputEvent& ev) {
  State& s = S();
  MSG m{};
  m.time = ev.time;
  // The pointer position as of this event's place in the queue, not the latest injected one.
  m.pt = s.sync_cursor;
  switch (ev.kind) {
    case InputEvent::kWheel: {
      s.sync_cursor = ev.pt;
      m.pt = ev.pt;
      m.hwnd = KeyboardTarget();
      // A window one types in scrolls what is under the mouse: its lists need not take the
      // keyboard from the input to be scrolled.
      if (Window* typing = m.hwnd ? Find(m.hwnd) : nullptr;
          typing && (TopLevelOf(typing)->ex_style & WS_EX_KEEPTYPING)) {
        Window* under = Find(HitTestScreen(ev.pt).hwnd);
        if (under && TopLevelOf(under) == TopLevelOf(typing)) m.hwnd = under->hwnd;
      }
      // With no focused or active window, the wheel goes to whatever lies under the pointer.
      if (!m.hwnd) m.hwnd = HitTestScreen(ev.pt).hwnd;
      if (!m.hwnd) return;
      m.message = WM_MOUSEWHEEL;
      m.wParam = MAKEWPARAM(static_cast<int>(ButtonFlags(s.key_sync) | ev.keys), ev.delta);
      m.lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
      break;
    }
    case InputEvent::kKey: {
      // Only a change from up to down flips the toggle bit, so auto-repeat leaves it alone: a
      // press from 0 gives 0x81, a repeat 0x81 again, the release 0x01. This happens before the
      // target is looked up, so the state stays right even when no window takes the key.
      const bool was_down = (s.key_sync[ev.vk & 0xFF] & 0x80) != 0;
      if (ev.down)
        s.key_sync[ev.vk & 0xFF] =
            static_cast<BYTE>(((s.key_sync[ev.vk & 0xFF] & 1) ^ (was_down ? 0 : 1)) | 0x80);
      else
        s.key_sync[ev.vk & 0xFF] &= 0x01;
      m.hwnd = KeyboardTarget();
      if (!m.hwnd) return;
      m.message = ev.down ? WM_KEYDOWN : WM_KEYUP;
      m.wParam = ev.vk;
      // The low word is the repeat count, bit 30 says the key was down before and bit 31 marks a
      // release. A first press gives 1, a repeat 0x40000001 and a release 0xC0000001.
      LPARAM lp = 1;
      if (was_down) lp |= 1 << 30;
      if (!ev.down) lp |= static_cast<LPARAM>(0xC0000000u);
      m.lParam = lp;
      break;
    }
    case InputEvent::kChar:
      m.hwnd = KeyboardTarget();
      if (!m.hwnd) return;
      m.message = WM_CHAR;
      m.wParam = ev.ch;
      m.lParam = 1;
      break;
    case InputEvent::kMouse:
      return;
  }
  s.cooked.push_back(m);
}

void Queue(InputEvent ev) {
  NoteUiThread();
  // Stamped at injection, so a delay before the event is cooked does not stretch the gap between
  // two clicks. Queueing calls no window procedure; that waits for CookOneInput.
  ev.time = static_cast<DWORD>(GetTickCount64());
  S().input.push_back(ev);
}

void SetCursorPoint(POINT p) {
  State& s = S();
  s.cursor = p;
  // The second copy of the position is written under the queue's mutex; s.cursor is written
  // without it.
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  s.queue_cursor = p;
}

}  // namespace

namespace platform::wnd::internal {

bool CookOneInput() {
  State& s = S();
  if (s.input.empty()) return false;
  InputEvent ev = s.input.front();
  // Taken off the queue before cooking, because handlers may inject more input or run this
  // function again.
  s.input.pop_front();
  if (ev.kind == InputEvent::kMouse)
    CookMouse(ev);
  else
    CookOther(ev);
  // True means an event was consumed, not that a message was made: a drag move or a click outside
  // all windows yields none.
  return true;
}

// Clears silently: no WM_CAPTURECHANGED or WM_KILLFOCUS is sent. The active window is not among
// what it clears.
void ForgetWindowInput(HWND hwnd) {
  State& s = S();
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.track_leave == hwnd) s.track_leave = nullptr;
  if (s.hover_window == hwnd) s.hover_window = nullptr;
  if (s.last_click.hwnd == hwnd) s.last_click.hwnd = nullptr;
  if (s.drag.active && s.drag.hwnd == hwnd) s.drag.active = false;
}

void StartCaptionDrag(HWND hwnd) {
  State& s = S();
  Window* w = Find(hwnd);
  if (!w) return;
  w = TopLevelOf(w);
  // The move follows the button only while it is held; a press already released (the
  // drag message was posted late) moves nothing.
  if (!(s.key_sync[VK_LBUTTON] & 0x80)) return;
  s.drag.active = true;
  s.drag.hwnd = w->hwnd;
  // The anchor is the last processed position, the same stream of points ContinueDrag gets. The
  // live cursor may already be ahead of moves still queued, and the window would then trail the
  // pointer by that distance.
  s.drag.anchor = s.sync_cursor;
  s.drag.start = w->rect;
  Send(w->hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

}  // namespace platform::wnd::internal

namespace platform::wnd {

void InjectMouse(int x, int y, UINT message, WPARAM keys, std::optional<uint32_t> display_ms) {
  InputEvent ev;
  ev.display_ms = display_ms;
  ev.kind = InputEvent::kMouse;
  ev.message = message;
  ev.pt = POINT{x, y};
  ev.keys = keys & (MK_SHIFT | MK_CONTROL);
  SetCursorPoint(ev.pt);
  // The cursor position and asynchronous key state change at once, while key_sync waits until the
  // event is cooked. GetAsyncKeyState can therefore report a press that GetKeyState does not show
  // yet.
  ApplyMouseToKeys(S().key_async, message);
  if (IsButtonDown(message)) ++S().presses;
  Queue(ev);
}

void InjectWheel(int x, int y, int delta, WPARAM keys) {
  InputEvent ev;
  ev.kind = InputEvent::kWheel;
  ev.pt = POINT{x, y};
  ev.delta = delta;
  ev.keys = keys & (MK_SHIFT | MK_CONTROL);
  SetCursorPoint(ev.pt);
  Queue(ev);
}

void InjectKey(UINT virtual_key, bool down) {
  InputEvent ev;
  ev.kind = InputEvent::kKey;
  ev.vk = virtual_key & 0xFF;
  ev.down = down;
  BYTE& k = S().key_async[ev.vk];
  k = down ? static_cast<BYTE>(k | 0x80) : static_cast<BYTE>(k & 0x01);
  // Counts key-downs, auto-repeat included, along with the button presses from InjectMouse.
  // Characters and releases do not count.
  if (down) ++S().presses;
  Queue(ev);
}

void InjectChar(WCHAR ch) {
  InputEvent ev;
  ev.kind = InputEvent::kChar;
  ev.ch = ch;
  Queue(ev);
}

bool CaptionDragActive() { return S().drag.active; }

bool InputQueued() { return !S().input.empty(); }

uint32_t PressCount() { return S().presses; }

}  // namespace platform::wnd

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Goes through the input queue like a real move, so hover and leave tracking follow.
  // GetCursorPos shows the new position at once.
  platform::wnd::InjectMouse(x, y, WM_MOUSEMOVE, 0);
  return TRUE;
}

// Sends WM_NCHITTEST on the way, so window procedures run during this call. A disabled top-level
// window is returned too.
HWND WindowFromPoint(POINT screen_point) { return HitTestScreen(screen_point).hwnd; }

namespace {
// Goes by geometry alone, without hit-test messages, and does not look below direct children. A
// point outside the client area gives null; one that no child covers gives the parent. Disabled
// children count.
HWND ChildFromPoint(HWND parent, POINT client_point, bool skip_hidden) {
  Window* w = Find(parent);
  if (!w) return nullptr;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  if (!RectContains(client, client_point)) return nullptr;
  POINT o = ClientScreenOrigin(w);
  POINT screen{client_point.x + o.x, client_point.y + o.y};
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || (skip_hidden && !(cw->style & WS_VISIBLE))) continue;
    if (PointInShape(cw, screen)) return c;
  }
  return parent;
}
}  // namespace

HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
  return ChildFromPoint(parent, client_point, false);
}

HWND RealChildWindowFromPoint(HWND parent, POINT client_point) {
  return ChildFromPoint(parent, client_point, true);
}

HWND SetCapture(HWND hwnd) {
  State& s = S();
  HWND old = s.capture;
  if (hwnd && !Find(hwnd)) return old;
  if (hwnd == old) return old;
  // The new holder is set before the old one is told, so a WM_CAPTURECHANGED handler that calls
  // GetCapture sees the new state.
  s.capture = hwnd;
  if (old && Find(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  State& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  if (old && Find(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

HWND SetFocus(HWND hwnd) {
  State& s = S();
  HWND old = s.focus;
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return nullptr;
    if (hwnd == old) return old;
    Window* top = TopLevelOf(w);
    if (s.active != top->hwnd) {
      SetActiveWindow(top->hwnd);
      if (!Find(hwnd)) return nullptr;
      // Activation handlers may move the focus themselves, as DefDlgProcW does on WM_ACTIVATE.
      // Read again, or WM_KILLFOCUS would go to a window that has already lost the focus.
      old = s.focus;
      if (hwnd == old) return old;
    }
  } else if (!old) {
    return nullptr;
  }
  s.focus = hwnd;
  if (old && Find(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed the window. WM_SETFOCUS is
  // sent only if this call's change still holds.
  if (hwnd && s.focus == hwnd && Find(hwnd))
    Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return S().focus; }

bool ClickTakesFocus(HWND control) {
  Window* w = Find(control);
  if (!w) return false;
  return !(TopLevelOf(w)->ex_style & WS_EX_KEEPTYPING);
}

bool IsTextInput(HWND control) {
  if (!Find(control)) return false;
  // An input is recognised by its DLGC_HASSETSEL answer, whatever its class. The lParam is 0
  // because the question is not about a particular key.
  return (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0;
}

namespace {
// A control that keeps the focus while its window loses or regains the activation gets no
// focus message, yet controls draw their focus mark only in the active window: repaint it.
void RepaintFocusedControl(HWND focus) {
  Window* f = focus ? Find(focus) : nullptr;
  if (f && (f->style & WS_CHILD) && !f->destroying) InvalidateRect(focus, nullptr, TRUE);
}
}  // namespace

HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  HWND old = s.active;
  const HWND focus_before = s.focus;
  Window* w = nullptr;
  if (hwnd) {
    w = Find(hwnd);
    if (!w) return nullptr;
    w = TopLevelOf(w);
    hwnd = w->hwnd;
    // Refusing a disabled window keeps one that is blocked by a modal dialog from coming to the
    // front.
    if (w->style & WS_DISABLED) return nullptr;
  }
  // Activating the window that is already active does not restack it, so CookMouse raises such a
  // window itself.
  if (hwnd == old) return old;
  s.active = hwnd;
  NoteDesktopChange();
  if (old && Find(old)) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    // The old window is told before the new one: DefDlgProcW saves its focused control here, which
    // must happen before the new window's activation moves the focus.
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
         reinterpret_cast<LPARAM>(hwnd));
  }
  // Handlers of the old window may have destroyed the new one or activated another. The later
  // activation then stands and the rest is skipped.
  if (hwnd && Find(hwnd) && s.active == hwnd) {
    auto& list = s.top_levels;
    // Moves the window to the top of its band: a topmost one to the front of the list, any other
    // behind the leading topmost ones. With T1, T2, A, B, activating B gives T1, T2, B, A.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    auto it = list.begin();
    if (!(w->ex_style & WS_EX_TOPMOST))
      while (it != list.end()) {
        Window* o = Find(*it);
        if (!o || !(o->ex_style & WS_EX_TOPMOST)) break;
        ++it;
      }
    list.insert(it, hwnd);
    KeepOwnedAboveOwners();
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    Send(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
         reinterpret_cast<LPARAM>(old));
  } else if (!hwnd) {
    SetFocus(nullptr);
  }
  if (s.focus == focus_before) RepaintFocusedControl(s.focus);
  return old;
}

HWND GetActiveWindow() { return S().active; }
HWND GetForegroundWindow() { return S().active; }
BOOL SetForegroundWindow(HWND hwnd) {
  // SetActiveWindow returns null on failure but also when no window was active before. The second
  // test tells the two apart.
  return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
}

SHORT GetKeyState(int virtual_key) {
  // The state as of the input cooked so far, with the toggle in the low bit. A held key makes the
  // result negative.
  BYTE k = S().key_sync[virtual_key & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int virtual_key) {
  BYTE k = S().key_async[virtual_key & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

UINT GetDoubleClickTime() { return 500; }

bool WithinDoubleClick(DWORD gap_ms, POINT a, POINT b) {
  // The distance limit is half the metric on each side: a width of 4 allows 2 pixels left or
  // right. A gap of exactly 500 ms still counts.
  return gap_ms <= GetDoubleClickTime() &&
         std::abs(b.x - a.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
         std::abs(b.y - a.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track) return FALSE;
  State& s = S();
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = s.track_leave ? (TME_LEAVE | (s.track_nonclient ? TME_NONCLIENT : 0)) : 0;
    track->hwndTrack = s.track_leave;
    return TRUE;
  }
  if (track->dwFlags & TME_CANCEL) {
    // Cancels only the named window's own request, so one window cannot end another's tracking.
    if ((track->dwFlags & TME_LEAVE) && s.track_leave == track->hwndTrack) s.track_leave = nullptr;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (!Find(track->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool nonclient = (track->dwFlags & TME_NONCLIENT) != 0;
  if (s.hover_window != track->hwndTrack) {
    // Already outside: the leave message comes at once, as on Windows.
    PostMessageW(track->hwndTrack, nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  // There is one tracking slot: a new request replaces the earlier one, whose window then gets no
  // leave message.
  s.track_leave = track->hwndTrack;
  s.track_nonclient = nonclient;
  return TRUE;
}
