// Device contexts: creation, selection, attributes, saved states, clipping; surfaces.
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

namespace {

// The stock pen, brush and font go in here so that drawing code finds a tool of each kind
// selected. The bitmap stays null: CreateCompatibleDC adds one, a surface DC has none.
HDC__* NewDC() {
  auto* dc = new HDC__();
  dc->st.pen = StockPen(BLACK_PEN);
  dc->st.brush = StockBrush(WHITE_BRUSH);
  dc->st.font = StockFont(SYSTEM_FONT);
  RegisterDC(dc);
  return dc;
}

// `current` is true only for the state in force. A saved state's bitmap may meanwhile be selected
// into another DC, or again into this one, so dropping a save must leave `selected_in` as it is.
void ReleaseState(HDC__* dc, DcState& st, bool current) {
  if (current && st.bitmap && st.bitmap->selected_in == dc) st.bitmap->selected_in = nullptr;
  Release(st.bitmap);
  Release(st.pen);
  Release(st.brush);
  Release(st.font);
  st.bitmap = nullptr;
}

// SaveDC copies the state as plain pointers, so each copy needs references of its own;
// ReleaseState gives back the same four.
void RefState(const DcState& st) {
  AddRef(st.bitmap);
  AddRef(st.pen);
  AddRef(st.brush);
  AddRef(st.font);
}

}  // namespace

// A picture without pixels yields a null `base` together with a real width and height, so a
// non-zero size does not prove there is anything to write. The span and rectangle helpers do not
// test `base`; that is up to their callers.
Target TargetOf(HDC__* dc) {
  Target t;
  if (dc->surface) {
    t.base = dc->surface->pixels.data();
    t.stride = dc->surface->width;
    t.width = dc->surface->width;
    t.height = dc->surface->height;
  } else if (BitmapObject* bm = dc->st.bitmap) {
    t.width = bm->width;
    t.height = bm->height;
    t.mono = bm->mono;
    if (bm->pixels.empty()) {
      // A picture the budget let go or could not hold: its size, nothing to draw.
    } else if (bm->bottom_up) {
      // Row 0 is the last row in memory and the stride runs backwards. With width 4 and height 3,
      // `base` is word 8 and the stride -4, so Row(2) lands on word 0.
      t.base = bm->pixels.data() + static_cast<ptrdiff_t>(bm->height - 1) * bm->width;
      t.stride = -static_cast<ptrdiff_t>(bm->width);
    } else {
      t.base = bm->pixels.data();
      t.stride = bm->width;
    }
  }
  return t;
}

// Making the pixels ready comes before TargetOf, which takes the data pointer and tests for empty
// pixels at the moment it is called.
Target SourceTargetOf(HDC__* dc) {
  if (dc->surface) dc->surface->store.ReadyAll(*dc->surface);
  if (!dc->surface) ReadyToRead(dc->st.bitmap);
  return TargetOf(dc);
}

Target DrawTargetOf(HDC__* dc) {
  if (!dc->surface) TakeAsDrawing(dc->st.bitmap);
  return TargetOf(dc);
}

// The reference points into the DC's cache: the next call after a ClipChanged or a size change
// overwrites it, so use it before either can happen.
const RegionData& EffectiveClip(HDC__* dc, const Target& t) {
  // The size is part of the cache key because ResizeSurface changes a surface without telling the
  // DCs over it.
  if (!dc->eff_dirty && dc->eff_w == t.width && dc->eff_h == t.height) return dc->eff_clip;
  RegionData clip(RECT{0, 0, t.width, t.height});
  if (dc->system_clip) clip = RegionData::Combine(clip, *dc->system_clip, RGN_AND);
  if (dc->st.clip) {
    RegionData own = *dc->st.clip;
    // The DC's own clip is moved as a copy, since the stored one must stay in DC coordinates. With
    // origin (30, 20), a clip of {0, 0, 50, 50} becomes {30, 20, 80, 70}, ready to meet the system
    // clip and the bounds.
    own.Offset(dc->origin.x, dc->origin.y);
    clip = RegionData::Combine(clip, own, RGN_AND);
  }
  dc->eff_clip = std::move(clip);
  dc->eff_dirty = false;
  dc->eff_w = t.width;
  dc->eff_h = t.height;
  return dc->eff_clip;
}

