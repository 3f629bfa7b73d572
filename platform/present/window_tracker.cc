// Comparing the window layer's top-level windows with what the desktop shows.
#include "platform/present/window_tracker.h"

#include <algorithm>
#include <unordered_set>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/layered_window.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/wnd.h"

namespace platform::present {
namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

// A window's region as rectangles; false without one.
bool ReadShape(HWND hwnd, std::vector<RECT>* out) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  const bool shaped = GetWindowRgn(hwnd, region) != ERROR;
  if (shaped) *out = platform::gdi::RegionRects(region);
  DeleteObject(region);
  return shaped;
}

BYTE LayeredAlpha(HWND hwnd, DWORD ex_style) {
  if (!(ex_style & WS_EX_LAYERED)) return 255;
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return 255;
  return alpha;
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

BOOL CollectTopLevel(HWND hwnd, LPARAM lparam) {
  reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(hwnd);
  return TRUE;
}

}  // namespace

uint64_t SurfaceFingerprint(const platform::gdi::Surface* surface) {
  int width = 0, height = 0, stride = 0;
  const uint32_t* pixels = platform::gdi::SurfacePixels(surface, &width, &height, &stride);
  if (!pixels) return 0;
  // FNV-1a style mixing over whole pixels: cheap enough to run on every idle moment, and a
  // change anywhere changes the result.
  uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(width) << 32 | height);
  const size_t words_per_row = static_cast<size_t>(stride) / 4;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + y * words_per_row;
    for (int x = 0; x < width; ++x) h = (h ^ row[x]) * 1099511628211ull;
  }
  return h ? h : 1;
}

std::vector<WindowSnapshot> TakeSnapshot() {
  std::vector<HWND> handles;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&handles));
  const HWND active = GetActiveWindow();
  std::vector<WindowSnapshot> out;
  out.reserve(handles.size());
  for (HWND hwnd : handles) {
    platform::gdi::Surface* surface = platform::wnd::WindowSurface(hwnd);
    if (!surface) continue;
    WindowSnapshot s;
    s.hwnd = hwnd;
    GetWindowRect(hwnd, &s.rect);
    s.visible = IsWindowVisible(hwnd) != 0;
    s.iconic = IsIconic(hwnd) != 0;
    s.active = hwnd == active;
    s.ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    const int length = GetWindowTextLengthW(hwnd);
    s.title.resize(static_cast<size_t>(length) + 1);
    s.title.resize(static_cast<size_t>(GetWindowTextW(hwnd, s.title.data(), length + 1)));
    s.surface = surface;
    if (s.visible) {  // a hidden window's shape and alpha wait until it shows
      s.alpha = LayeredAlpha(hwnd, s.ex_style);
      s.shaped = ReadShape(hwnd, &s.shape);
    }
    if (s.visible && !s.iconic) s.fingerprint = SurfaceFingerprint(surface);
    out.push_back(std::move(s));
  }
  return out;
}

void WindowTracker::MarkDirty(HWND hwnd) {
  auto it = known_.find(hwnd);
  if (it != known_.end()) it->second.dirty = true;
}

std::vector<PresentStep> WindowTracker::Update(const std::vector<WindowSnapshot>& windows) {
  std::vector<PresentStep> steps;
  auto step = [&](PresentStep::Kind kind, HWND hwnd) -> PresentStep& {
    PresentStep s;
    s.kind = kind;
    s.hwnd = hwnd;
    steps.push_back(std::move(s));
    return steps.back();
  };

  std::unordered_set<HWND> present;
  for (const WindowSnapshot& w : windows) present.insert(w.hwnd);
  for (auto it = known_.begin(); it != known_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    step(PresentStep::kDestroy, it->first);
    if (raised_ == it->first) raised_ = nullptr;
    it = known_.erase(it);
  }

  HWND raise = nullptr;
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    auto it = known_.find(w->hwnd);
    if (it == known_.end()) {
      if (!w->visible) continue;  // never shown: no desktop window yet
      PresentStep& s = step(PresentStep::kCreate, w->hwnd);
      s.rect = w->rect;
      s.ex_style = w->ex_style;
      s.title = w->title;
      Known k;
      k.rect = w->rect;
      k.title = w->title;
      it = known_.emplace(w->hwnd, std::move(k)).first;
    }
    Known& k = it->second;
    if (!w->visible) {
      if (k.shown) step(PresentStep::kHide, w->hwnd);
      k.shown = false;
      continue;
    }
    if (!SameRect(k.rect, w->rect)) {
      step(PresentStep::kGeometry, w->hwnd).rect = w->rect;
      // A new size needs a new texture, which starts empty.
      if (Width(k.rect) != Width(w->rect) || Height(k.rect) != Height(w->rect)) k.dirty = true;
      k.rect = w->rect;
    }
    if (k.title != w->title) {
      step(PresentStep::kTitle, w->hwnd).title = w->title;
      k.title = w->title;
    }
    if (k.shaped != w->shaped || !SameRects(k.shape, w->shape)) {
      PresentStep& s = step(PresentStep::kShape, w->hwnd);
      s.shaped = w->shaped;
      s.shape = w->shape;
      k.shaped = w->shaped;
      k.shape = w->shape;
    }
    if (k.alpha != w->alpha) {
      step(PresentStep::kOpacity, w->hwnd).alpha = w->alpha;
      k.alpha = w->alpha;
    }
    if (!w->iconic && (k.dirty || k.fingerprint != w->fingerprint)) {
      step(PresentStep::kUpload, w->hwnd).surface = w->surface;
      k.fingerprint = w->fingerprint;
      k.dirty = false;
    }
    if (!k.shown) step(PresentStep::kShow, w->hwnd);
    k.shown = true;
    if (w->iconic != k.iconic)
      step(w->iconic ? PresentStep::kMinimize : PresentStep::kRestore, w->hwnd);
    k.iconic = w->iconic;
    if (w->active && !w->iconic) raise = w->hwnd;
  }
  if (raise != raised_) {
    if (raise) step(PresentStep::kRaise, raise);
    raised_ = raise;
  }
  return steps;
}

}  // namespace platform::present
