// Window geometry: rectangles, coordinate conversion, SetWindowPos, ShowWindow, shapes.
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/window.h"
#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace {

bool IsDesktop(HWND h) { return h == GetDesktopWindow(); }

void EraseFrom(std::vector<HWND>& list, HWND h) {
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// Moves `w` within its sibling list; returns whether the order changed.
bool Reorder(Window* w, HWND after) {
  // Callers pass a `Window` record that is already registered. A child whose parent cannot be
  // found is left alone and reported as unmoved.
  State& s = S();
  std::vector<HWND>* list = &s.top_levels;
  if (w->parent) {
    Window* p = Find(w->parent);
    if (!p) return false;
    list = &p->children;
  }
  // The order is copied before anything moves, so a window that is taken out and put back in the
  // same slot counts as unchanged.
  std::vector<HWND> before = *list;
  // The topmost bit must change before `topmost` is worked out below, because it decides which
  // band the window lands in.
  if (!w->parent) {
    if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
  }
  EraseFrom(*list, w->hwnd);
  const bool topmost = !w->parent && (w->ex_style & WS_EX_TOPMOST);
  // The first slot this window may take: the front for topmost and child windows, the slot behind
  // the leading topmost windows for the rest. With [T, A, B] and only T topmost, raising B takes
  // it out, yields index 1 and gives [T, B, A].
  auto band_start = [&]() {
    auto it = list->begin();
    if (!w->parent && !topmost)
      while (it != list->end()) {
        Window* o = Find(*it);
        if (!o || !(o->ex_style & WS_EX_TOPMOST)) break;
        ++it;
      }
    return it;
  };
  // The last slot it may take. For a topmost window that is the end of the topmost band, so
  // HWND_BOTTOM does not sink it among ordinary windows.
  auto band_end = [&]() {
    if (!w->parent && topmost) {
      auto it = list->begin();
      while (it != list->end()) {
        Window* o = Find(*it);
        if (!o || !(o->ex_style & WS_EX_TOPMOST)) break;
        ++it;
      }
      return it;
    }
    return list->end();
  };
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list->insert(band_start(), w->hwnd);
  } else if (after == HWND_BOTTOM) {
    list->insert(band_end(), w->hwnd);
  } else {
    // The list runs topmost first, so the window goes one slot behind the sibling named by
    // `after`. A handle that is not in the list falls back to the top of the window's band.
    auto it = std::find(list->begin(), list->end(), after);
    if (it == list->end())
      list->insert(band_start(), w->hwnd);
    else
      list->insert(it + 1, w->hwnd);
  }
  // The insertion ignores owners, so an owned window may now sit below its owner. This runs before
  // the comparison so that its moves count as a change too.
  if (!w->parent) KeepOwnedAboveOwners();
  return before != *list;
}

// Picks the successor of a window that was hidden or minimised. A visible, enabled owner comes
// first, then the highest other top-level window that is visible, enabled and not minimised.
void ActivateNextAfter(HWND hidden) {
  State& s = S();
  Window* w = Find(hidden);
  HWND next = nullptr;
  if (w && w->owner && IsWindowVisible(w->owner) && IsWindowEnabled(w->owner)) next = w->owner;
  if (!next)
    for (HWND t : s.top_levels) {
      Window* o = Find(t);
      if (t != hidden && o && IsVisible(o) && !(o->style & (WS_DISABLED | WS_MINIMIZE))) {
        next = t;
        break;
      }
    }
  if (next) {
    SetActiveWindow(next);
  } else if (s.active == hidden) {
    // With no successor, activation and focus are cleared, but only if `hidden` still holds the
    // activation.
    s.active = nullptr;
    NoteDesktopChange();
    SetFocus(nullptr);
  }
}

}  // namespace

