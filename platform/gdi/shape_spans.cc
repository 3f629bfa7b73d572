/*
 * Turns rounded rectangles and polygons into half-open runs of pixels, one row at a time, and
 * stacks the rows into regions. RoundRectRow and PolygonRow each answer for a single row, measured
 * along its centre line y + 0.5, and keep no state between calls. The two region constructors walk
 * y downwards and hand the rows to a Builder as bands one pixel high, the top-down order AddBand
 * needs.
 */
#include "platform/gdi/shape_spans.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

bool RoundRectRow(int left, int top, int right, int bottom, double rx, double ry, int y, int* x0,
                  int* x1) {
  if (right <= left || bottom <= top || y < top || y >= bottom) return false;
  // Radii are cut to half the size, so opposite corners can meet but not overlap, and oversized
  // radii give an ellipse.
  rx = std::min(rx, (right - left) / 2.0);
  ry = std::min(ry, (bottom - top) / 2.0);
  double yc = y + 0.5;
  double inset = 0;
  if (rx > 0 && ry > 0) {
    double cy = 0;
    bool corner = false;
    if (yc < top + ry) {
      cy = top + ry;
      corner = true;
    } else if (yc > bottom - ry) {
      cy = bottom - ry;
      corner = true;
    }
    if (corner) {
      double d = (yc - cy) / ry;
      // In a 4 by 4 ellipse, row 0 has d = -0.75 and k = 0.4375, so the inset is about 0.68 and
      // the row becomes [1, 3).
      double k = 1.0 - d * d;
      if (k < 0) return false;
      inset = rx - rx * std::sqrt(k);
    }
  }
  double lo = left + inset, hi = right - inset;
  // Pixels whose centres lie in [lo, hi].
  int a = static_cast<int>(std::ceil(lo - 0.5 - 1e-9));
  // The 1e-9 keeps a centre lying exactly on the outline from being lost to rounding.
  int b = static_cast<int>(std::floor(hi - 0.5 + 1e-9)) + 1;
  if (a < left) a = left;
  if (b > right) b = right;
  if (b <= a) return false;
  *x0 = a;
  *x1 = b;
  return true;
}

void PolygonRow(const POINT* pts, int count, bool alternate, int y,
                std::vector<RegionData::Span>* spans) {
  spans->clear();
  if (count < 3) return;
  double yc = y + 0.5;
  struct Cross {
    double x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int i = 0; i < count; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % count];
    if (a.y == b.y) continue;
    double y0 = a.y, y1 = b.y;
    int dir = 1;
    if (y0 > y1) {
      std::swap(y0, y1);
      dir = -1;
    }
    // Vertices have whole y and yc ends in .5, so a row never passes through a vertex and no
    // crossing counts twice.
    if (yc < y0 || yc >= y1) continue;
    double t = (yc - a.y) / static_cast<double>(b.y - a.y);
    xs.push_back({a.x + t * (b.x - a.x), dir});
  }
  std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
  int winding = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    winding += xs[i].dir;
    bool inside = alternate ? (i % 2 == 0) : winding != 0;
    if (!inside) continue;
    // A centre exactly on a left crossing is in and one on a right crossing is out, so polygons
    // sharing an edge don't both claim it.
    int a = static_cast<int>(std::ceil(xs[i].x - 0.5));
    int b = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
    if (a < b) {
      if (!spans->empty() && a <= spans->back().second)
        spans->back().second = std::max(spans->back().second, b);
      else
        spans->push_back({a, b});
    }
  }
}

RegionData RoundRectRegion(int left, int top, int right, int bottom, double rx, double ry) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  RegionData::Builder builder;
  std::vector<RegionData::Span> spans(1);
  for (int y = top; y < bottom; ++y) {
    int a, b;
    if (!RoundRectRow(left, top, right, bottom, rx, ry, y, &a, &b)) continue;
    spans[0] = {a, b};
    builder.AddBand(y, y + 1, spans);
  }
  return builder.Finish();
}

RegionData PolygonRegion(const POINT* points, int count, bool alternate) {
  RegionData::Builder builder;
  if (!points || count < 3) return builder.Finish();
  int top = points[0].y, bottom = points[0].y;
  for (int i = 1; i < count; ++i) {
    top = std::min<int>(top, points[i].y);
    bottom = std::max<int>(bottom, points[i].y);
  }
  std::vector<RegionData::Span> spans;
  for (int y = top; y < bottom; ++y) {
    PolygonRow(points, count, alternate, y, &spans);
    builder.AddBand(y, y + 1, spans);
  }
  return builder.Finish();
}

}  // namespace platform::gdi