RECT ToTarget(const HDC__* dc, const RECT& r) {
  RECT out{ToTargetX(dc, r.left), ToTargetY(dc, r.top), ToTargetX(dc, r.right),
           ToTargetY(dc, r.bottom)};
  return out;
}

// ---- Brushes -------------------------------------------------------------------------------

BrushPainter::BrushPainter(HDC__* dc, const BrushObject* brush, const Target& t)
    : brush_(brush), mono_target_(t.mono) {
  if (!brush || brush->style == BS_NULL) {
    null_ = true;
    return;
  }
  // The origin is kept in target coordinates, as At is asked about target pixels. The viewport has
  // no part in it, so moving the viewport does not shift a hatch or pattern.
  org_x_ = dc->origin.x + dc->st.brush_org.x;
  org_y_ = dc->origin.y + dc->st.brush_org.y;
  switch (brush->style) {
    case BS_SOLID:
      solid_ = true;
      // A brush flagged `dc_brush` takes its colour from the DC at this moment; a painter built
      // earlier keeps the old one after SetDCBrushColor.
      color_ = ColorFor(t, brush->dc_brush ? dc->st.dc_brush_color : brush->color);
      break;
    case BS_HATCHED:
      fore_ = ColorFor(t, brush->color);
      back_ = ColorFor(t, dc->st.bk_color);
      opaque_ = dc->st.bk_mode == OPAQUE;
      break;
    case BS_PATTERN:
      if (!brush->pattern) {
        null_ = true;
        break;
      }
      // A monochrome pattern takes the DC's colours: 0 the text colour, 1 the background.
      fore_ = ColorFor(t, dc->st.text_color);
      back_ = ColorFor(t, dc->st.bk_color);
      break;
    default:
      null_ = true;
  }
}

// False means the pixel must be left as it is, and `out` is then not set, so callers have to test
// the result before they use the colour.
bool BrushPainter::At(int x, int y, uint32_t* out) const {
  if (null_) return false;
  if (solid_) {
    *out = color_;
    return true;
  }
  if (brush_->style == BS_HATCHED) {
    // C++ remainders take the sign of the dividend, hence the second step: for x - org_x_ = -1, -1
    // % 8 is -1, then (-1 + 8) % 8 gives 7. Without it the hatch would break left of or above the
    // brush origin.
    int hx = ((x - org_x_) % 8 + 8) % 8;
    int hy = ((y - org_y_) % 8 + 8) % 8;
    bool on = false;
    switch (brush_->hatch) {
      case HS_HORIZONTAL:
        on = hy == 7;
        break;
      case HS_VERTICAL:
        on = hx == 7;
        break;
      case HS_FDIAGONAL:
        on = hx == hy;
        break;
      case HS_BDIAGONAL:
        on = hx == 7 - hy;
        break;
      case HS_CROSS:
        on = hx == 7 || hy == 7;
        break;
      case HS_DIAGCROSS:
        on = hx == hy || hx == 7 - hy;
        break;
    }
    if (on)
      *out = fore_;
    else if (opaque_)
      *out = back_;
    else
      return false;
    return true;
  }
  const Pattern& p = *brush_->pattern;
  int px = ((x - org_x_) % p.width + p.width) % p.width;
  int py = ((y - org_y_) % p.height + p.height) % p.height;
  // Alpha is forced to 255 because target pixels are kept opaque; the mono test below then looks
  // at the 24 colour bits only.
  uint32_t v = p.pixels[static_cast<size_t>(py) * p.width + px] | 0xFF000000u;
  if (p.mono)
    *out = (v & 0xFFFFFF) ? back_ : fore_;
  else
    *out = mono_target_ ? MonoOf(v) : v;
  return true;
}