namespace platform::wnd::internal {

// In [O, A, B], where O owns A and B, the first round gives [A, O, B] and the second [A, B, O], so
// the owned windows keep their order.
void KeepOwnedAboveOwners() {
  auto& list = S().top_levels;
  // Each round lifts one owned window just above its owner; chains of owners settle within
  // n * n rounds, and the bound keeps a damaged owner chain from looping.
  const size_t rounds = list.size() * list.size() + 1;
  for (size_t round = 0; round < rounds; ++round) {
    bool moved = false;
    for (size_t i = 0; i < list.size() && !moved; ++i) {
      Window* w = Find(list[i]);
      if (!w || !w->owner) continue;
      // Only the slots in front of `i` are searched. Finding nothing there means the owner needs
      // no correcting.
      auto owner_at = std::find(list.begin(), list.begin() + static_cast<ptrdiff_t>(i), w->owner);
      if (owner_at == list.begin() + static_cast<ptrdiff_t>(i)) continue;  // owner is below
      Window* o = Find(w->owner);
      // The topmost band stays above the rest, whoever owns what.
      if (o && (o->ex_style & WS_EX_TOPMOST) && !(w->ex_style & WS_EX_TOPMOST)) continue;
      const HWND lifted = list[i];
      // Erasing at `i` leaves `owner_at` valid because it points to an earlier element. The scan
      // then starts over, as the indices have shifted.
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
      list.insert(owner_at, lifted);
      moved = true;
    }
    if (!moved) return;
  }
}

}  // namespace platform::wnd::internal

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (IsDesktop(hwnd)) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // A child's `rect` is relative to its parent's client area, so only the size can be taken from
  // it directly.
  POINT o = ScreenOrigin(w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (IsDesktop(hwnd)) return GetWindowRect(hwnd, rect);
  // The record keeps the client area in window coordinates. It is handed out moved to (0, 0), so
  // right and bottom are its width and height.
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  if (IsDesktop(hwnd)) return TRUE;
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  POINT o = ClientScreenOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  if (IsDesktop(hwnd)) return TRUE;
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  POINT o = ClientScreenOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null handle or the desktop stands for screen coordinates. Mapping from a client origin of
// (100, 50) to one of (30, 20) adds (70, 30) to each point.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !IsDesktop(from)) {
    Window* w = Find(from);
    if (!w) return 0;
    a = ClientScreenOrigin(w);
  }
  if (to && !IsDesktop(to)) {
    Window* w = Find(to);
    if (!w) return 0;
    b = ClientScreenOrigin(w);
  }
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The shift is returned even when `points` is null, with dx in the low word and dy in the high
  // word. A zero shift and an unknown window both give 0.
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // A null `insert_after` equals HWND_TOP, so SWP_NOZORDER is what keeps a move from raising the
  // window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  NotePaintMayBeDue();
  NoteDesktopChange(w);
  // This is a working copy that the WM_WINDOWPOSCHANGING handler may rewrite, so the code after
  // that message reads `wp` and not the arguments.
  WINDOWPOS wp{hwnd, insert_after, x, y, cx, cy, flags};
  // Filling in the current position makes `moved` false below unless the handler asks for another
  // place. The size is treated the same way.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  // A show or hide that would change nothing is dropped, so it does not cause the repainting or
  // reactivation further down.
  if ((w->style & WS_VISIBLE) && (wp.flags & SWP_SHOWWINDOW)) wp.flags &= ~SWP_SHOWWINDOW;
  if (!(w->style & WS_VISIBLE) && (wp.flags & SWP_HIDEWINDOW)) wp.flags &= ~SWP_HIDEWINDOW;
  if (!(wp.flags & SWP_NOSENDCHANGING)) {
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    // The handler may have destroyed the window, so the record is looked up again after the
    // message. A stale `w` would point to freed memory.
    if (!(w = Find(hwnd))) return FALSE;
  }
  wp.cx = std::max(wp.cx, 0);
  wp.cy = std::max(wp.cy, 0);
  const RECT old_rect = w->rect;
  const RECT old_client = w->client;
  const bool visible_before = IsVisible(w);
  const bool moved = wp.x != old_rect.left || wp.y != old_rect.top;
  const bool sized =
      wp.cx != old_rect.right - old_rect.left || wp.cy != old_rect.bottom - old_rect.top;

  if (moved || sized || (wp.flags & SWP_FRAMECHANGED)) {
    w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = w->rect;
    params.rgrc[1] = old_rect;
    // The old client area is converted from window to parent coordinates, to match the two
    // rectangles before it.
    params.rgrc[2] = OffsetR(old_client, old_rect.left, old_rect.top);
    params.lppos = &wp;
    Send(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (!(w = Find(hwnd))) return FALSE;
    // The handler leaves the client area in parent coordinates, and the record wants window
    // coordinates. For a window at (100, 100), an answer starting at (104, 123) gives a client
    // corner of (4, 23). An inverted answer is clamped to zero width or height.
    RECT c = OffsetR(params.rgrc[0], -w->rect.left, -w->rect.top);
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    w->client = c;
  }
  bool restacked = false;
  if (!(wp.flags & SWP_NOZORDER)) {
    restacked = Reorder(w, wp.hwndInsertAfter);
    const HWND after = wp.hwndInsertAfter;
    // This is noted even when the order stayed the same, since the window may already be first in
    // this list.
    if (!w->parent &&
        (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)) {
      w->raise_asked = true;
      NoteDesktopChange();
    }
  }
  if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Again once done: WM_WINDOWPOSCHANGING may have run a loop that presented meanwhile.
  NoteDesktopChange(w);
  // The client area can change size while the window does not, for instance when SWP_FRAMECHANGED
  // has it recalculated.
  const bool client_sized = (w->client.right - w->client.left) != (old_client.right - old_client.left) ||
                            (w->client.bottom - w->client.top) != (old_client.bottom - old_client.top);
  if (!w->parent && (sized || client_sized)) OnTopLevelSized(w);

  const bool visible_now = IsVisible(w);
  const bool shown = (wp.flags & SWP_SHOWWINDOW) != 0;
  const bool hidden = (wp.flags & SWP_HIDEWINDOW) != 0;
  // Showing and hiding override SWP_NOREDRAW.
  if (!(wp.flags & SWP_NOREDRAW) || shown || hidden) {
    // A child is drawn in its top-level window's surface, so the parent repaints the area it left
    // and the child its new place. A top-level window has its own surface, so a plain move or
    // restack invalidates nothing.
    if (w->parent) {
      Window* p = Find(w->parent);
      if (p && visible_before && (moved || sized || hidden || restacked))
        InvalidateParentArea(p, old_rect);
      if (visible_now && (moved || sized || shown || restacked || (wp.flags & SWP_FRAMECHANGED)))
        InvalidateWindowArea(w);
    } else if (sized || shown || client_sized || (wp.flags & SWP_FRAMECHANGED)) {
      InvalidateWindowArea(w);
    }
  }
  // Showing it again repaints it whole: a hidden top-level window keeps no pixels meanwhile.
  if (hidden && !w->parent) DropSurface(w);
  if (hidden && !w->parent && S().active == hwnd) ActivateNextAfter(hwnd);
  if (!w->parent && visible_now && !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_DISABLED) &&
      !(w->ex_style & WS_EX_NOACTIVATE) && S().active != hwnd)
    SetActiveWindow(hwnd);
  // Activation can end in the window's destruction. The change itself was made by then, so the
  // call still succeeds.
  if (!(w = Find(hwnd))) return TRUE;

  // The final message reports the rectangle the record holds now, which may differ from the one
  // requested.
  WINDOWPOS done{hwnd, wp.hwndInsertAfter, w->rect.left, w->rect.top,
                 w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, wp.flags};
  if (!moved && !(wp.flags & SWP_FRAMECHANGED)) done.flags |= SWP_NOMOVE;
  if (!sized && !client_sized) done.flags |= SWP_NOSIZE;
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // This reads the window's own style bit, ignoring hidden parents. It is the return value and
  // also decides whether WM_SHOWWINDOW is sent.
  const BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  const bool top = !w->parent;
  // Sends WM_SHOWWINDOW only when visibility is about to flip, then looks the window up again.
  // Callers must take the returned pointer and stop on null.
  auto announce = [&](BOOL show) {
    if ((show != 0) != (was_visible != 0)) Send(hwnd, WM_SHOWWINDOW, show, 0);
    return Find(hwnd);
  };
  switch (command) {
    case SW_HIDE:
      if (!was_visible) return FALSE;
      if (!(w = announce(FALSE))) return was_visible;
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return was_visible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      if (!(w = announce(TRUE))) return was_visible;
      if (!(w->style & WS_MINIMIZE)) {
        // A maximised window keeps the `normal_rect` saved earlier. Overwriting it here would make
        // a later restore return to the maximised size.
        if (!(w->style & WS_MAXIMIZE)) w->normal_rect = w->rect;
        w->style |= WS_MINIMIZE;
        w->style &= ~WS_MAXIMIZE;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Minimising leaves the rectangle as it was, so SetWindowPos sees no size change and this
        // message has to be sent explicitly.
        Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        if (top && S().active == hwnd) ActivateNextAfter(hwnd);
      }
      return was_visible;
    }
    case SW_MAXIMIZE: {
      if (!(w = announce(TRUE))) return was_visible;
      if (!(w->style & WS_MINIMIZE) && !(w->style & WS_MAXIMIZE)) w->normal_rect = w->rect;
      w->style &= ~WS_MINIMIZE;
      w->style |= WS_MAXIMIZE;
      RECT area = platform::wnd::WorkArea();
      // A maximised child fills its parent's client area instead of the work area.
      if (!top) GetClientRect(w->parent, &area);
      SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left,
                   area.bottom - area.top, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
      return was_visible;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        if (!(w = announce(TRUE))) return was_visible;
        const bool was_minimized = (w->style & WS_MINIMIZE) != 0;
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        RECT n = w->normal_rect;
        // Compares the four RECT fields as consecutive values. If the window was minimised from
        // its normal state, its rectangle never changed, so SetWindowPos will see no resize and
        // SIZE_RESTORED is sent below. Coming from a maximised state, the rectangles normally
        // differ and no extra message is needed.
        const bool same = std::equal(&n.left, &n.left + 4, &w->rect.left);
        // Without a usable saved rectangle the window stays where it is.
        if (RectEmpty(n)) n = w->rect;
        SetWindowPos(hwnd, HWND_TOP, n.left, n.top, n.right - n.left, n.bottom - n.top,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        if ((w = Find(hwnd)) && was_minimized && same)
          Send(hwnd, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
        return was_visible;
      }
      [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: {
      if (!(w = announce(TRUE))) return was_visible;
      UINT flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE;
      // These two commands show the window without activating or raising it. A child also keeps
      // its place in the order under plain SW_SHOW, through the flag added in the call.
      if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags | (top ? 0 : SWP_NOZORDER));
      return was_visible;
    }
  }
  return was_visible;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = Find(hwnd);
  if (!w || !placement) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  // The minimised and maximised bits are tested before visibility, so a hidden minimised window
  // reports SW_SHOWMINIMIZED.
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                       : (w->style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                                  : SW_HIDE;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition =
      (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && !RectEmpty(w->normal_rect) ? w->normal_rect : w->rect;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) {
  if (!rect) return FALSE;
  // The inverse of the default WM_NCCALCSIZE.
  const int frame = FrameWidth(style, ex_style);
  // With a frame of 3, a caption of 20 and no menu, a client rectangle of (0, 0, 200, 100) grows
  // to (-3, -23, 203, 103).
  int top = frame;
  // WS_CAPTION combines two bits, WS_BORDER and WS_DLGFRAME, so a plain non-zero test would also
  // accept a window with just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
  if (menu) top += GetSystemMetrics(SM_CYMENU);
  rect->left -= frame;
  rect->top -= top;
  rect->right += frame;
  rect->bottom += frame;
  return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Repainting only when the shape really changed keeps windows that reshape themselves from
  // their own picture on every paint from repainting forever.
  bool changed = true;
  // The comparison must come before the old region is deleted.
  if (w->shape && region) changed = !EqualRgn(w->shape, region);
  else if (!w->shape && !region) changed = false;
  // The window owns its region from here on and frees the previous one. Passing the same handle
  // again must not delete it.
  if (w->shape && w->shape != region) DeleteObject(w->shape);
  w->shape = region;
  NoteDesktopChange(w);
  if (redraw && changed) {
    if (w->parent) {
      if (Window* p = Find(w->parent)) InvalidateParentArea(p, w->rect);
    }
    InvalidateWindowArea(w);
  }
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Window* w = Find(hwnd);
  if (!w || !w->shape || !region) return ERROR;
  // The shape is copied into the caller's region, so the window's own handle is not given away.
  return CombineRgn(region, w->shape, nullptr, RGN_COPY);
}

int GetWindowRgnBox(HWND hwnd, RECT* box) {
  Window* w = Find(hwnd);
  if (!w || !w->shape || !box) return ERROR;
  return GetRgnBox(w->shape, box);
}
