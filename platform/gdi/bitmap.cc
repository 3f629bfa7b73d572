// Bitmaps, DIBs, pixels and the blits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/blend_words.h"
#include "platform/gdi/dc.h"

namespace platform::gdi {

namespace {

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue. Monochrome bitmaps
// use the same words, written as one of these two values, so the same row loops can serve both
// formats.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// When false, AlphaBlend leaves its BlendRun paths and blends pixel by pixel instead.
bool g_alpha_blend_runs = true;

BitmapObject* NewBitmap(int width, int height, bool mono, bool scratch = false,
                        uint32_t fill = kBlack) {
  // Capping each side at 32767 keeps the pixel count below 2^30. Zero and negative sizes give
  // null, which the creating functions pass on as failure.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  BitmapObject* bm = NewObject<BitmapObject>();
  bm->width = width;
  bm->height = height;
  bm->mono = mono;
  const size_t count = static_cast<size_t>(width) * height;
  bm->pixels = scratch ? TakeScratchPixels(count, fill) : TakePixels(count, fill);
  return bm;
}

HBITMAP NewCompatibleBitmap(HDC hdc, int width, int height, bool scratch) {
  HDC__* dc = hdc ? AsDC(hdc) : nullptr;
  if (hdc && !dc) return nullptr;
  // Monochrome only when the DC draws on a selected bitmap that is itself monochrome; a null hdc
  // or a DC with a surface gives a colour bitmap.
  bool mono = dc && !dc->surface && dc->st.bitmap && dc->st.bitmap->mono;
  // An empty size gives a 1 x 1 monochrome bitmap, as on Windows, rather than no handle.
  if (width == 0 || height == 0) return NewBitmap(1, 1, true);
  return NewBitmap(width, height, mono, scratch);
}

// A source pixel converted to the destination's format (see gdi.h).
struct SourceConverter {
  bool src_mono, dst_mono;
  uint32_t src_bk;     // colour -> mono: this colour becomes white
  uint32_t one, zero;  // mono -> colour: white bits, black bits
  uint32_t operator()(uint32_t s) const {
    // Equal formats keep the colour but force the top byte to FF, so source alpha is not carried
    // over by a plain blit.
    if (src_mono == dst_mono) return s | kBlack;
    if (dst_mono) return ((s & 0xFFFFFF) == src_bk) ? kWhite : kBlack;
    return (s & 0xFFFFFF) ? one : zero;
  }
};

SourceConverter ConverterFor(const HDC__* dst, const Target& dt, const HDC__* src,
                             const Target& st) {
  SourceConverter c;
  c.src_mono = st.mono;
  c.dst_mono = dt.mono;
  // Colour to mono compares with the source DC's background, while mono to colour takes both of
  // its colours from the destination DC. With a white source background, white pixels become white
  // and other colours black.
  c.src_bk = Opaque(src->st.bk_color) & 0xFFFFFF;
  c.one = Opaque(dst->st.bk_color);
  c.zero = Opaque(dst->st.text_color);
  return c;
}

// Copies the source pixels a blit reads when source and destination share their pixels.
struct SourceCopy {
  std::vector<uint32_t> pixels;
  Target target;
};

Target SafeSource(const Target& src, const Target& dst, SourceCopy* copy) {
  // With a shared base, reading the live rows could pick up pixels the same blit has just written,
  // as when a bitmap is scrolled one row down onto itself.
  if (src.base != dst.base) return src;
  copy->pixels.resize(static_cast<size_t>(src.width) * src.height);
  for (int y = 0; y < src.height; ++y)
    std::memcpy(copy->pixels.data() + static_cast<size_t>(y) * src.width, src.Row(y),
                sizeof(uint32_t) * src.width);
  copy->target = src;
  copy->target.base = copy->pixels.data();
  // The copied rows are packed without gaps, so the stride becomes the width. The returned target
  // points into copy->pixels, so the caller's SourceCopy must outlive the drawing loop.
  copy->target.stride = src.width;
  return copy->target;
}

// Destination pixel i of a stretched run of `dst_len` takes source pixel map(i).
inline int StretchIndex(int i, int dst_len, int src_len) {
  // The division rounds down: 2 source pixels over 4 destination pixels give 0, 0, 1, 1, and 4
  // over 2 give 0 and 2. For 0 <= i < dst_len the result stays below src_len. The product is
  // formed in 64 bits because large extents could overflow an int.
  return static_cast<int>(static_cast<int64_t>(i) * src_len / dst_len);
}

// For each of the w destination columns of a stretch from sw source columns starting at sx, the
// source column it takes, or -1 outside the source bitmap (src_width wide): worked out once
// per blit rather than per pixel.
std::vector<int> StretchColumns(int w, int sw, int sx, int src_width, bool mirror_x = false) {
  std::vector<int> columns(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    int k = StretchIndex(i, w, sw);
    // Counts from the far end: with w = sw = 3 the columns read 2, 1, 0.
    if (mirror_x) k = sw - 1 - k;
    const int sxx = sx + k;
    // The source rectangle may hang over either edge. With sx = -1 and neither scaling nor
    // mirroring, the first entry is -1 and the blit leaves that destination pixel alone.
    columns[static_cast<size_t>(i)] = sxx < 0 || sxx >= src_width ? -1 : sxx;
  }
  return columns;
}

// The shared core of BitBlt and StretchBlt: target rectangles (x, y, w, h) and (sx, sy, sw, sh),
// w, h, sw, sh > 0; mirror flags reverse the source along that axis.
void StretchCore(HDC__* dst, const Target& dt, int x, int y, int w, int h, HDC__* src,
                 const Target& st_in, int sx, int sy, int sw, int sh, bool mirror_x, bool mirror_y,
                 uint32_t code) {
  const RegionData& clip = EffectiveClip(dst, dt);
  // src may be null for operations without a source, so what follows touches src and the source
  // rows only under this flag.
  bool uses_source = src && RopUsesSource(code);
  bool uses_pattern = RopUsesPattern(code);
  SourceCopy copy;
  Target st = uses_source ? SafeSource(st_in, dt, &copy) : st_in;
  SourceConverter conv{};
  if (uses_source) conv = ConverterFor(dst, dt, src, st);
  RECT rc{x, y, x + w, y + h};
  if (uses_source && code == 0xCC && w == sw && h == sh && !mirror_x && !mirror_y) {
    // The plain copy of every paint: no scaling, no pattern, one pass per row.
    ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
      int syy = sy + (ty - y);
      if (syy < 0 || syy >= st.height) return;
      // Narrows the span to columns that have a source pixel, so the loops need no test. With x =
      // 10, sx = -3 and st.width = 5, source column 0 lands on 13, giving from >= 13 and to <= 18.
      // If nothing overlaps, from is not below to and the loops do not run.
      int from = std::max(a, x - sx), to = std::min(b, x - sx + st.width);
      const uint32_t* srow = st.Row(syy);
      const int shift = sx - x;
      if (conv.src_mono == conv.dst_mono) {
        // Colour to colour (or mono to mono): a straight pass the compiler can widen.
        for (int tx = from; tx < to; ++tx) row[tx] = srow[tx + shift] | kBlack;
        return;
      }
      for (int tx = from; tx < to; ++tx) row[tx] = conv(srow[tx + shift]);
    });
    return;
  }
  if (uses_source && code == 0xCC) {
    // A stretched copy (a skin's frame stretches edges and middles of a few pixels across a
    // whole window): each destination column's source column is worked out once, and a source
    // one pixel wide fills the row with one colour.
    const std::vector<int> columns = StretchColumns(w, sw, sx, st.width, mirror_x);
    ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
      int j = StretchIndex(ty - y, h, sh);
      if (mirror_y) j = sh - 1 - j;
      const int syy = sy + j;
      if (syy < 0 || syy >= st.height) return;  // nothing outside the source bitmap
      const uint32_t* srow = st.Row(syy);
      if (sw == 1) {
        // With sw = 1 all entries of columns are equal, so the first one decides for the row; -1
        // leaves the row untouched.
        if (columns[0] >= 0) std::fill(row + a, row + b, conv(srow[columns[0]]));
        return;
      }
      for (int tx = a; tx < b; ++tx) {
        const int sxx = columns[static_cast<size_t>(tx - x)];
        if (sxx >= 0) row[tx] = conv(srow[sxx]);
      }
    });
    return;
  }
  BrushPainter bp(dst, dst->st.brush, dt);
  // Left empty when there is no source; the loop reads it only if uses_source is set.
  const std::vector<int> columns =
      uses_source ? StretchColumns(w, sw, sx, st.width, mirror_x) : std::vector<int>();
  ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
    const uint32_t* srow = nullptr;
    if (uses_source) {
      int j = StretchIndex(ty - y, h, sh);
      if (mirror_y) j = sh - 1 - j;
      int syy = sy + j;
      if (syy < 0 || syy >= st.height) return;  // nothing outside the source bitmap
      srow = st.Row(syy);
    }
    for (int tx = a; tx < b; ++tx) {
      uint32_t s = 0;
      if (uses_source) {
        const int sxx = columns[static_cast<size_t>(tx - x)];
        if (sxx < 0) continue;
        s = conv(srow[sxx]);
        if (code == 0xCC) {
          row[tx] = s;
          continue;
        }
      }
      uint32_t p = 0;
      // Where the brush yields no colour, the destination pixel stays as it was.
      if (uses_pattern && !bp.At(tx, ty, &p)) continue;
      uint32_t v = Rop3(code, p, s, row[tx]);
      // The raster operation works on whole words, so its result is brought back to black or white
      // for a monochrome target.
      row[tx] = dt.mono ? MonoOf(v) : v;
    }
  });
}