// `color` must already be in the target's form, as ColorFor gives it: the R2_COPYPEN path writes
// the word unchanged, with no reduction to black and white for a mono target.
void PaintSpansWithColor(HDC__* dc, const Target& t, const std::vector<RowSpans>& spans,
                         uint32_t color, int rop2) {
  const RegionData& clip = EffectiveClip(dc, t);
  for (const RowSpans& s : spans) {
    ForEachClippedSpan(clip, t, s.y, s.x0, s.x1, [&](uint32_t* row, int, int a, int b) {
      if (rop2 == R2_COPYPEN)
        std::fill(row + a, row + b, color);
      else
        for (int x = a; x < b; ++x) row[x] = Rop2(rop2, color, row[x]);
    });
  }
}

void PaintSpansWithBrush(HDC__* dc, const Target& t, const std::vector<RowSpans>& spans,
                         const BrushObject* brush, int rop2) {
  BrushPainter bp(dc, brush, t);
  if (bp.null()) return;
  // A solid brush has one colour for every pixel, so it goes through the colour version and skips
  // the evaluation per pixel.
  if (bp.solid()) {
    PaintSpansWithColor(dc, t, spans, bp.solid_color(), rop2);
    return;
  }
  const RegionData& clip = EffectiveClip(dc, t);
  for (const RowSpans& s : spans) {
    ForEachClippedSpan(clip, t, s.y, s.x0, s.x1, [&](uint32_t* row, int y, int a, int b) {
      for (int x = a; x < b; ++x) {
        uint32_t c;
        // Pixels the brush leaves alone, such as the gaps of a transparent hatch, skip the ROP
        // too: even one that ignores the pen colour does not change them.
        if (bp.At(x, y, &c)) row[x] = Rop2(rop2, c, row[x]);
      }
    });
  }
}

void PatBltTarget(HDC__* dc, const Target& t, const RECT& rc, const BrushObject* brush,
                  uint32_t code) {
  const RegionData& clip = EffectiveClip(dc, t);
  BrushPainter bp(dc, brush, t);
  // An operation without a pattern must run even with a null brush. Code 0x55, for example, has
  // equal halves, so no pattern is asked for and Rop3 inverts the destination.
  bool uses_pattern = RopUsesPattern(code);
  if (code == 0xF0 && bp.null()) return;  // PATCOPY with a null brush draws nothing
  ForEachClippedRect(clip, t, rc, [&](uint32_t* row, int y, int a, int b) {
    if (code == 0xF0 && bp.solid()) {
      std::fill(row + a, row + b, bp.solid_color());
      return;
    }
    for (int x = a; x < b; ++x) {
      uint32_t p = 0;
      if (uses_pattern && !bp.At(x, y, &p)) continue;
      // No source takes part here, so its operand is fixed at 0.
      uint32_t v = Rop3(code, p, 0, row[x]);
      row[x] = t.mono ? MonoOf(v) : v;
    }
  });
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ---- Creation and selection ----------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted. A given one is only checked for being live: none of its attributes
  // or its bitmap's format are taken over.
  if (hdc && !AsDC(hdc)) return nullptr;
  HDC__* dc = NewDC();
  dc->st.bitmap = StockBitmap();
  return dc;
}

namespace platform::gdi {

// `clip` is in target coordinates and is copied, so the caller keeps its region. When it names no
// region, `system_clip` stays unset and only the surface's bounds limit the DC.
HDC CreateSurfaceDC(Surface* surface, POINT origin, HRGN clip) {
  if (!surface) return nullptr;
  HDC__* dc = NewDC();
  dc->surface = surface;
  // This count keeps the surface's pixels from being put away while the DC lives; DeleteDC takes
  // it back.
  ++surface->dcs;
  dc->origin = origin;
  // What the DC may touch is present for as long as it lives.
  if (RegionObject* r = AsRegion(clip)) {
    dc->system_clip = r->data;
    surface->store.Ready(*surface, r->data.rects());
  } else {
    surface->store.ReadyAll(*surface);
  }
  return dc;
}

// The system clip stays where it is, being in target coordinates, while the DC's own clip moves
// with the origin. That is why the cached clip is marked stale and the whole surface made ready,
// not just the part chosen at creation.
void SetDCOrigin(HDC hdc, POINT origin) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return;
  dc->origin = origin;
  if (dc->surface) dc->surface->store.ReadyAll(*dc->surface);
  ClipChanged(dc);
}

