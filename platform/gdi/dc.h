// Internal: the device context behind an HDC, and the pixel target it draws into.
//
// Coordinates: logical + viewport origin = DC coordinates; DC coordinates + DC origin = target
// coordinates (the origin is non-zero only for surface DCs of child windows). The DC's own clip
// region is in DC coordinates; the system clip of a surface DC in target coordinates. The
// effective clip (target coordinates) is the intersection of both with the target's bounds and
// is cached until one of them changes. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/region_data.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/surface_store.h"

namespace platform::gdi {

struct Surface {
  int width = 0;
  int height = 0;
  PixelWords pixels;           // top-down, width words per row
  int dcs = 0;                 // DCs alive on it: while any, nothing is put away
  mutable SurfaceStore store;  // parts of `pixels` put away (surface_store.h)
};

// Where a DC's pixels are. mono targets hold only 0xFF000000 and 0xFFFFFFFF.
struct Target {
  uint32_t* base = nullptr;  // row 0
  ptrdiff_t stride = 0;      // words from one row to the next (negative for bottom-up)
  int width = 0;
  int height = 0;
  bool mono = false;
  uint32_t* Row(int y) const { return base + stride * y; }
};

struct DcState {
  BitmapObject* bitmap = nullptr;  // memory DCs only
  PenObject* pen = nullptr;
  BrushObject* brush = nullptr;
  FontObject* font = nullptr;
  COLORREF bk_color = RGB(255, 255, 255);
  COLORREF text_color = RGB(0, 0, 0);
  COLORREF dc_brush_color = RGB(255, 255, 255);
  COLORREF dc_pen_color = RGB(0, 0, 0);
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretch_mode = BLACKONWHITE;
  int poly_fill_mode = ALTERNATE;
  UINT text_align = TA_LEFT | TA_TOP;
  POINT viewport{0, 0};
  POINT current{0, 0};
  POINT brush_org{0, 0};
  std::optional<RegionData> clip;  // DC coordinates
};

}  // namespace platform::gdi

struct HDC__ {
  platform::gdi::Surface* surface = nullptr;             // surface DCs
  POINT origin{0, 0};                                    // DC coordinates -> target coordinates
  std::optional<platform::gdi::RegionData> system_clip;  // target coordinates
  platform::gdi::DcState st;
  std::vector<platform::gdi::DcState> saved;

  // Effective clip cache.
  platform::gdi::RegionData eff_clip;
  bool eff_dirty = true;
  int eff_w = -1;
  int eff_h = -1;
};