bool Blit(HDC dst_h, int x, int y, int w, int h, HDC src_h, int sx, int sy, int sw, int sh,
          DWORD rop) {
  HDC__* dst = AsDC(dst_h);
  if (!dst) return false;
  // Bits 16 to 23 select the ternary operation: SRCCOPY, 0x00CC0020, gives 0xCC.
  uint32_t code = (rop >> 16) & 0xFF;
  HDC__* src = nullptr;
  if (RopUsesSource(code)) {
    src = AsDC(src_h);
    if (!src) return false;
  }
  bool mirror_x = false, mirror_y = false;
  // A negative extent becomes a positive one that starts at the other edge: x = 10, w = -4 turns
  // into x = 6, w = 4. The mirror flag is toggled, not set, so two negative extents on one axis
  // cancel out. BitBlt depends on that, since it passes the same width and height for both sides.
  if (w < 0) {
    x += w;
    w = -w;
    mirror_x = !mirror_x;
  }
  if (h < 0) {
    y += h;
    h = -h;
    mirror_y = !mirror_y;
  }
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    mirror_x = !mirror_x;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    mirror_y = !mirror_y;
  }
  // An empty rectangle succeeds without drawing, and leaving here keeps a zero out of the divisor
  // in StretchIndex. Source extents count only when there is a source, because PatBlt passes zeros
  // for them.
  if (w == 0 || h == 0 || (src && (sw == 0 || sh == 0))) return true;
  ReadySource(src);
  Target dt = DrawTargetOf(dst);
  if (!dt.base) return false;
  Target st;
  if (src) {
    st = SourceTargetOf(src);
    if (!st.base) return false;
    // The source rectangle is mapped through its own DC, and x and y below through the
    // destination's, as the two can have different origins.
    sx = ToTargetX(src, sx);
    sy = ToTargetY(src, sy);
  }
  StretchCore(dst, dt, ToTargetX(dst, x), ToTargetY(dst, y), w, h, src, st, sx, sy, sw, sh,
              mirror_x, mirror_y, code);
  return true;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