// Sizes below 1 become 1, so a surface has at least one pixel and its buffer is not empty. It
// starts as opaque black.
Surface* CreateSurface(int width, int height) {
  auto* s = new Surface();
  s->width = std::max(1, width);
  s->height = std::max(1, height);
  s->pixels = TakePixels(static_cast<size_t>(s->width) * s->height, 0xFF000000u);
  return s;
}

// Keeps the top left part that both sizes share. Going from 100x50 to 80x60 copies 80 words of
// each of the 50 old rows and leaves rows 50 to 59 opaque black. Pointers handed out by
// SurfacePixels are stale afterwards.
void ResizeSurface(Surface* s, int width, int height) {
  if (!s) return;
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == s->width && height == s->height) return;
  // Parts put away have to be back before the copy reads them, and the store must then forget what
  // it knew, as that described the old buffer.
  s->store.ReadyAll(*s);
  s->store.Forget();
  PixelWords pixels = TakePixels(static_cast<size_t>(width) * height, 0xFF000000u);
  int w = std::min(width, s->width), h = std::min(height, s->height);
  // Row by row, because the row length differs between the buffers whenever the width changes.
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * width,
                s->pixels.data() + static_cast<size_t>(y) * s->width, sizeof(uint32_t) * w);
  GivePixelsBack(s->pixels);
  s->pixels = std::move(pixels);
  s->width = width;
  s->height = height;
}

// DCs over the surface have to be deleted first: they hold a plain pointer to it, and DeleteDC
// still counts down through that pointer.
void DestroySurface(Surface* s) {
  if (s) s->store.Forget();
  if (s) GivePixelsBack(s->pixels);
  delete s;
}

// Everything is made ready first, so the empty rectangle passed on only serves to fetch the
// pointer and the sizes.
const uint32_t* SurfacePixels(const Surface* s, int* width, int* height, int* stride) {
  if (!s) return nullptr;
  s->store.ReadyAll(*s);
  return SurfacePixelsIn(s, RECT{0, 0, 0, 0}, width, height, stride);
}

// The pointer is to the surface's first pixel, not to the corner of `part`, and only `part` is
// asked to be ready. The stride is in bytes, four per pixel: 400 for a width of 100.
const uint32_t* SurfacePixelsIn(const Surface* s, const RECT& part, int* width, int* height,
                                int* stride) {
  if (!s) return nullptr;
  s->store.Ready(*s, part);
  if (width) *width = s->width;
  if (height) *height = s->height;
  if (stride) *stride = s->width * 4;
  return s->pixels.data();
}

// The rectangle is cut to the surface first; when nothing remains, `to` is left untouched.
void CopySurfacePixels(const Surface* s, const RECT& rect, char* to, size_t to_stride) {
  if (!s) return;
  const RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
               std::min<LONG>(rect.right, s->width), std::min<LONG>(rect.bottom, s->height)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  s->store.Copy(*s, r, to, to_stride);
}

size_t PutAwayUntouchedPixels(Surface* s) {
  // A DC alive may be drawing into any part it was made over.
  if (!s || s->dcs > 0) return 0;
  return s->store.PutAwayUntouched(*s);
}

// True means there is nothing further to do now, which includes a null surface or one with live
// DCs, so a caller that repeats until done does not spin. `given` is added to, not set, and so can
// sum over several surfaces.
bool PutAwayUntouchedPixelsFor(Surface* s, int64_t budget_ns, size_t* given) {
  if (!s || s->dcs > 0) return true;
  size_t bytes = 0;
  const bool done = s->store.PutAwayUntouchedFor(*s, budget_ns, &bytes);
  if (given) *given += bytes;
  return done;
}

}  // namespace platform::gdi

BOOL DeleteDC(HDC hdc) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  // The surface is reached through the DC, so the count goes down before the DC is freed.
  if (dc->surface) --dc->surface->dcs;
  UnregisterDC(dc);
  // Saves never restored still hold references, which are dropped here; only the state in force
  // may clear its bitmap's `selected_in`.
  for (DcState& st : dc->saved) ReleaseState(dc, st, false);
  ReleaseState(dc, dc->st, true);
  delete dc;
  return TRUE;
}

