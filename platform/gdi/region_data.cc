/*
 * Does set arithmetic on areas held as sorted bands of rectangles, with right and bottom edges
 * outside the area. Combine first tries answers that need no sweep, then cuts both regions into
 * horizontal strips, merges the spans of each strip with CombineSpans and hands them to a Builder.
 * The Builder joins touching spans and equal neighbouring bands, which keeps the list in its one
 * normal form. The searches that stop early and the equality test depend on that form.
 */
#include "platform/gdi/region_data.h"

#include <algorithm>
#include <climits>

#include "platform/gdi/gdi.h"

namespace platform::gdi {

namespace {

bool Keep(int mode, bool in_a, bool in_b) {
  switch (mode) {
    case RGN_AND:
      return in_a && in_b;
    case RGN_OR:
      return in_a || in_b;
    case RGN_XOR:
      return in_a != in_b;
    case RGN_DIFF:
      return in_a && !in_b;
    default:
      return in_a;
  }
}

// Merges two sorted span lists (given as the rectangles of one band each) by a boolean mode.
void CombineSpans(const RECT* a, size_t na, const RECT* b, size_t nb, int mode,
                  std::vector<RegionData::Span>* out) {
  out->clear();
  size_t i = 0, j = 0;
  bool in_a = false, in_b = false, inside = false;
  int start = 0;
  for (;;) {
    // The next edge of each list: the right edge of the span we are in, else the left edge of the
    // next one. INT_MAX stands for a list that is used up.
    int xa = i < na ? (in_a ? a[i].right : a[i].left) : INT_MAX;
    int xb = j < nb ? (in_b ? b[j].right : b[j].left) : INT_MAX;
    int x = std::min(xa, xb);
    if (x == INT_MAX) break;
    if (xa == x) {
      if (in_a) ++i;
      in_a = !in_a;
    }
    if (xb == x) {
      if (in_b) ++j;
      in_b = !in_b;
    }
    bool now = Keep(mode, in_a, in_b);
    if (now && !inside) {
      start = x;
      inside = true;
    } else if (!now && inside) {
      // A span that starts where the last one ended extends it: [0, 5) and [5, 10) close at 5,
      // open again at 5 and come out as [0, 10). For [0, 10) XOR [5, 15) the result is [0, 5) and
      // [10, 15).
      if (!out->empty() && out->back().second == start)
        out->back().second = x;
      else if (x > start)
        out->push_back({start, x});
      inside = false;
    }
  }
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

RECT RegionData::Box() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT box = rects_.front();
  // The order of the bands gives top and bottom from the first and last rectangles; left and right
  // can lie in any band, so they need the loop.
  box.bottom = rects_.back().bottom;
  for (const RECT& r : rects_) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
  }
  return box;
}

int RegionData::Type() const {
  if (rects_.empty()) return NULLREGION;
  return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Swapped edges are put in order, and a rectangle without area leaves the region empty, so no
// empty rectangle enters the list.
void RegionData::SetRect(const RECT& rect) {
  rects_.clear();
  RECT r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left < r.right && r.top < r.bottom) rects_.push_back(r);
}

// Every rectangle moves by the same amount, so order and banding hold without a rebuild.
void RegionData::Offset(int dx, int dy) {
  for (RECT& r : rects_) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

std::pair<size_t, size_t> RegionData::BandAt(int y) const {
  // Band bottoms grow with the index, so the first rectangle ending below y starts its band.
  auto it = std::upper_bound(rects_.begin(), rects_.end(), y,
                             [](int value, const RECT& r) { return value < r.bottom; });
  // When y falls in a gap between bands or outside them all, the range is empty and Contains finds
  // nothing.
  if (it == rects_.end() || it->top > y) return {0, 0};
  size_t begin = static_cast<size_t>(it - rects_.begin());
  size_t end = begin;
  while (end < rects_.size() && rects_[end].top == it->top) ++end;
  return {begin, end};
}

bool RegionData::Contains(int x, int y) const {
  auto [begin, end] = BandAt(y);
  for (size_t i = begin; i < end; ++i) {
    // Spans in a band go left to right, so once x is before one, no later span can hold it.
    if (x < rects_[i].left) return false;
    if (x < rects_[i].right) return true;
  }
  return false;
}

bool RegionData::Overlaps(const RECT& rect) const {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  for (const RECT& r : rects_) {
    // Tops never decrease along the list, so nothing further down can meet the rectangle.
    if (r.top >= rect.bottom) break;
    if (r.bottom > rect.top && r.left < rect.right && r.right > rect.left) return true;
  }
  return false;
}

// Comparing the lists is enough, since equal areas have equal lists.
bool RegionData::operator==(const RegionData& other) const {
  if (rects_.size() != other.rects_.size()) return false;
  for (size_t i = 0; i < rects_.size(); ++i) {
    const RECT& a = rects_[i];
    const RECT& b = other.rects_[i];
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
      return false;
  }
  return true;
}

RegionData RegionData::Combine(const RegionData& a, const RegionData& b, int mode) {
  if (mode == RGN_COPY) return a;
  // Fast paths for the common cases of the window layer.
  if (b.empty()) {
    // With nothing in b, OR, XOR and DIFF all leave a as it is.
    if (mode == RGN_AND) return RegionData();
    return a;
  }
  if (a.empty()) {
    if (mode == RGN_OR || mode == RGN_XOR) return b;
    return RegionData();
  }
  // A region against a rectangle around it or apart from it, and two rectangles (a window's
  // area and a part of it drawn again): the answer is one of them or their overlap.
  const RECT box_a = a.Box(), box_b = b.Box();
  // Only a region of one rectangle fills its box, so only then does lying inside the box mean
  // lying inside the region.
  const bool a_in_b = b.rects_.size() == 1 && Inside(box_a, box_b);
  const bool b_in_a = a.rects_.size() == 1 && Inside(box_b, box_a);
  RECT overlap{};
  const bool apart = !IntersectRect(&overlap, &box_a, &box_b);
  switch (mode) {
    case RGN_AND:
      if (apart) return RegionData();
      if (a_in_b) return a;
      if (b_in_a) return b;
      if (a.rects_.size() == 1 && b.rects_.size() == 1) return RegionData(overlap);
      // A window's shape cut to the small rectangle a paint may touch: only the bands the
      // rectangle meets are looked at.
      if (b.rects_.size() == 1) return a.ClipTo(box_b);
      if (a.rects_.size() == 1) return b.ClipTo(box_a);
      break;
    case RGN_OR:
      if (a_in_b) return b;
      if (b_in_a) return a;
      break;
    case RGN_DIFF:
      if (a_in_b) return RegionData();
      if (apart) return a;
      break;
    default:
      break;
  }
  // Every top and bottom edge becomes a cut, so neither region changes within a strip. Rows 0 to
  // 10 against rows 5 to 15 give the strips 0–5 (a alone), 5–10 (both) and 10–15 (b alone).
  std::vector<int> ys;
  ys.reserve((a.rects_.size() + b.rects_.size()) * 2);
  for (const RECT& r : a.rects_) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  for (const RECT& r : b.rects_) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  Builder builder;
  std::vector<Span> spans;
  size_t ia = 0, ib = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.rects_.size() && a.rects_[ia].bottom <= y0) ++ia;
    while (ib < b.rects_.size() && b.rects_[ib].bottom <= y0) ++ib;
    // ea and eb end the band that covers the strip; when the next band starts lower they stay at
    // ia and ib, which gives CombineSpans an empty list.
    size_t ea = ia, eb = ib;
    if (ia < a.rects_.size() && a.rects_[ia].top <= y0)
      while (ea < a.rects_.size() && a.rects_[ea].top == a.rects_[ia].top) ++ea;
    if (ib < b.rects_.size() && b.rects_[ib].top <= y0)
      while (eb < b.rects_.size() && b.rects_[eb].top == b.rects_[ib].top) ++eb;
    CombineSpans(a.rects_.data() + ia, ea - ia, b.rects_.data() + ib, eb - ib, mode, &spans);
    builder.AddBand(y0, y1, spans);
  }
  return builder.Finish();
}