// ---- Creation ------------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  return platform::gdi::NewCompatibleBitmap(hdc, width, height, false);
}

HBITMAP platform::gdi::CreateScratchBitmap(HDC hdc, int width, int height) {
  return NewCompatibleBitmap(hdc, width, height, true);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (planes != 1) return nullptr;
  BitmapObject* bm = NewBitmap(width, height, bpp == 1);
  // Without bits the bitmap is still valid and stays filled with kBlack.
  if (!bm || !bits) return bm;
  const auto* src = static_cast<const uint8_t*>(bits);
  if (bpp == 1) {
    // Rows of 1-bit data are padded to 16-bit words: a width of 17 takes (17 + 15) / 16 * 2 = 4
    // bytes. The leftmost pixel is the highest bit, so x = 10 tests 0x20 in byte 1.
    int row_bytes = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const uint8_t* r = src + static_cast<size_t>(y) * row_bytes;
      uint32_t* out = bm->Row(y);
      for (int x = 0; x < width; ++x) out[x] = (r[x >> 3] & (0x80 >> (x & 7))) ? kWhite : kBlack;
    }
  } else if (bpp == 32) {
    // 32-bit rows have no padding, so the block is copied in one go, top bytes included. The
    // caller must supply width * height * 4 bytes.
    std::memcpy(bm->pixels.data(), src, bm->pixels.size() * sizeof(uint32_t));
  }
  return bm;
}

