/*
 * Keeps the UI state that the window code shares and answers questions about window records by
 * following their parent handles. S() creates the state on first use, and lookups by handle go
 * through its map. ScreenOrigin and ClientScreenOrigin call each other up the parent chain, and
 * the surface and hit-test helpers build on them. The first thread to call NoteUiThread becomes
 * the UI thread, recorded under the queue mutex.
 */
#include "platform/wnd/window_state.h"

#include <algorithm>

#include "platform/base/sync.h"
#include "platform/base/thread_latency.h"
#include "platform/gdi/gdi.h"
#include "platform/wnd/system_metrics.h"

namespace platform::wnd::internal {

namespace {
constexpr std::chrono::microseconds kUiThreadSlice{500};
}  // namespace

State& S() {
  // Never destroyed: windows may outlive static destruction order in odd exits.
  static State* state = new State;
  return *state;
}

Window* FindAny(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = S().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second.get();
}

Window* Find(HWND hwnd) { return FindAny(hwnd); }

void NoteUiThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  if (!s.ui_thread_set) {
    s.ui_thread = GetCurrentThreadId();
    s.ui_thread_set = true;
    // The window thread mostly waits; when a message comes it should run at once, even on a
    // machine whose processors are all busy.
    RequestShortSlices(kUiThreadSlice);
  }
}

// Until a UI thread has been recorded, any thread passes.
bool IsUiThread() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  return !s.ui_thread_set || s.ui_thread == GetCurrentThreadId();
}

RECT MakeRect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
bool RectContains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
RECT OffsetR(RECT r, LONG dx, LONG dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// Right and bottom edges are exclusive, so equal edges already mean empty, as do inverted ones.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT IntersectR(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// A child at (10, 20), in a parent at (100, 100) whose client area starts at (4, 23), is at (114,
// 143) on the screen. If the parent is gone, its own rectangle is used as it stands.
POINT ScreenOrigin(const Window* w) {
  if (!w->parent) return POINT{w->rect.left, w->rect.top};
  const Window* p = FindAny(w->parent);
  if (!p) return POINT{w->rect.left, w->rect.top};
  POINT o = ClientScreenOrigin(p);
  return POINT{o.x + w->rect.left, o.y + w->rect.top};
}

POINT ClientScreenOrigin(const Window* w) {
  POINT o = ScreenOrigin(w);
  return POINT{o.x + w->client.left, o.y + w->client.top};
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent) {
    Window* p = FindAny(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

POINT SurfaceOrigin(const Window* w) {
  const Window* top = TopLevelOf(const_cast<Window*>(w));
  POINT a = ScreenOrigin(w);
  POINT b = ScreenOrigin(top);
  return POINT{a.x - b.x, a.y - b.y};
}

// A parent handle that no longer resolves makes the window count as hidden.
bool IsVisible(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
    w = FindAny(w->parent);
  }
  return false;
}

bool PointInShape(const Window* w, POINT screen) {
  POINT o = ScreenOrigin(w);
  POINT local{screen.x - o.x, screen.y - o.y};
  RECT bounds{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!RectContains(bounds, local)) return false;
  // The region is in window coordinates, hence the test with `local`.
  if (w->shape && !PtInRegion(w->shape, local.x, local.y)) return false;
  return true;
}

// At most one of the three border styles counts, the thick frame first, while the edge styles add
// to it.
int FrameWidth(DWORD style, DWORD ex_style) {
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME))
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    frame = GetSystemMetrics(SM_CXBORDER);
  if (ex_style & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  if (ex_style & WS_EX_STATICEDGE) frame += 1;
  return frame;
}

}  // namespace platform::wnd::internal
