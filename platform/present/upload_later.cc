/*
 * Edits a caller's rectangle list in place: adding drops covered rectangles and merges an overlong
 * list into one, while clipping trims each to the picture.
 */
#include "platform/present/upload_later.h"

#include <algorithm>

namespace platform::present {
namespace {

// Shared edges count as inside, so a rectangle equal to a waiting one is not added twice.
bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

// Needs at least one rectangle, since front() seeds the edges.
SDL_Rect BoundingBox(const std::vector<SDL_Rect>& rects) {
  int left = rects.front().x, top = rects.front().y;
  int right = left + rects.front().w, bottom = top + rects.front().h;
  for (const SDL_Rect& r : rects) {
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  return SDL_Rect{left, top, right - left, bottom - top};
}

}  // namespace

void AddWaitingRects(std::vector<SDL_Rect>* waiting, const std::vector<SDL_Rect>& more) {
  for (const SDL_Rect& r : more) {
    if (r.w <= 0 || r.h <= 0) continue;
    if (std::any_of(waiting->begin(), waiting->end(),
                    [&](const SDL_Rect& w) { return Inside(r, w); }))
      continue;
    std::erase_if(*waiting, [&](const SDL_Rect& w) { return Inside(w, r); });
    waiting->push_back(r);
  }
  // Checked after the whole batch, so the list may run past the limit inside the loop.
  if (waiting->size() > kMostWaiting) *waiting = {BoundingBox(*waiting)};
}

void ClipWaitingRects(std::vector<SDL_Rect>* rects, int width, int height) {
  for (SDL_Rect& r : *rects) {
    // The far edges are taken before x and y move: x -5, w 20 in width 10 gives right 10, then x
    // 0, w 10.
    const int right = std::min(r.x + r.w, width), bottom = std::min(r.y + r.h, height);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.w = right - r.x;
    r.h = bottom - r.y;
  }
  std::erase_if(*rects, [](const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; });
}

}  // namespace platform::present
