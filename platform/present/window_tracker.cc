// Comparing the window layer's top-level windows with what the desktop shows.
#include "platform/present/window_tracker.h"

#include <algorithm>
#include <unordered_set>

#include "platform/gdi/region.h"
#include "platform/wnd/damage.h"
#include "platform/wnd/layered_window.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/system_metrics.h"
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
  RECT box{};
  if (GetWindowRgnBox(hwnd, &box) == ERROR) return false;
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
  if (!GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA))
    return 255;
  return alpha;
}

// Desktops cut titles far shorter than this.
constexpr int kLongestTitle = 512;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

bool SameSize(const RECT& a, const RECT& b) {
  return Width(a) == Width(b) && Height(a) == Height(b);
}

// As the desktop shows a rectangle: no window there is smaller than a pixel.
RECT ShownAs(RECT r) {
  r.right = std::max(r.right, r.left + 1);
  r.bottom = std::max(r.bottom, r.top + 1);
  return r;
}

// A place the desktop may show while the program's requests are carried out: the position of
// one and the size of one (a move and a resize are two requests, and may be seen half done).
bool PlaceOnTheWay(const RECT& shown, const RECT& before, const std::vector<RECT>& placing) {
  bool position = shown.left == before.left && shown.top == before.top;
  bool size = SameSize(shown, ShownAs(before));
  for (const RECT& r : placing) {
    position = position || (shown.left == r.left && shown.top == r.top);
    size = size || SameSize(shown, ShownAs(r));
  }
  return position && size;
}

BOOL CollectTopLevel(HWND hwnd, LPARAM lparam) {
  reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(hwnd);
  return TRUE;
}

}  // namespace

std::vector<WindowSnapshot> TakeSnapshot() {
  std::vector<HWND> handles;
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&handles));
  const HWND active = GetActiveWindow();
  std::vector<WindowSnapshot> out;
  out.reserve(handles.size());
  for (HWND hwnd : handles) {
    // A hidden window has no pixels to show (and asking for them would make them).
    const bool visible = IsWindowVisible(hwnd) != 0;
    platform::gdi::Surface* surface = visible ? platform::wnd::WindowSurface(hwnd) : nullptr;
    if (visible && !surface) continue;
    WindowSnapshot s;
    s.hwnd = hwnd;
    s.surface = surface;
    s.visible = visible;
    // A hidden window's drawing is sent whole when it shows again; nothing else of it is
    // looked at before then (a program keeps many hidden: menus, tips, dialogs made early).
    if (!s.visible) {
      platform::wnd::TakeWindowDamage(hwnd);
      platform::wnd::TakeRaiseRequest(hwnd);
      out.push_back(std::move(s));
      continue;
    }
    s.owner = GetWindow(hwnd, GW_OWNER);
    GetWindowRect(hwnd, &s.rect);
    s.iconic = IsIconic(hwnd) != 0;
    s.active = hwnd == active;
    s.raise_asked = platform::wnd::TakeRaiseRequest(hwnd);
    s.fills_work_area = SameRect(s.rect, platform::wnd::WorkArea());
    s.ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // Read as kept, not asked for: the windows are not called on every pass.
    WCHAR title[kLongestTitle];
    s.title.assign(title, static_cast<size_t>(InternalGetWindowText(hwnd, title, kLongestTitle)));
    s.damage = platform::wnd::TakeWindowDamage(hwnd);
    s.alpha = LayeredAlpha(hwnd, s.ex_style);
    s.shaped = ReadShape(hwnd, &s.shape);
    out.push_back(std::move(s));
  }
  return out;
}

void WindowTracker::MarkDirty(HWND hwnd) {
  auto it = known_.find(hwnd);
  if (it != known_.end()) it->second.dirty = true;
}

std::vector<PresentStep> WindowTracker::Refresh() {
  const uint64_t changes = platform::wnd::TopLevelChangeCount();
  if (refreshed_ && changes == seen_changes_ && !left_out_) return UploadDamage();
  std::vector<PresentStep> steps = Update(TakeSnapshot());
  seen_changes_ = changes;
  refreshed_ = true;
  return steps;
}

std::vector<PresentStep> WindowTracker::UploadDamage() {
  // With nothing but drawing changed, a full pass would send just these uploads.
  std::vector<PresentStep> steps;
  for (HWND hwnd : visible_) {
    auto it = known_.find(hwnd);
    if (it == known_.end()) continue;
    Known& k = it->second;
    std::vector<RECT> damage = platform::wnd::TakeWindowDamage(hwnd);
    if (!k.dirty && damage.empty()) continue;
    PresentStep upload;
    upload.kind = PresentStep::kUpload;
    upload.hwnd = hwnd;
    upload.surface = k.surface;
    if (!k.dirty) upload.rects = std::move(damage);
    k.dirty = false;
    steps.push_back(std::move(upload));
  }
  return steps;
}