// Returns the object replaced, or null when the selection is refused, in which case the DC is
// unchanged.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !obj || !IsLiveObject(obj)) return nullptr;
  if (obj->delete_pending) return nullptr;
  DcState& st = dc->st;
  switch (obj->kind) {
    case ObjectKind::Bitmap: {
      auto* bm = static_cast<BitmapObject*>(obj);
      if (dc->surface) return nullptr;  // a window DC draws into its window only
      if (bm == st.bitmap) return bm;
      // A bitmap is selected into one DC at a time, as `selected_in` has room for one owner.
      if (bm->selected_in && bm->selected_in != dc) return nullptr;
      if (bm->stock && bm != StockBitmap()) return nullptr;
      BitmapObject* old = st.bitmap;
      AddRef(bm);
      // The stock bitmap is shared by memory DCs, so no owner is recorded for it; otherwise a
      // second DC could not select it.
      bm->selected_in = bm->stock ? nullptr : dc;
      st.bitmap = bm;
      if (old && old->selected_in == dc) old->selected_in = nullptr;
      ClipChanged(dc);
      HGDIOBJ result = old;
      Release(old);  // may free a bitmap whose deletion waited; result is then only a value
      return result;
    }
    case ObjectKind::Pen: {
      PenObject* old = st.pen;
      // The new reference is taken before the old one is dropped: when the current pen is selected
      // again, its count must not touch zero in between. Brushes and fonts follow the same order.
      AddRef(obj);
      st.pen = static_cast<PenObject*>(obj);
      Release(old);
      return old;
    }
    case ObjectKind::Brush: {
      BrushObject* old = st.brush;
      AddRef(obj);
      st.brush = static_cast<BrushObject*>(obj);
      Release(old);
      return old;
    }
    case ObjectKind::Font: {
      FontObject* old = st.font;
      AddRef(obj);
      st.font = static_cast<FontObject*>(obj);
      Release(old);
      return old;
    }
    case ObjectKind::Region:
      // For a region the result is the clip's type squeezed into a handle, not an object: it must
      // not be selected back or deleted. The region is copied, so the DC holds no reference to it.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, obj)));
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->st.bitmap;
    default:
      return nullptr;
  }
}

// The level returned counts from 1 and is what RestoreDC takes; 0 means failure.
int SaveDC(HDC hdc) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->st);
  RefState(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  int count = static_cast<int>(dc->saved.size());
  // With three saves, -1 gives 3 + -1 + 1 = 3, the latest, and -3 gives 1, the first; -4 gives 0
  // and fails below.
  int target = level < 0 ? count + level + 1 : level;  // the save level to go back to
  if (target < 1 || target > count) return FALSE;
  DcState wanted = dc->saved[target - 1];
  // The saved bitmap may have been selected into another DC since. This is tested before anything
  // is changed, so a refused restore leaves the DC and its saves intact.
  if (wanted.bitmap && wanted.bitmap != dc->st.bitmap && wanted.bitmap->selected_in &&
      wanted.bitmap->selected_in != dc)
    return FALSE;
  // The restored state keeps the saved state's references; drop the current one's and those
  // of the saves above it.
  for (int i = count - 1; i >= target; --i) ReleaseState(dc, dc->saved[i], false);
  BitmapObject* old_bitmap = dc->st.bitmap;
  // Cleared before the restored bitmap is marked as selected, so that the mark survives when both
  // states hold the same bitmap.
  if (old_bitmap && old_bitmap->selected_in == dc) old_bitmap->selected_in = nullptr;
  DcState current = dc->st;
  dc->st = std::move(wanted);
  dc->saved.resize(target - 1);
  if (dc->st.bitmap && !dc->st.bitmap->stock) dc->st.bitmap->selected_in = dc;
  // Released last, and with false because `selected_in` was already settled above; true would wipe
  // the fresh mark if the bitmap is the same.
  ReleaseState(dc, current, false);
  ClipChanged(dc);
  return TRUE;
}

namespace {
int g_screen_width = 1920;
int g_screen_height = 1080;
}  // namespace

void platform::gdi::SetScreenSize(int width, int height) {
  g_screen_width = width > 0 ? width : 1;
  g_screen_height = height > 0 ? height : 1;
}