// Bands that differ only outside the rectangle become equal once cut, so they go through the
// Builder, which joins them again.
RegionData RegionData::ClipTo(const RECT& rect) const {
  Builder builder;
  std::vector<Span> spans;
  // Bands follow one another downwards, so the rectangles' bottoms never decrease.
  auto at = std::partition_point(rects_.begin(), rects_.end(),
                                 [&](const RECT& r) { return r.bottom <= rect.top; });
  while (at != rects_.end() && at->top < rect.bottom) {
    const LONG top = at->top, bottom = at->bottom;
    spans.clear();
    for (; at != rects_.end() && at->top == top; ++at) {
      const int left = std::max(at->left, rect.left), right = std::min(at->right, rect.right);
      if (left < right) spans.push_back({left, right});
    }
    builder.AddBand(std::max(top, rect.top), std::min(bottom, rect.bottom), spans);
  }
  return builder.Finish();
}

RegionData RegionData::Intersect(const RECT& rect) const {
  return Combine(*this, RegionData(rect), RGN_AND);
}

// Bands must come from top to bottom, and their spans sorted by left edge, since each is compared
// only with the one before it. Rows 0–5 and then 5–10, both with the span [0, 20), become one
// rectangle of rows 0–10.
void RegionData::Builder::AddBand(int top, int bottom, const std::vector<Span>& spans) {
  if (bottom <= top) return;
  merged_.clear();
  for (const Span& s : spans) {
    if (s.second <= s.first) continue;
    if (!merged_.empty() && s.first <= merged_.back().second)
      merged_.back().second = std::max(merged_.back().second, s.second);
    else
      merged_.push_back(s);
  }
  if (merged_.empty()) return;
  // Merge with the previous band when it ends here and has the same spans.
  if (last_band_ < rects_.size() && rects_[last_band_].bottom == top &&
      rects_.size() - last_band_ == merged_.size()) {
    bool same = true;
    for (size_t i = 0; i < merged_.size(); ++i) {
      const RECT& r = rects_[last_band_ + i];
      if (r.left != merged_[i].first || r.right != merged_[i].second) {
        same = false;
        break;
      }
    }
    if (same) {
      for (size_t i = last_band_; i < rects_.size(); ++i) rects_[i].bottom = bottom;
      return;
    }
  }
  last_band_ = rects_.size();
  for (const Span& s : merged_) rects_.push_back(RECT{s.first, top, s.second, bottom});
}

RegionData RegionData::Builder::Finish() {
  RegionData out;
  out.rects_ = std::move(rects_);
  rects_.clear();
  last_band_ = 0;
  return out;
}

}  // namespace platform::gdi
