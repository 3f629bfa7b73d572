// RegionData: an area of the plane as a sorted, banded list of rectangles, the representation
// behind every HRGN and every DC clip.
//
// Invariants: rectangles ordered by top, then left; rectangles of one band share top and
// bottom and neither overlap nor touch; vertically adjacent bands never have identical spans
// (they are merged). Equal areas therefore have equal lists. Plain value type, no shared state.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::gdi {

class RegionData {
 public:
  using Span = std::pair<int, int>;  // [first, second) along x

  RegionData() = default;
  explicit RegionData(const RECT& rect) { SetRect(rect); }

  bool empty() const { return rects_.empty(); }
  const std::vector<RECT>& rects() const { return rects_; }
  RECT Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Type() const;

  void SetRect(const RECT& rect);
  void Clear() { rects_.clear(); }
  void Offset(int dx, int dy);
  bool Contains(int x, int y) const;
  bool Overlaps(const RECT& rect) const;
  bool operator==(const RegionData& other) const;

  // mode: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF (a minus b), RGN_COPY (a).
  static RegionData Combine(const RegionData& a, const RegionData& b, int mode);
  RegionData Intersect(const RECT& rect) const;

  // Indexes [begin, end) of the band holding row y; begin == end when no band holds it.
  std::pair<size_t, size_t> BandAt(int y) const;

  // Builds a region band by band, from the top down. Bands may be given in any order of
  // height as long as each starts at or below the end of the previous one.
  class Builder {
   public:
    // spans: sorted by first; overlapping or touching spans are merged here.
    void AddBand(int top, int bottom, const std::vector<Span>& spans);
    RegionData Finish();

   private:
    std::vector<RECT> rects_;
    size_t last_band_ = 0;  // index of the first rectangle of the last band
    std::vector<Span> merged_;
  };

 private:
  // The region inside `rect`, which is not empty.
  RegionData ClipTo(const RECT& rect) const;

  std::vector<RECT> rects_;
};

}  // namespace platform::gdi