// Only BITSPIXEL looks at the DC, so the other answers do not depend on the handle; without a live
// DC the depth is 32.
int GetDeviceCaps(HDC hdc, int index) {
  HDC__* dc = AsDC(hdc);
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case BITSPIXEL:
      return dc && !dc->surface && dc->st.bitmap && dc->st.bitmap->mono ? 1 : 32;
    case PLANES:
      return 1;
    case HORZRES:
      return g_screen_width;
    case VERTRES:
      return g_screen_height;
    default:
      return 0;
  }
}

// ---- Coordinates ---------------------------------------------------------------------------

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.viewport;
  dc->st.viewport = POINT{x, y};
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.viewport;
  dc->st.viewport.x += dx;
  dc->st.viewport.y += dy;
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->st.viewport;
  return TRUE;
}

// One offset serves both origins, the window origin being the viewport negated. SetWindowOrgEx(10,
// 20) stores (-10, -20), which puts logical (10, 20) at DC (0, 0) and replaces any viewport origin
// set before.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = POINT{-dc->st.viewport.x, -dc->st.viewport.y};
  dc->st.viewport = POINT{-x, -y};
  return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* org) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !org) return FALSE;
  *org = POINT{-dc->st.viewport.x, -dc->st.viewport.y};
  return TRUE;
}

// Device points here are DC coordinates: the DC's origin on its surface is not involved.
BOOL DPtoLP(HDC hdc, POINT* points, int count) {
  HDC__* dc = AsDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x -= dc->st.viewport.x;
    points[i].y -= dc->st.viewport.y;
  }
  return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) {
  HDC__* dc = AsDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    points[i].x += dc->st.viewport.x;
    points[i].y += dc->st.viewport.y;
  }
  return TRUE;
}

// ---- Attributes ----------------------------------------------------------------------------

#define PLATFORM_GDI_ATTR(Type, SetName, GetName, field, fail) \
  Type SetName(HDC hdc, Type value) {                          \
    HDC__* dc = AsDC(hdc);                                     \
    if (!dc) return fail;                                      \
    Type old = dc->st.field;                                   \
    dc->st.field = value;                                      \
    return old;                                                \
  }                                                            \
  Type GetName(HDC hdc) {                                      \
    HDC__* dc = AsDC(hdc);                                     \
    return dc ? dc->st.field : fail;                           \
  }

// These setters store any value unchecked, and the last argument is what both functions return for
// a dead handle.
PLATFORM_GDI_ATTR(COLORREF, SetBkColor, GetBkColor, bk_color, CLR_INVALID)
PLATFORM_GDI_ATTR(COLORREF, SetTextColor, GetTextColor, text_color, CLR_INVALID)
PLATFORM_GDI_ATTR(UINT, SetTextAlign, GetTextAlign, text_align, GDI_ERROR_INT)
#undef PLATFORM_GDI_ATTR