HBITMAP CreateBitmapIndirect(const BITMAP* b) {
  if (!b) return nullptr;
  return CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void* section, DWORD) {
  // Cleared before the checks, so a failed call leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) ||
      h.biWidth <= 0 || h.biHeight == 0)
    return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Starts as zero words, alpha included, unlike the opaque black of the other bitmaps.
  BitmapObject* bm = NewBitmap(h.biWidth, height, false, false, 0u);
  if (!bm) return nullptr;
  bm->dib = true;
  bm->bottom_up = h.biHeight > 0;
  // The caller gets the bitmap's own pixel storage, not a copy, so the pointer is good only while
  // that storage neither moves nor goes away.
  if (bits) *bits = bm->pixels.data();
  return bm;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  // No dimension is stored; a valid bitmap reports 0 x 0, as GDI does when none has been set.
  if (!AsBitmap(bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}

namespace {

// Row r of a DIB buffer of the header's orientation.
uint8_t* DibRow(uint8_t* bits, const BITMAPINFOHEADER& h, int row_bytes, int abs_height, int y) {
  // y counts from the top of the picture. With 10 rows, y = 0 is buffer row 9 for a positive
  // biHeight and row 0 for a negative one.
  int r = h.biHeight > 0 ? abs_height - 1 - y : y;
  return bits + static_cast<size_t>(r) * row_bytes;
}

}  // namespace

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // A zero biBitCount without a buffer is a query: the header receives the bitmap's size and
  // format, and no pixels are read.
  if (!bits && h.biBitCount == 0) {
    h.biWidth = bm->width;
    h.biHeight = bm->height;
    h.biPlanes = 1;
    h.biBitCount = bm->mono ? 1 : 32;
    h.biCompression = BI_RGB;
    // DIB rows end on 4-byte boundaries: a monochrome width of 40 takes (40 + 31) / 32 * 4 = 8
    // bytes.
    h.biSizeImage = static_cast<DWORD>(((bm->width * h.biBitCount + 31) / 32) * 4 * bm->height);
    return bm->height;
  }
  if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
  // Rows are neither cropped nor scaled here, so the header has to name the bitmap's exact width.
  if (h.biWidth != bm->width) return 0;
  int abs_height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  int row_bytes = ((bm->width * h.biBitCount + 31) / 32) * 4;
  // With a depth but no buffer, only the needed buffer size is worked out, for the height the
  // header asks for.
  if (!bits) {
    h.biSizeImage = static_cast<DWORD>(row_bytes * abs_height);
    return abs_height;
  }
  ReadyToRead(bm);
  if (bm->pixels.empty()) return 0;  // a picture the budget of decoded pictures cannot hold
  // Scan lines count from the bottom of the picture, as DIBs do.
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int from_bottom = static_cast<int>(start + i);
    // Stops at the top of the bitmap or of the DIB, whichever comes first, so the returned count
    // can be smaller than lines.
    if (from_bottom >= bm->height || from_bottom >= abs_height) break;
    int y = bm->height - 1 - from_bottom;  // row of the bitmap, top-down
    // For a bottom-up DIB the subtraction here and the one in DibRow cancel and give buffer row i,
    // so the first requested scan line lands at the start of bits even when start is above 0.
    uint8_t* out = DibRow(static_cast<uint8_t*>(bits), h, row_bytes, abs_height,
                          abs_height - 1 - static_cast<int>(i));
    const uint32_t* in = bm->Row(y);
    for (int x = 0; x < bm->width; ++x) {
      uint32_t px = in[x];
      if (h.biBitCount == 32) {
        std::memcpy(out + x * 4, &px, 4);
      } else {
        // The low byte of a pixel word is blue, which a 24-bit DIB stores first.
        out[x * 3] = static_cast<uint8_t>(px);
        out[x * 3 + 1] = static_cast<uint8_t>(px >> 8);
        out[x * 3 + 2] = static_cast<uint8_t>(px >> 16);
      }
    }
    ++copied;
  }
  return copied;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || !info || !bits) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount != 32 && h.biBitCount != 24) return 0;
  int abs_height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The row size follows the DIB's width, not the bitmap's, because that is how the buffer is laid
  // out. Five 24-bit pixels take (120 + 31) / 32 * 4 = 16 bytes.
  int row_bytes = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
  // A wider DIB is cropped on the right; a narrower one leaves the remaining columns unwritten by
  // the loop.
  int width = std::min<int>(h.biWidth, bm->width);
  TakeAsDrawing(bm);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int from_bottom = static_cast<int>(start + i);
    if (from_bottom >= bm->height || from_bottom >= abs_height) break;
    int y = bm->height - 1 - from_bottom;
    const uint8_t* in = DibRow(const_cast<uint8_t*>(static_cast<const uint8_t*>(bits)), h,
                               row_bytes, abs_height, abs_height - 1 - static_cast<int>(i));
    uint32_t* out = bm->Row(y);
    for (int x = 0; x < width; ++x) {
      uint32_t px;
      // A 32-bit pixel keeps the top byte it came with, while a 24-bit one has no alpha and is
      // made opaque.
      if (h.biBitCount == 32)
        std::memcpy(&px, in + x * 4, 4);
      else
        px = kBlack | (in[x * 3 + 2] << 16) | (in[x * 3 + 1] << 8) | in[x * 3];
      out[x] = bm->mono ? MonoOf(px) : px;
    }
    ++copied;
  }
  return copied;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x, int src_y,
                      UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  if (!info || !bits) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int abs_height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The DIB is first unpacked into a temporary bitmap, so BitBlt can do the clipping and the
  // mapping to the device.
  HBITMAP tmp = CreateBitmap(h.biWidth, abs_height, 1, 32, nullptr);
  if (!tmp) return 0;
  int n = SetDIBits(hdc, tmp, start, lines, bits, info, usage);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  // src_y counts from the bottom of the DIB.
  int top = abs_height - src_y - static_cast<int>(height);
  BitBlt(hdc, x, y, static_cast<int>(width), static_cast<int>(height), mem, src_x, top, SRCCOPY);
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  return n;
}