namespace platform::gdi {

// The DC behind a handle when it is live.
HDC__* AsDC(HDC h);
Target TargetOf(HDC__* dc);
// TargetOf a DC whose pixels are read anywhere, not only inside its clip (a blit's source); a
// picture under the budget of decoded pictures it holds is read again if it was let go, and
// counts as shown (kept_bitmaps.h).
Target SourceTargetOf(HDC__* dc);
// TargetOf a DC about to be drawn into: a picture read from a source it holds becomes the
// program's own drawing (kept_bitmaps.h). TargetOf alone serves what needs only the size.
Target DrawTargetOf(HDC__* dc);
// A blit readies its source before it takes its destination's target: a kept picture read
// again, or shown, now cannot be let go for the destination's own read (nor the other way:
// pixels freed by a let-go are those of pictures not shown within the last second).
inline void ReadySource(HDC__* src) {
  if (src != nullptr && src->surface == nullptr) ReadyToRead(src->st.bitmap);
}
// The effective clip in target coordinates (up to date with the target's size).
const RegionData& EffectiveClip(HDC__* dc, const Target& t);
inline void ClipChanged(HDC__* dc) { dc->eff_dirty = true; }

// Logical point -> target coordinates.
inline int ToTargetX(const HDC__* dc, int x) { return x + dc->st.viewport.x + dc->origin.x; }
inline int ToTargetY(const HDC__* dc, int y) { return y + dc->st.viewport.y + dc->origin.y; }
RECT ToTarget(const HDC__* dc, const RECT& logical);

// Colours.
inline uint32_t Opaque(COLORREF c) {
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
         (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF ToColorRef(uint32_t px) {
  return RGB(static_cast<BYTE>(px >> 16), static_cast<BYTE>(px >> 8), static_cast<BYTE>(px));
}
// Nearer of black and white, as pens and brushes are drawn into monochrome bitmaps.
inline uint32_t MonoOf(uint32_t px) {
  int sum = static_cast<int>((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF);
  return sum >= 383 ? 0xFFFFFFFFu : 0xFF000000u;
}
// A colour as it is drawn on the target.
inline uint32_t ColorFor(const Target& t, COLORREF c) {
  uint32_t px = Opaque(c);
  return t.mono ? MonoOf(px) : px;
}
// Binary raster operation on 24-bit colours (alpha forced to 255).
inline uint32_t Rop2(int rop, uint32_t pen, uint32_t dst) {
  uint32_t t = static_cast<uint32_t>(rop - 1) & 0xF;
  uint32_t r = 0;
  if (t & 1) r |= ~pen & ~dst;
  if (t & 2) r |= ~pen & dst;
  if (t & 4) r |= pen & ~dst;
  if (t & 8) r |= pen & dst;
  return r | 0xFF000000u;
}
// Ternary raster operation (code = bits 16..23 of the ROP).
inline uint32_t Rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r | 0xFF000000u;
}
inline bool RopUsesSource(uint32_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
inline bool RopUsesPattern(uint32_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Brush evaluation: the colour of the brush at a target pixel, or false where the brush leaves
// the pixel alone (null brush, transparent hatch gaps).
class BrushPainter {
 public:
  BrushPainter(HDC__* dc, const BrushObject* brush, const Target& t);
  bool null() const { return null_; }
  bool solid() const { return solid_; }
  uint32_t solid_color() const { return color_; }
  bool At(int x, int y, uint32_t* out) const;

 private:
  const BrushObject* brush_;
  bool null_ = false;
  bool solid_ = false;
  uint32_t color_ = 0;
  uint32_t fore_ = 0, back_ = 0;  // mono pattern colours / hatch colours
  bool opaque_ = true;
  int org_x_ = 0, org_y_ = 0;
  bool mono_target_ = false;
};

// Calls f(row_pointer, y, x0, x1) for each part of row y from x0 to x1 (target coordinates)
// inside the clip.
template <typename F>
void ForEachClippedSpan(const RegionData& clip, const Target& t, int y, int x0, int x1, F&& f) {
  if (y < 0 || y >= t.height || x1 <= x0) return;
  auto [begin, end] = clip.BandAt(y);
  const auto& rects = clip.rects();
  for (size_t i = begin; i < end; ++i) {
    const RECT& r = rects[i];
    if (r.left >= x1) break;
    int a = x0 > r.left ? x0 : r.left;
    int b = x1 < r.right ? x1 : r.right;
    if (a < b) f(t.Row(y), y, a, b);
  }
}

// Calls f(row_pointer, y, x0, x1) for each row span of the rectangle inside the clip.
template <typename F>
void ForEachClippedRect(const RegionData& clip, const Target& t, const RECT& rc, F&& f) {
  for (const RECT& r : clip.rects()) {
    if (r.top >= rc.bottom) break;
    if (r.bottom <= rc.top) continue;
    int l = rc.left > r.left ? rc.left : r.left;
    int rt = rc.right < r.right ? rc.right : r.right;
    if (l >= rt) continue;
    int top = rc.top > r.top ? rc.top : r.top;
    int bottom = rc.bottom < r.bottom ? rc.bottom : r.bottom;
    for (int y = top; y < bottom; ++y) f(t.Row(y), y, l, rt);
  }
}

// Paints a list of per-row spans (target coordinates) with a brush through the DC's ROP2.
struct RowSpans {
  int y;
  int x0;
  int x1;
};
void PaintSpansWithBrush(HDC__* dc, const Target& t, const std::vector<RowSpans>& spans,
                         const BrushObject* brush, int rop2);
void PaintSpansWithColor(HDC__* dc, const Target& t, const std::vector<RowSpans>& spans,
                         uint32_t color, int rop2);
// Fills a target rectangle with a brush through a ternary ROP (PatBlt and FillRect).
void PatBltTarget(HDC__* dc, const Target& t, const RECT& rc, const BrushObject* brush,
                  uint32_t rop_code);

// The pen/brush currently in force (DC_PEN / DC_BRUSH resolved by the callers).
COLORREF PenColor(const HDC__* dc);

}  // namespace platform::gdi
