// Damage records of top-level windows.
#include "platform/wnd/damage.h"

#include <algorithm>

#include "platform/wnd/window_state.h"

using namespace platform::wnd::internal;

namespace platform::wnd {
namespace {

// Past this many separate rectangles one box is cheaper to show than the bookkeeping.
constexpr size_t kMostRectangles = 8;

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

// No entry ever contains another: a rectangle that one entry already covers adds nothing, and
// entries the new one covers are removed first. Partial overlaps stay as separate entries.
void AddDamage(std::vector<RECT>& damage, const RECT& rect) {
  if (Empty(rect)) return;
  for (const RECT& r : damage)
    if (Contains(r, rect)) return;
  damage.erase(std::remove_if(damage.begin(), damage.end(),
                              [&](const RECT& r) { return Contains(rect, r); }),
               damage.end());
  damage.push_back(rect);
  // The ninth separate rectangle collapses the list into one bounding box, so later calls start
  // again from one entry.
  if (damage.size() <= kMostRectangles) return;
  RECT box = damage.front();
  for (const RECT& r : damage) box = Union(box, r);
  damage.assign(1, box);
}

uint64_t TopLevelChangeCount() { return S().desktop_changes; }

bool TakeRaiseRequest(HWND top_level) {
  Window* w = Find(top_level);
  // A child window returns false with its flag left untouched; only a top-level window's request
  // is consumed.
  if (!w || w->parent || !w->raise_asked) return false;
  w->raise_asked = false;
  return true;
}

std::vector<RECT> TakeWindowDamage(HWND top_level) {
  Window* w = Find(top_level);
  if (!w || w->parent) return {};
  // Damage is relative to the window's own corner, so only the size of rect matters here.
  const RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  std::vector<RECT> out;
  for (const RECT& r : w->damage) {
    RECT clipped{std::max(r.left, whole.left), std::max(r.top, whole.top),
                 std::min(r.right, whole.right), std::min(r.bottom, whole.bottom)};
    // A record made before the window shrank can lie wholly outside: 250..300 clipped to a width
    // of 200 becomes 250..200, which Empty rejects.
    if (!Empty(clipped)) out.push_back(clipped);
  }
  w->damage.clear();
  return out;
}

}  // namespace platform::wnd
