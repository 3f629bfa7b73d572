// The region API on RegionData.
#include "platform/gdi/region.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/shape_spans.h"

using namespace platform::gdi;

namespace {

HRGN NewRegion(RegionData data) {
  RegionObject* r = NewObject<RegionObject>();
  r->data = std::move(data);
  return r;
}

}  // namespace

namespace platform::gdi {

std::vector<RECT> RegionRects(HRGN rgn) {
  RegionObject* r = AsRegion(rgn);
  return r ? r->data.rects() : std::vector<RECT>();
}

// Rectangles are united one at a time, so they may overlap and come in any order. A null `rects`
// gives an empty region, not a null handle.
HRGN CreateRegionFromRects(const RECT* rects, size_t count) {
  RegionData data;
  for (size_t i = 0; i < count && rects; ++i)
    data = RegionData::Combine(data, RegionData(rects[i]), RGN_OR);
  return NewRegion(std::move(data));
}

}  // namespace platform::gdi

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(RegionData(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// An ellipse is a rounded rectangle whose corner radii are half its sides: a 20 × 10 box gets
// radii 10 and 5, which leaves no straight edge.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return NewRegion(RoundRectRegion(left, top, right, bottom, std::abs(right - left) / 2.0,
                                   std::abs(bottom - top) / 2.0));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// `ew` and `eh` are the full width and height of the corner ellipse, so they are halved into
// radii; their sign is ignored.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  return NewRegion(
      RoundRectRegion(left, top, right, bottom, std::abs(ew) / 2.0, std::abs(eh) / 2.0));
}

// Any fill mode but WINDING counts as the alternate rule.
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  if (!points || count < 0) return nullptr;
  return NewRegion(PolygonRegion(points, count, fill_mode != WINDING));
}

// `dst` may also be a source: Combine builds its result apart and only then is it assigned. `src2`
// is looked at only when the mode is not RGN_COPY, so a copy may pass null there.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  RegionObject* d = AsRegion(dst);
  RegionObject* a = AsRegion(src1);
  if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->data = a->data;
    return d->data.Type();
  }
  RegionObject* b = AsRegion(src2);
  if (!b) return ERROR;
  d->data = RegionData::Combine(a->data, b->data, mode);
  return d->data.Type();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  RegionObject* r = AsRegion(rgn);
  if (!r) return ERROR;
  r->data.Offset(dx, dy);
  return r->data.Type();
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  RegionObject* r = AsRegion(rgn);
  if (!r) return FALSE;
  r->data.SetRect(RECT{left, top, right, bottom});
  return TRUE;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  RegionObject* r = AsRegion(rgn);
  return r && r->data.Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  RegionObject* r = AsRegion(rgn);
  if (!r || !rect) return FALSE;
  // Overlaps takes a rectangle with swapped edges for an empty one, so the corners are put in
  // order first: {10, 10, 0, 0} is tested as {0, 0, 10, 10}.
  RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  return r->data.Overlaps(n);
}

int GetRgnBox(HRGN rgn, RECT* box) {
  RegionObject* r = AsRegion(rgn);
  if (!r || !box) return ERROR;
  *box = r->data.Box();
  return r->data.Type();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = AsRegion(a);
  RegionObject* rb = AsRegion(b);
  if (!ra || !rb) return ERROR;
  return ra->data == rb->data;
}

namespace {

// One span for each row of each rectangle, moved from the DC's logical coordinates to the target's
// by its origin and viewport. With a total shift of (5, 5), the rectangle {0, 0, 10, 3} gives rows
// 5, 6 and 7, each from 5 to 15.
std::vector<RowSpans> SpansOf(HDC__* dc, const RegionData& data) {
  std::vector<RowSpans> spans;
  int ox = dc->origin.x + dc->st.viewport.x, oy = dc->origin.y + dc->st.viewport.y;
  for (const RECT& r : data.rects())
    for (int y = r.top; y < r.bottom; ++y) spans.push_back({y + oy, r.left + ox, r.right + ox});
  return spans;
}

}  // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  HDC__* dc = AsDC(hdc);
  RegionObject* r = AsRegion(rgn);
  BrushObject* b = AsBrush(brush);
  if (!dc || !r || !b) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  PaintSpansWithBrush(dc, t, SpansOf(dc, r->data), b, R2_COPYPEN);
  return TRUE;
}

// The DC is checked here because its brush is read before FillRgn makes its own checks.
BOOL PaintRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, dc->st.brush);
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = AsDC(hdc);
  RegionObject* r = AsRegion(rgn);
  if (!dc || !r) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  // R2_NOT flips what the target holds and takes nothing from the colour, hence the 0; inverting
  // the same region twice restores it.
  PaintSpansWithColor(dc, t, SpansOf(dc, r->data), 0, R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  HDC__* dc = AsDC(hdc);
  RegionObject* r = AsRegion(rgn);
  BrushObject* b = AsBrush(brush);
  if (!dc || !r || !b || width < 1 || height < 1) return FALSE;
  // The frame is the region minus the region shrunk by width and height: a pixel stays inside
  // the shrunk region when the region also holds the pixels that far away on all four sides.
  RegionData inner = r->data;
  RegionData shifted = r->data;
  // Each pass keeps the pixels whose neighbour on one side is in the region too. For a 10 × 10
  // square at 0 with width 2 and height 1, the shifts by 2 and -2 leave columns 2 to 7 and those
  // by 1 and -1 leave rows 1 to 8; the frame is the rest, two pixels wide at the sides and one
  // high at top and bottom.
  for (int pass = 0; pass < 4; ++pass) {
    shifted = r->data;
    int dx = pass == 0 ? width : pass == 1 ? -width : 0;
    int dy = pass == 2 ? height : pass == 3 ? -height : 0;
    shifted.Offset(dx, dy);
    inner = RegionData::Combine(inner, shifted, RGN_AND);
  }
  RegionData frame = RegionData::Combine(r->data, inner, RGN_DIFF);
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  PaintSpansWithBrush(dc, t, SpansOf(dc, frame), b, R2_COPYPEN);
  return TRUE;
}