// ---- Pixels --------------------------------------------------------------------------------

COLORREF GetPixel(HDC hdc, int x, int y) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return CLR_INVALID;
  if (!dc->surface) ReadyToRead(dc->st.bitmap);
  Target t = TargetOf(dc);
  int tx = ToTargetX(dc, x), ty = ToTargetY(dc, y);
  // A point outside the clip region has no readable colour, even if the bitmap has a pixel there.
  if (!t.base || !EffectiveClip(dc, t).Contains(tx, ty)) return CLR_INVALID;
  return ToColorRef(t.Row(ty)[tx]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  HDC__* dc = AsDC(hdc);
  if (!dc) return CLR_INVALID;
  Target t = DrawTargetOf(dc);
  int tx = ToTargetX(dc, x), ty = ToTargetY(dc, y);
  if (!t.base || !EffectiveClip(dc, t).Contains(tx, ty)) return CLR_INVALID;
  uint32_t px = ColorFor(t, color);
  t.Row(ty)[tx] = px;
  // Reports the colour that was stored, which on a monochrome target can differ from the one asked
  // for.
  return ToColorRef(px);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

// ---- Blits ---------------------------------------------------------------------------------

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
            DWORD rop) {
  return Blit(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF;
  // There is no source DC here, so operations that read one are refused.
  if (RopUsesSource(code)) return FALSE;
  return Blit(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
  return Blit(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, rop);
}

BOOL TransparentBlt(HDC dst_h, int x, int y, int w, int h, HDC src_h, int sx, int sy, int sw,
                    int sh, UINT key) {
  HDC__* dst = AsDC(dst_h);
  HDC__* src = AsDC(src_h);
  // Negative extents are refused, not mirrored as StretchBlt does.
  if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  ReadySource(src);
  Target dt = DrawTargetOf(dst), st = SourceTargetOf(src);
  if (!dt.base || !st.base) return FALSE;
  SourceCopy copy;
  st = SafeSource(st, dt, &copy);
  x = ToTargetX(dst, x);
  y = ToTargetY(dst, y);
  sx = ToTargetX(src, sx);
  sy = ToTargetY(src, sy);
  // The key is brought into the byte order of a pixel, and its top byte is dropped so that source
  // alpha plays no part in the comparison.
  uint32_t k = Opaque(key & 0xFFFFFF) & 0xFFFFFF;
  SourceConverter conv = ConverterFor(dst, dt, src, st);
  const RegionData& clip = EffectiveClip(dst, dt);
  // An animation's frame is drawn this way on every step: no division per pixel.
  const std::vector<int> columns = StretchColumns(w, sw, sx, st.width);
  ForEachClippedRect(clip, dt, RECT{x, y, x + w, y + h}, [&](uint32_t* row, int ty, int a, int b) {
    int syy = sy + StretchIndex(ty - y, h, sh);
    if (syy < 0 || syy >= st.height) return;
    const uint32_t* srow = st.Row(syy);
    const int* column = columns.data() - x;
    for (int tx = a; tx < b; ++tx) {
      const int sxx = column[tx];
      if (sxx < 0) continue;
      const uint32_t s = srow[sxx];
      // Compared before conv runs, so the key refers to the source's own colours and not to the
      // converted ones.
      if ((s & 0xFFFFFF) == k) continue;
      row[tx] = conv(s);
    }
  });
  return TRUE;
}

BOOL AlphaBlend(HDC dst_h, int x, int y, int w, int h, HDC src_h, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  HDC__* dst = AsDC(dst_h);
  HDC__* src = AsDC(src_h);
  if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || blend.BlendOp != AC_SRC_OVER)
    return FALSE;
  ReadySource(src);
  Target dt = DrawTargetOf(dst), st = SourceTargetOf(src);
  if (!dt.base || !st.base) return FALSE;
  x = ToTargetX(dst, x);
  y = ToTargetY(dst, y);
  sx = ToTargetX(src, sx);
  sy = ToTargetY(src, sy);
  // Checked after the mapping, because it concerns positions in the source bitmap itself. The
  // paths below index source rows and columns without a test and rely on this; it also means
  // StretchColumns cannot return -1 here.
  if (sx < 0 || sy < 0 || sx + sw > st.width || sy + sh > st.height) return FALSE;
  SourceCopy copy;
  st = SafeSource(st, dt, &copy);
  const uint32_t sca = blend.SourceConstantAlpha;
  const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  const RegionData& clip = EffectiveClip(dst, dt);
  const RECT rc{x, y, x + w, y + h};
  // A monochrome target takes neither run path, since its results have to pass through MonoOf in
  // the loop at the end.
  if (w == sw && h == sh && !dt.mono && g_alpha_blend_runs) {
    // No stretch (keying a picture's frames, drawing an icon at its size): each clipped span
    // of a row is one run of words.
    ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
      // When the clip cuts off the left edge, a lies right of x, and the source run has to start a
      // - x pixels further in.
      BlendRun(row + a, st.Row(sy + (ty - y)) + sx + (a - x), b - a, sca, per_pixel);
    });
    return TRUE;
  }
  if (!dt.mono && g_alpha_blend_runs) {
    // A stretch (a page's pictures at their shown size): the nearest source pixels of a span
    // are gathered into a run first. The source rectangle lies inside its bitmap.
    const std::vector<int> columns = StretchColumns(w, sw, sx, st.width);
    std::vector<uint32_t> gathered(static_cast<size_t>(w));
    ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
      const uint32_t* srow = st.Row(sy + StretchIndex(ty - y, h, sh));
      // gathered is indexed from x, not from a. One buffer of w words serves all rows, and only
      // the clipped part is filled before it is blended.
      for (int tx = a; tx < b; ++tx) gathered[tx - x] = srow[columns[tx - x]];
      BlendRun(row + a, gathered.data() + (a - x), b - a, sca, per_pixel);
    });
    return TRUE;
  }
  // Rounds to the nearest value: mul(128, 128) is (16384 + 127) / 255 = 64, and mul(v, 255) gives
  // back v.
  auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
  ForEachClippedRect(clip, dt, rc, [&](uint32_t* row, int ty, int a, int b) {
    const uint32_t* srow = st.Row(sy + StretchIndex(ty - y, h, sh));
    for (int tx = a; tx < b; ++tx) {
      uint32_t s = srow[sx + StretchIndex(tx - x, w, sw)];
      uint32_t d = row[tx];
      uint32_t out = 0;
      if (!per_pixel) {
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
          // The two products are at most sca and 255 - sca, so their sum cannot pass 255 and spill
          // into the next channel.
          out |= (mul(sc, sca) + mul(dc, 255 - sca)) << shift;
        }
      } else {
        // Source colours count as already multiplied by their alpha, so they are scaled by sca
        // alone. With sca = 255, a channel of 64 with alpha 128 over 200 gives 64 + mul(200, 127)
        // = 164.
        uint32_t sa = mul((s >> 24) & 0xFF, sca);
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t sc = mul((s >> shift) & 0xFF, sca), dc = (d >> shift) & 0xFF;
          // The cap matters when a channel exceeds its alpha: 255 with alpha 0 over 10 would make
          // 265 and carry into the next channel.
          out |= std::min<uint32_t>(255, sc + mul(dc, 255 - sa)) << shift;
        }
      }
      row[tx] = dt.mono ? MonoOf(out) : out;
    }
  });
  return TRUE;
}

