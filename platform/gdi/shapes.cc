// Lines and filled shapes, FillRect and friends. Wide pens draw inside the shape's outline.
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/shape_spans.h"

namespace platform::gdi {

namespace {

// On/off run lengths of the cosmetic pen styles.
struct DashPattern {
  // Runs at even indexes are on, odd ones off. The count must be even, or the parity would flip
  // when the index wraps to 0.
  int count;
  int runs[6];
};
constexpr DashPattern kDash{2, {18, 6}};
constexpr DashPattern kDot{2, {3, 3}};
constexpr DashPattern kDashDot{4, {9, 6, 3, 6}};
constexpr DashPattern kDashDotDot{6, {9, 3, 3, 3, 3, 3}};

// Null means the line is drawn without gaps, as for PS_SOLID and PS_INSIDEFRAME.
const DashPattern* PatternOf(int style) {
  switch (style) {
    case PS_DASH:
      return &kDash;
    case PS_DOT:
      return &kDot;
    case PS_DASHDOT:
      return &kDashDot;
    case PS_DASHDOTDOT:
      return &kDashDotDot;
    default:
      return nullptr;
  }
}

// The clip test is the only bounds check before the write, so the clip must lie inside the target.
void PutPixel(const RegionData& clip, const Target& t, int x, int y, uint32_t color, int rop2) {
  if (!clip.Contains(x, y)) return;
  uint32_t* p = t.Row(y) + x;
  *p = rop2 == R2_COPYPEN ? color : Rop2(rop2, color, *p);
}

// Joins overlapping or touching spans of a row, so that a ROP2 that depends on the destination is
// applied once per pixel. On one row, [0, 4) and [2, 6) become [0, 6).
void MergeRowSpans(std::vector<RowSpans>* spans) {
  std::sort(spans->begin(), spans->end(), [](const RowSpans& a, const RowSpans& b) {
    return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
  });
  std::vector<RowSpans> out;
  for (const RowSpans& s : *spans) {
    if (!out.empty() && out.back().y == s.y && s.x0 <= out.back().x1)
      out.back().x1 = std::max(out.back().x1, s.x1);
    else
      out.push_back(s);
  }
  spans->swap(out);
}

// A line in target coordinates with the DC's pen, the end point excluded.
void DrawLine(HDC__* dc, const Target& t, int x0, int y0, int x1, int y1) {
  const PenObject* pen = dc->st.pen;
  if (pen->style == PS_NULL || (x0 == x1 && y0 == y1)) return;
  const RegionData& clip = EffectiveClip(dc, t);
  uint32_t color = ColorFor(t, PenColor(dc));
  uint32_t back = ColorFor(t, dc->st.bk_color);
  bool opaque_gaps = dc->st.bk_mode == OPAQUE;
  int rop2 = dc->st.rop2;
  // Only pens up to one pixel wide are dashed; a wider pen with a dash style draws a continuous
  // line. The pattern starts at its first run on each call, so it doesn't carry over from one
  // segment to the next.
  const DashPattern* dash = pen->width <= 1 ? PatternOf(pen->style) : nullptr;
  int dash_index = 0, dash_left = dash ? dash->runs[0] : 0;

  // Bresenham's algorithm with dy kept negative, so one error term serves all eight directions.
  // From (0,0) to (4,2) err starts at 2 and the pixels are (0,0), (1,1), (2,1) and (3,2).
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  std::vector<RowSpans> wide;
  int w = pen->width;
  // The test comes before the drawing, which is what leaves the end point out.
  while (x != x1 || y != y1) {
    if (w > 1) {
      // A wide pen stamps a w by w square at each step. Width 3 covers x-1 to x+1; an even width
      // has its extra pixel to the right and below, so 4 covers x-1 to x+2.
      int h0 = (w - 1) / 2;
      for (int k = 0; k < w; ++k) wide.push_back({y - h0 + k, x - h0, x - h0 + w});
    } else if (!dash) {
      PutPixel(clip, t, x, y, color, rop2);
    } else {
      // Gaps get the background colour in OPAQUE mode and are left untouched otherwise.
      bool on = (dash_index % 2) == 0;
      if (on)
        PutPixel(clip, t, x, y, color, rop2);
      else if (opaque_gaps)
        PutPixel(clip, t, x, y, back, rop2);
      // Run lengths count steps, so a diagonal step uses up as much of a run as a straight one.
      if (--dash_left == 0) {
        dash_index = (dash_index + 1) % dash->count;
        dash_left = dash->runs[dash_index];
      }
    }
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  // Neighbouring stamps overlap heavily; they are collected first and merged so that each pixel is
  // painted once.
  if (!wide.empty()) {
    MergeRowSpans(&wide);
    PaintSpansWithColor(dc, t, wide, color, rop2);
  }
}

// A filled shape given row by row: the border (outer minus inner) with the pen's colour, the
// inside with the brush, both through the DC's ROP2. Coordinates are target coordinates.
void DrawRoundShape(HDC__* dc, const Target& t, RECT r, double rx, double ry) {
  // Splits each row into border and inside spans that don't overlap, so the brush and the pen
  // never both go through the ROP2 on one pixel.
  const PenObject* pen = dc->st.pen;
  bool null_pen = pen->style == PS_NULL;
  if (null_pen) {
    // Without a pen the shape is one pixel smaller at the right and the bottom.
    r.right -= 1;
    r.bottom -= 1;
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  int w = null_pen ? 0 : pen->width;
  std::vector<RowSpans> border, inside;
  for (int y = r.top; y < r.bottom; ++y) {
    int a, b;
    if (!RoundRectRow(r.left, r.top, r.right, r.bottom, rx, ry, y, &a, &b)) continue;
    int ia, ib;
    // The inner shape is the outer one moved in by the pen width, with its radii reduced to match.
    // For a square-cornered 10 by 10 shape and w = 2, row 5 gives border [0, 2) and [8, 10) and
    // inside [2, 8).
    bool has_inner = w == 0
                         ? (ia = a, ib = b, true)
                         : RoundRectRow(r.left + w, r.top + w, r.right - w, r.bottom - w,
                                        std::max(0.0, rx - w), std::max(0.0, ry - w), y, &ia, &ib);
    // Rows above or below the inner shape, or all rows when the pen is too wide to leave one, are
    // border from end to end.
    if (!has_inner) {
      border.push_back({y, a, b});
      continue;
    }
    if (ia > a) border.push_back({y, a, ia});
    if (ib < b) border.push_back({y, ib, b});
    inside.push_back({y, ia, ib});
  }
  PaintSpansWithBrush(dc, t, inside, dc->st.brush, dc->st.rop2);
  if (!null_pen) PaintSpansWithColor(dc, t, border, ColorFor(t, PenColor(dc)), dc->st.rop2);
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

// The position is stored in the DC's own coordinates and mapped to the target only when a line is
// drawn. The old position is handed out before it is overwritten.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.current;
  dc->st.current = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !pos) return FALSE;
  *pos = dc->st.current;
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  Target t = DrawTargetOf(dc);
  // With no pixels to draw on, the current position still moves and the call succeeds.
  if (t.base)
    DrawLine(dc, t, ToTargetX(dc, dc->st.current.x), ToTargetY(dc, dc->st.current.y),
             ToTargetX(dc, x), ToTargetY(dc, y));
  dc->st.current = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  // LineTo moves the current position, which Polyline must leave as it found it. Each segment
  // omits its end point, so joints are drawn by the next segment and the last point of all is not
  // drawn by a thin pen.
  POINT saved = dc->st.current;
  dc->st.current = points[0];
  for (int i = 1; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  dc->st.current = saved;
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  // Corners may come in any order; they are sorted before mapping.
  RECT r = ToTarget(dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)});
  const PenObject* pen = dc->st.pen;
  if (pen->style != PS_SOLID && pen->style != PS_INSIDEFRAME && pen->style != PS_NULL &&
      pen->width <= 1) {
    // A styled outline: the inside filled, then the four sides as one dashed path.
    std::vector<RowSpans> inside;
    // The fill stops one pixel short on each side, leaving the outline's pixels to the lines
    // below.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) inside.push_back({y, r.left + 1, r.right - 1});
    PaintSpansWithBrush(dc, t, inside, dc->st.brush, dc->st.rop2);
    // The sides run clockwise, each without its end point, so in a rectangle at least two pixels
    // each way every corner is drawn once.
    DrawLine(dc, t, r.left, r.top, r.right - 1, r.top);
    DrawLine(dc, t, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    DrawLine(dc, t, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
    DrawLine(dc, t, r.left, r.bottom - 1, r.left, r.top);
    return TRUE;
  }
  DrawRoundShape(dc, t, r, 0, 0);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  RECT r = ToTarget(dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)});
  // These radii come from the full size. If a null pen then shrinks the shape by a pixel,
  // RoundRectRow cuts them to the new half size and it stays an ellipse.
  DrawRoundShape(dc, t, r, (r.right - r.left) / 2.0, (r.bottom - r.top) / 2.0);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ew, int eh) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  RECT r = ToTarget(dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                             std::max(top, bottom)});
  // The caller gives the full width and height of the corner ellipse, with either sign; the radii
  // are half of that.
  DrawRoundShape(dc, t, r, std::abs(ew) / 2.0, std::abs(eh) / 2.0);
  return TRUE;
}