std::vector<PresentStep> WindowTracker::Update(const std::vector<WindowSnapshot>& windows) {
  // A snapshot given from outside may not be the layer's present state.
  refreshed_ = false;
  left_out_ = false;
  visible_.clear();
  size_t creates = 0;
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

  // A window that goes while the program gives the keyboard to another one the desktop shows
  // already (a dialog closed, and not its owner chosen next): the desktop is asked first, so
  // that the window going no longer has the keyboard, and a window manager has no reason to
  // hand it to the window it kept that one above.
  const WindowSnapshot* chosen = nullptr;
  bool one_goes = false;
  for (const WindowSnapshot& w : windows) {
    if (w.active) chosen = &w;
    auto it = known_.find(w.hwnd);
    if (!w.visible && it != known_.end() && it->second.shown) one_goes = true;
  }
  for (const auto& [hwnd, k] : known_)
    if (k.shown && !present.count(hwnd)) one_goes = true;
  if (one_goes && chosen && chosen->visible && !chosen->iconic && chosen->hwnd != focused_) {
    auto it = known_.find(chosen->hwnd);
    if (it != known_.end() && it->second.shown && !it->second.iconic) {
      step(PresentStep::kFocus, chosen->hwnd);
      focused_ = chosen->hwnd;
    }
  }

  for (auto it = known_.begin(); it != known_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    step(PresentStep::kDestroy, it->first);
    if (focused_ == it->first) focused_ = nullptr;
    it = known_.erase(it);
  }

  // Windows hidden go before anything else changes: a window manager that is told to minimise
  // or move a window first may take the windows it keeps with it (those it owns) along, and a
  // window it holds minimised is no longer one the program can simply hide.
  for (const WindowSnapshot& w : windows) {
    if (w.visible) continue;
    auto it = known_.find(w.hwnd);
    if (it == known_.end() || !it->second.shown) continue;
    step(PresentStep::kHide, w.hwnd);
    it->second.shown = false;
  }

  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    auto it = known_.find(w->hwnd);
    if (it == known_.end()) {
      if (!w->visible) continue;  // never shown: no desktop window yet
      // Those above the pass's last new window wait for the next pass, owned ones with
      // their owner.
      if (creates == kMostCreatesAPass) {
        left_out_ = true;
        continue;
      }
      ++creates;
      PresentStep& s = step(PresentStep::kCreate, w->hwnd);
      s.rect = w->rect;
      s.ex_style = w->ex_style;
      s.title = w->title;
      s.owner = w->owner;
      Known k;
      k.rect = w->rect;
      k.title = w->title;
      k.owner = w->owner;
      it = known_.emplace(w->hwnd, std::move(k)).first;
    }
    Known& k = it->second;
    if (w->visible) visible_.push_back(w->hwnd);
    k.surface = w->surface;
    if (!w->visible) continue;
    // No longer maximised before the new place, which a window manager would not give a
    // maximised window. Maximised before it too: a window without a frame that covers the
    // screen and is not maximised is taken for a full-screen one and put in the layer above
    // every window that asks to stay on top, and a window manager (openbox) does not move it
    // out of that layer when it is maximised afterwards while it keeps the keyboard.
    if (k.maximized != w->fills_work_area) {
      step(PresentStep::kMaximized, w->hwnd).maximized = w->fills_work_area;
      k.maximized = w->fills_work_area;
    }
    // A dialog the program shows for another window than before (kept hidden in between) stays
    // with that one: the window manager is told before the dialog shows.
    if (k.owner != w->owner) {
      step(PresentStep::kOwner, w->hwnd).owner = w->owner;
      k.owner = w->owner;
    }
    if (!SameRect(k.rect, w->rect)) {
      step(PresentStep::kGeometry, w->hwnd).rect = w->rect;
      // A new size needs new desktop pixels, which start empty.
      if (!SameSize(k.rect, w->rect)) k.dirty = true;
      if (k.shown) {
        if (k.placing.empty()) k.before = k.rect;
        if (k.placing.size() == kPlacingKept) k.placing.erase(k.placing.begin());
        k.placing.push_back(w->rect);
      }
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
    // A window shown or restored again gets all its pixels: the desktop kept none for it. They
    // go after the window is on the screen, which drops what is sent to a window not yet shown.
    if (!k.shown || w->iconic != k.iconic) k.dirty = true;
    if (!k.shown) step(PresentStep::kShow, w->hwnd);
    // A minimised window keeps its pixels up to date: with no window manager to hide it the
    // desktop still shows it.
    if (k.dirty || !w->damage.empty()) {
      PresentStep& upload = step(PresentStep::kUpload, w->hwnd);
      upload.surface = w->surface;
      if (!k.dirty) upload.rects = w->damage;
      k.dirty = false;
    }
    if (w->iconic != k.iconic)
      step(w->iconic ? PresentStep::kMinimize : PresentStep::kRestore, w->hwnd);
    // A window mapped again comes up on top of the desktop's stack. A restored one need not:
    // with no window manager a minimised window was never unmapped, so restoring it leaves it
    // where it was; it is left out of the desktop's order here, and the restacking raises it.
    // A shown window the program asked on top is raised although our record of the desktop's
    // order has it there already: a window manager restacks on its own (a window clicked or
    // restored comes up over ours), so only a raise makes sure.
    if (!w->iconic && (!k.shown || k.iconic || w->raise_asked)) {
      stacked_.erase(std::remove(stacked_.begin(), stacked_.end(), w->hwnd), stacked_.end());
      if (!k.shown) stacked_.push_back(w->hwnd);
    }
    k.shown = true;
    k.iconic = w->iconic;
  }
  Restack(windows, steps);
  return steps;
}