bool platform::gdi::SetAlphaBlendRuns(bool allowed) {
  // The earlier setting is returned so that a caller can restore it.
  const bool before = g_alpha_blend_runs;
  g_alpha_blend_runs = allowed;
  return before;
}

BOOL GradientFill(HDC hdc, TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
  HDC__* dc = AsDC(hdc);
  if (!dc || !v || !mesh) return FALSE;
  // The mesh is read as GRADIENT_RECT entries, so only the two rectangle modes are accepted.
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return FALSE;
  Target t = DrawTargetOf(dc);
  if (!t.base) return FALSE;
  const RegionData& clip = EffectiveClip(dc, t);
  const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  for (ULONG m = 0; m < nm; ++m) {
    // A bad index ends the call with FALSE, but rectangles earlier in the mesh are already painted
    // by then.
    if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) return FALSE;
    TRIVERTEX a = v[rects[m].UpperLeft], b = v[rects[m].LowerRight];
    // The gradient runs from a's side to b's side whatever their order.
    RECT rc{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    bool horizontal = mode == GRADIENT_FILL_RECT_H;
    int from = horizontal ? a.x : a.y;
    int to = horizontal ? b.x : b.y;
    int len = to - from;
    RECT trc = ToTarget(dc, rc);
    auto color_at = [&](int pos) {  // pos in logical units
      // If both vertices share a position, num = 0 and den = 1 avoid a division by zero and give
      // a's colour.
      int num = len == 0 ? 0 : pos - from;
      int den = len == 0 ? 1 : len;
      auto ch = [&](COLOR16 ca, COLOR16 cb) {
        // Channels have 16 bits, of which the top 8 are kept. From 0 to 0xFF00 over 100 units,
        // position 25 gives 65280 * 25 / 100 = 16320, and 16320 >> 8 = 63. When b lies before a,
        // num and den are both negative and the ratio stays positive. The product can exceed 32
        // bits, hence int64_t.
        int64_t c = ca + (static_cast<int64_t>(cb) - ca) * num / den;
        return static_cast<uint32_t>(c >> 8) & 0xFF;
      };
      uint32_t px =
          kBlack | (ch(a.Red, b.Red) << 16) | (ch(a.Green, b.Green) << 8) | ch(a.Blue, b.Blue);
      return t.mono ? MonoOf(px) : px;
    };
    // Rows and columns arrive in target coordinates, while from and to are logical; subtracting
    // these offsets brings them back.
    int ox = dc->origin.x + dc->st.viewport.x, oy = dc->origin.y + dc->st.viewport.y;
    ForEachClippedRect(clip, t, trc, [&](uint32_t* row, int ty, int x0, int x1) {
      if (horizontal) {
        for (int tx = x0; tx < x1; ++tx) row[tx] = color_at(tx - ox);
      } else {
        // A vertical gradient has one colour per row, so it is computed once and filled across.
        std::fill(row + x0, row + x1, color_at(ty - oy));
      }
    });
  }
  return TRUE;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!AsDC(hdc) || !info || !bits) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int abs_height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  HBITMAP tmp = CreateBitmap(h.biWidth, abs_height, 1, 32, nullptr);
  if (!tmp) return 0;
  int lines = SetDIBits(hdc, tmp, 0, static_cast<UINT>(abs_height), bits, info, usage);
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, tmp);
  // src_y counts from the bottom of the DIB.
  int top = abs_height - src_y - src_height;
  // top turns the bottom-based src_y into a row from the top: 100 rows, src_y = 0 and src_height =
  // 40 give 60, the lower 40 rows of the picture.
  BOOL ok = StretchBlt(hdc, x, y, width, height, mem, src_x, top, src_width, src_height, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  // Success is the number of scan lines taken from the DIB, not the number of rows drawn.
  return ok ? lines : 0;
}