// Two points are accepted: PolygonRow finds no inside for them, and only the edges are drawn.
BOOL Polygon(HDC hdc, const POINT* points, int count) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  std::vector<POINT> pts(points, points + count);
  int top = INT32_MAX, bottom = INT32_MIN;
  for (POINT& p : pts) {
    p.x = ToTargetX(dc, p.x);
    p.y = ToTargetY(dc, p.y);
    top = std::min<int>(top, p.y);
    bottom = std::max<int>(bottom, p.y);
  }
  std::vector<RowSpans> inside;
  std::vector<RegionData::Span> row;
  bool alternate = dc->st.poly_fill_mode == ALTERNATE;
  // Only rows on the target are scanned, so a polygon reaching far outside costs no extra rows.
  for (int y = std::max(top, 0); y < std::min(bottom, t.height); ++y) {
    PolygonRow(pts.data(), count, alternate, y, &row);
    for (auto& s : row) inside.push_back({y, s.first, s.second});
  }
  // The fill goes first because it can cover pixels the outline also uses; the edges are then
  // drawn over it.
  PaintSpansWithBrush(dc, t, inside, dc->st.brush, dc->st.rop2);
  for (int i = 0; i < count; ++i) {
    const POINT& a = pts[i];
    // The modulo joins the last point back to the first.
    const POINT& b = pts[(i + 1) % count];
    DrawLine(dc, t, a.x, a.y, b.x, b.y);
  }
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  HDC__* dc = AsDC(hdc);
  BrushObject* b = AsBrush(brush);
  if (!dc || !rect || !b) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  PatBltTarget(dc, t, ToTarget(dc, *rect), b, 0xF0);
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  HDC__* dc = AsDC(hdc);
  BrushObject* b = AsBrush(brush);
  if (!dc || !rect || !b) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  RECT r = ToTarget(dc, *rect);
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  PatBltTarget(dc, t, RECT{r.left, r.top, r.right, r.top + 1}, b, 0xF0);
  // In a rectangle one row high the bottom strip would be the top strip again. The side strips
  // leave out the top and bottom rows for the same reason, so no corner is painted twice.
  if (r.bottom - r.top > 1)
    PatBltTarget(dc, t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, 0xF0);
  PatBltTarget(dc, t, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, b, 0xF0);
  if (r.right - r.left > 1)
    PatBltTarget(dc, t, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, b, 0xF0);
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !rect) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  PatBltTarget(dc, t, ToTarget(dc, *rect), nullptr, 0x55);
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !rect) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  RECT r = ToTarget(dc, *rect);
  if (r.right <= r.left || r.bottom <= r.top) return TRUE;
  const RegionData& clip = EffectiveClip(dc, t);
  // Every other pixel of the outline, by the parity of its position, inverted.
  auto flip = [&](int x, int y) {
    // The XOR flips the colour bits and leaves alpha alone, so drawing the same rectangle again at
    // the same place restores the pixels.
    if (((x + y) & 1) == 0 && clip.Contains(x, y)) t.Row(y)[x] ^= 0x00FFFFFFu;
  };
  for (int x = r.left; x < r.right; ++x) {
    flip(x, r.top);
    // Without this test a rectangle one row high would have each pixel flipped twice and show
    // nothing. The column loop guards a width of one likewise, and skips the corner rows already
    // done here.
    if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    flip(r.left, y);
    if (r.right - 1 > r.left) flip(r.right - 1, y);
  }
  return TRUE;
}