WindowTracker::DesktopPlace WindowTracker::FollowDesktop(HWND hwnd, const RECT& rect) {
  auto it = known_.find(hwnd);
  if (it == known_.end() || !it->second.shown || it->second.iconic || !IsWindowVisible(hwnd) ||
      IsIconic(hwnd))
    return DesktopPlace::kIgnored;
  Known& k = it->second;
  if (!k.placing.empty()) {
    auto done = std::find_if(k.placing.begin(), k.placing.end(),
                             [&](const RECT& r) { return SameRect(ShownAs(r), rect); });
    if (done != k.placing.end()) {
      // The requests before it are done or replaced; the place it left is where later ones
      // start from.
      k.before = *done;
      k.placing.erase(k.placing.begin(), done + 1);
      return DesktopPlace::kOwn;
    }
    if (PlaceOnTheWay(rect, k.before, k.placing)) return DesktopPlace::kOwn;
    // The desktop put it elsewhere: what it was asked is overtaken.
    k.placing.clear();
  } else if (SameRect(ShownAs(k.rect), rect)) {
    return DesktopPlace::kOwn;
  }
  if (!SameSize(k.rect, rect)) k.dirty = true;
  k.rect = rect;
  RECT now{};
  GetWindowRect(hwnd, &now);
  if (!SameRect(now, rect)) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (SameSize(now, rect)) flags |= SWP_NOSIZE;
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, Width(rect), Height(rect), flags);
  }
  return DesktopPlace::kFollowed;
}

void WindowTracker::Restack(const std::vector<WindowSnapshot>& windows,
                            std::vector<PresentStep>& steps) {
  std::vector<HWND> wanted;  // bottom first, as the desktop stacks
  HWND active = nullptr;
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    if (!w->visible || w->iconic || !known_.count(w->hwnd)) continue;
    wanted.push_back(w->hwnd);
    if (w->active) active = w->hwnd;
  }
  std::unordered_set<HWND> showing(wanted.begin(), wanted.end());
  stacked_.erase(
      std::remove_if(stacked_.begin(), stacked_.end(), [&](HWND h) { return !showing.count(h); }),
      stacked_.end());
  // Raising puts a window on top, so the windows left alone sink below the raised ones: leave
  // the longest bottom part of our order that the desktop already has in that order.
  size_t kept = 0;
  for (size_t at = 0; kept < wanted.size(); ++kept, ++at) {
    while (at < stacked_.size() && stacked_[at] != wanted[kept]) ++at;
    if (at == stacked_.size()) break;
  }
  for (size_t i = kept; i < wanted.size(); ++i) {
    const WindowSnapshot* w = nullptr;
    for (const WindowSnapshot& s : windows)
      if (s.hwnd == wanted[i]) w = &s;
    PresentStep raise;
    raise.kind = PresentStep::kRaise;
    raise.hwnd = wanted[i];
    steps.push_back(raise);
    // What covered it may have left its marks: all its pixels go again.
    PresentStep upload;
    upload.kind = PresentStep::kUpload;
    upload.hwnd = wanted[i];
    upload.surface = w ? w->surface : nullptr;
    steps.push_back(std::move(upload));
  }
  stacked_ = std::move(wanted);
  // Showing, hiding or destroying a desktop window can move the desktop's keyboard focus (with
  // no window manager SDL gives it to every window it shows), so it is given back to ours.
  const bool focus_may_have_moved =
      std::any_of(steps.begin(), steps.end(), [](const PresentStep& s) {
        return s.kind == PresentStep::kShow || s.kind == PresentStep::kHide ||
               s.kind == PresentStep::kDestroy || s.kind == PresentStep::kRestore;
      });
  if (active != focused_ || (active && focus_may_have_moved)) {
    if (active) {
      PresentStep focus;
      focus.kind = PresentStep::kFocus;
      focus.hwnd = active;
      steps.push_back(focus);
    }
    focused_ = active;
  }
}

}  // namespace platform::present