int SetBkMode(HDC hdc, int mode) {
  HDC__* dc = AsDC(hdc);
  // 0 is neither of the two modes, so as a result it can only mean failure, and the old mode
  // stays.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->st.bk_mode;
  dc->st.bk_mode = mode;
  return old;
}
int GetBkMode(HDC hdc) {
  HDC__* dc = AsDC(hdc);
  return dc ? dc->st.bk_mode : 0;
}
int SetROP2(HDC hdc, int rop2) {
  HDC__* dc = AsDC(hdc);
  // The range matters to Rop2, which takes the four bits of rop2 - 1 as its truth table: R2_BLACK
  // (1) gives 0 and sets no colour bit, R2_WHITE (16) gives 15 and sets them all.
  if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = rop2;
  return old;
}
int GetROP2(HDC hdc) {
  HDC__* dc = AsDC(hdc);
  return dc ? dc->st.rop2 : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
  HDC__* dc = AsDC(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->st.stretch_mode;
  dc->st.stretch_mode = mode;
  return old;
}
int GetStretchBltMode(HDC hdc) {
  HDC__* dc = AsDC(hdc);
  return dc ? dc->st.stretch_mode : 0;
}
int SetPolyFillMode(HDC hdc, int mode) {
  HDC__* dc = AsDC(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->st.poly_fill_mode;
  dc->st.poly_fill_mode = mode;
  return old;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.brush_org;
  dc->st.brush_org = POINT{x, y};
  return TRUE;
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dc_brush_color;
  dc->st.dc_brush_color = color;
  return old;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.dc_pen_color;
  dc->st.dc_pen_color = color;
  return old;
}

// ---- Clipping ------------------------------------------------------------------------------

namespace {

// The whole drawing area in DC coordinates (what "no clip region" means).
RegionData WholeArea(HDC__* dc) {
  Target t = TargetOf(dc);
  RegionData r(RECT{0, 0, t.width, t.height});
  r.Offset(-dc->origin.x, -dc->origin.y);
  return r;
}

// Reports the effective clip, not just the DC's own: the clip functions answer with what can
// really be drawn on, after the bounds and the system clip.
int ClipType(HDC__* dc) {
  Target t = TargetOf(dc);
  return EffectiveClip(dc, t).Type();
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return ERROR;
  RegionObject* r = AsRegion(rgn);
  if (!r) {
    // A null region is allowed only with RGN_COPY, where it removes the DC's own clip; the system
    // clip stays in force. A handle that is not null but names no region is an error.
    if (mode != RGN_COPY || rgn) return ERROR;
    dc->st.clip.reset();
  } else if (mode == RGN_COPY) {
    dc->st.clip = r->data;
  } else {
    // Without a clip, combining starts from the whole area, so that RGN_DIFF, for one, has
    // something to take away from.
    RegionData current = dc->st.clip ? *dc->st.clip : WholeArea(dc);
    dc->st.clip = RegionData::Combine(current, r->data, mode);
  }
  ClipChanged(dc);
  return ClipType(dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return ERROR;
  // Stored in DC coordinates, so later viewport changes do not move the clip. With the viewport at
  // x = 10, a left of 5 is kept as 15.
  RECT r{left + dc->st.viewport.x, top + dc->st.viewport.y, right + dc->st.viewport.x,
         bottom + dc->st.viewport.y};
  RegionData rect(r);
  // With no clip yet the rectangle alone is enough, since EffectiveClip cuts it to the target
  // anyway.
  dc->st.clip = dc->st.clip ? RegionData::Combine(*dc->st.clip, rect, RGN_AND) : rect;
  ClipChanged(dc);
  return ClipType(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return ERROR;
  RECT r{left + dc->st.viewport.x, top + dc->st.viewport.y, right + dc->st.viewport.x,
         bottom + dc->st.viewport.y};
  RegionData current = dc->st.clip ? *dc->st.clip : WholeArea(dc);
  dc->st.clip = RegionData::Combine(current, RegionData(r), RGN_DIFF);
  ClipChanged(dc);
  return ClipType(dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return ERROR;
  // With no clip of its own the DC has nothing to move, and the call just reports the type.
  if (dc->st.clip) dc->st.clip->Offset(dx, dy);
  ClipChanged(dc);
  return ClipType(dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !rect) return ERROR;
  Target t = TargetOf(dc);
  const RegionData& clip = EffectiveClip(dc, t);
  RECT box = clip.Box();
  // From target back to logical coordinates, the reverse of ToTarget. An empty clip's box is
  // passed on unmoved.
  if (!clip.empty())
    OffsetRect(&box, -dc->origin.x - dc->st.viewport.x, -dc->origin.y - dc->st.viewport.y);
  *rect = box;
  return clip.Type();
}

// Gives only the DC's own clip, in DC coordinates, without the system clip or the bounds. A result
// of 0 means there is none and `rgn` is left as it was; -1 is an error.
int GetClipRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = AsDC(hdc);
  RegionObject* r = AsRegion(rgn);
  if (!dc || !r) return -1;
  if (!dc->st.clip) return 0;
  r->data = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return FALSE;
  Target t = TargetOf(dc);
  return EffectiveClip(dc, t).Contains(ToTargetX(dc, x), ToTargetY(dc, y));
}

// True as soon as part of the rectangle meets the effective clip; it need not lie wholly inside.
BOOL RectVisible(HDC hdc, const RECT* rect) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !rect) return FALSE;
  Target t = TargetOf(dc);
  return EffectiveClip(dc, t).Overlaps(ToTarget(dc, *rect));
}
