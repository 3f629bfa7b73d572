/*
 * Draws small pictures through the GDI calls of platform/gdi and compares pixels, raw bitmap words
 * and return values with results worked out by hand. The tests build their own DCs and bitmaps, so
 * they don't depend on one another's order; the exception is the switch set by SetAlphaBlendRuns,
 * which outlives a canvas and is put back after each blend. MaskedCopy, WordCanvas and MixedWords
 * serve the mask and blend tests. Cleanup follows one order: the old object is selected back, then
 * the bitmap or brush and its DC are deleted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gdi/blend_words.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "tests/gdi/gdi_test_util.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

// The colour-keyed copy through a monochrome mask, step by step as the skin code does it.
void MaskedCopy(HDC target, int x, int y, int w, int h, HBITMAP picture, int sx, int sy,
                COLORREF key) {
  HDC src = CreateCompatibleDC(target);
  // A bitmap can be held by one DC at a time, so the caller must have deselected the picture;
  // otherwise this selection fails and nothing of the picture is copied.
  HGDIOBJ old_src = SelectObject(src, picture);
  HDC color_dc = CreateCompatibleDC(target);
  // Made from the target and not from color_dc, because a fresh memory DC holds a monochrome
  // bitmap and would give a monochrome copy.
  HBITMAP color = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ old_color = SelectObject(color_dc, color);
  HDC mask_dc = CreateCompatibleDC(target);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ old_mask = SelectObject(mask_dc, mask);
  BitBlt(color_dc, 0, 0, w, h, src, sx, sy, SRCCOPY);
  // A colour to monochrome copy writes 1 where the source equals its DC's background colour and 0
  // elsewhere, so the key must be set before the next copy. The mask then holds 1 on key pixels.
  SetBkColor(color_dc, key);
  BitBlt(mask_dc, 0, 0, w, h, color_dc, 0, 0, SRCCOPY);
  // Going back to colour, mask 1 becomes the background colour and 0 the text colour. Black and
  // white here make the AND blacken the key pixels of the copy and leave the picture's own pixels
  // unchanged.
  SetBkColor(color_dc, RGB(0, 0, 0));
  SetTextColor(color_dc, RGB(255, 255, 255));
  BitBlt(color_dc, 0, 0, w, h, mask_dc, 0, 0, SRCAND);
  // The opposite colours on the target: the AND keeps the target under key pixels and clears it to
  // black where the picture will go.
  COLORREF old_bk = SetBkColor(target, RGB(255, 255, 255));
  COLORREF old_text = SetTextColor(target, RGB(0, 0, 0));
  BitBlt(target, x, y, w, h, mask_dc, 0, 0, SRCAND);
  // For each pixel one side is now black, so OR simply joins them. A key pixel gives (90, 80, 70)
  // | 0 and a picture pixel gives 0 | (10, 200, 30). Without the two ANDs before it the colours
  // would mix.
  BitBlt(target, x, y, w, h, color_dc, 0, 0, SRCPAINT);
  SetBkColor(target, old_bk);
  SetTextColor(target, old_text);
  SelectObject(mask_dc, old_mask);
  SelectObject(color_dc, old_color);
  SelectObject(src, old_src);
  DeleteObject(mask);
  DeleteObject(color);
  DeleteDC(mask_dc);
  DeleteDC(color_dc);
  DeleteDC(src);
}

// Runs each raster operation on the middle 2 x 2 block of a 4 x 4 canvas, so one call shows both
// the arithmetic inside and the untouched border outside. For SRCAND the channels are 0x0F & 0x55
// = 0x05, 0xF0 & 0x33 = 0x30 and 0x3C & 0xAA = 0x28.
TEST(BlitTest, RopTable) {
  const COLORREF s = RGB(0x0F, 0xF0, 0x3C), d = RGB(0x55, 0x33, 0xAA), p = RGB(0x81, 0x18, 0x7E);
  // A COLORREF from RGB has a zero top byte. Complementing sets that byte, so the expected values
  // built with ~ are masked again after it.
  auto bits = [](COLORREF c) { return c & 0xFFFFFF; };
  struct Case {
    DWORD rop;
    COLORREF expected;
  };
  // SRCERASE is source AND NOT destination, not the reverse: in red 0x0F & ~0x55 gives 0x0A, where
  // the reverse would give 0x50.
  const Case cases[] = {
      {SRCCOPY, s},
      {SRCAND, bits(s) & bits(d)},
      {SRCPAINT, bits(s) | bits(d)},
      {SRCINVERT, bits(s) ^ bits(d)},
      {NOTSRCCOPY, ~bits(s) & 0xFFFFFF},
      {SRCERASE, bits(s) & ~bits(d) & 0xFFFFFF},
      {MERGECOPY, bits(s) & bits(p)},
      {PATCOPY, p},
      {PATINVERT, bits(p) ^ bits(d)},
      {DSTINVERT, ~bits(d) & 0xFFFFFF},
      {BLACKNESS, RGB(0, 0, 0)},
      {WHITENESS, RGB(255, 255, 255)},
  };
  Canvas src(4, 4, s);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rop));
    Canvas dst(4, 4, d);
    // The brush matters to MERGECOPY, PATCOPY and PATINVERT only; selecting it for the others also
    // shows that they ignore it.
    HBRUSH brush = CreateSolidBrush(p);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.At(1, 1), c.expected);
    EXPECT_EQ(dst.At(2, 2), c.expected);
    EXPECT_EQ(dst.At(0, 0), d);
    EXPECT_EQ(dst.At(3, 3), d);
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
  // From past the destination's left edge, each column still takes its own source column.
  Canvas columns(3, 1);
  const COLORREF column_colours[3] = {RGB(0x11, 0x22, 0x33), RGB(0x0F, 0xF0, 0x3C),
                                      RGB(0xF0, 0x0F, 0xC3)};
  for (int x = 0; x < 3; ++x) SetPixel(columns.dc, x, 0, column_colours[x]);
  Canvas edge(3, 1, d);
  // The destination starts at -1, so column x takes source column x + 1: column 0 takes 1, column
  // 1 takes 2, and column 2 lies past the copied width and keeps its colour. Clipping the left
  // edge without moving the source start would shift the colours by one.
  EXPECT_TRUE(BitBlt(edge.dc, -1, 0, 3, 1, columns.dc, 0, 0, SRCAND));
  EXPECT_EQ(edge.At(0, 0), bits(column_colours[1]) & bits(d));
  EXPECT_EQ(edge.At(1, 0), bits(column_colours[2]) & bits(d));
  EXPECT_EQ(edge.At(2, 0), d);
}

// Checks both directions of the conversion that MaskedCopy rests on, then the depth that
// CreateCompatibleBitmap picks.
TEST(BlitTest, MonochromeConversions) {
  // Colour -> mono: the source DC's background colour becomes 1 (white).
  Canvas colour(2, 1, RGB(10, 20, 30));
  SetPixel(colour.dc, 1, 0, kMagenta);
  HDC mono_dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(mono_dc, 2, 1);  // the stock bitmap is mono
  BITMAP bm{};
  ASSERT_EQ(GetObject(mono, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(mono_dc, mono);
  // Set on the source DC, since that is the one consulted when copying to monochrome. Pixel 1 is
  // magenta and becomes white; pixel 0 differs and becomes black.
  SetBkColor(colour.dc, kMagenta);
  BitBlt(mono_dc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono_dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(mono_dc, 1, 0), RGB(255, 255, 255));
  // Mono -> colour: 1 takes the destination's background colour, 0 its text colour.
  Canvas out(2, 1);
  SetBkColor(out.dc, RGB(1, 2, 3));
  SetTextColor(out.dc, RGB(200, 100, 50));
  BitBlt(out.dc, 0, 0, 2, 1, mono_dc, 0, 0, SRCCOPY);
  EXPECT_EQ(out.At(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(out.At(1, 0), RGB(1, 2, 3));
  // A DC holding a colour bitmap makes colour bitmaps.
  HBITMAP c = CreateCompatibleBitmap(out.dc, 3, 3);
  GetObject(c, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(c);
  // A zero side gives a 1 x 1 monochrome bitmap even though the DC holds a colour one, while a
  // negative side gives null.
  HBITMAP empty = CreateCompatibleBitmap(out.dc, 0, 5);
  ASSERT_NE(empty, nullptr);
  GetObject(empty, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(empty);
  EXPECT_EQ(CreateCompatibleBitmap(out.dc, -1, 5), nullptr);
  SelectObject(mono_dc, old);
  DeleteObject(mono);
  DeleteDC(mono_dc);
}

// The keys at (1, 0) and (2, 1) of the picture land at (2, 1) and (3, 2) of the target, because
// the copy starts at (1, 1). Those two must keep the target's colour, as must the corners outside
// the copy.
TEST(BlitTest, MaskTechniqueKeepsKeyPixels) {
  Canvas picture(3, 2, RGB(10, 200, 30));
  SetPixel(picture.dc, 1, 0, kMagenta);
  SetPixel(picture.dc, 2, 1, kMagenta);
  SetPixel(picture.dc, 0, 1, RGB(254, 0, 255));  // near the key: copied
  Canvas target(5, 4, RGB(90, 80, 70));
  // SelectObject returns the bitmap it replaced, so held is the picture's bitmap, ready to be put
  // back after the copy.
  HGDIOBJ held = SelectObject(picture.dc, picture.old);  // free the picture for the helper
  MaskedCopy(target.dc, 1, 1, 3, 2, picture.bitmap, 0, 0, kMagenta);
  SelectObject(picture.dc, held);
  EXPECT_EQ(target.At(1, 1), RGB(10, 200, 30));
  EXPECT_EQ(target.At(2, 1), RGB(90, 80, 70));  // key: target kept
  EXPECT_EQ(target.At(3, 1), RGB(10, 200, 30));
  EXPECT_EQ(target.At(1, 2), RGB(254, 0, 255));
  EXPECT_EQ(target.At(3, 2), RGB(90, 80, 70));
  EXPECT_EQ(target.At(0, 0), RGB(90, 80, 70));
  EXPECT_EQ(target.At(4, 3), RGB(90, 80, 70));
  // The target's colours are back as they were.
  EXPECT_EQ(GetBkColor(target.dc), RGB(255, 255, 255));
}

// Each source pixel covers a 2 x 2 block of the target, so the key at (1, 0) leaves columns 2 and
// 3 of rows 0 and 1 alone. The pixel below left differs from the key by one in green and is still
// copied: the match is exact.
TEST(BlitTest, TransparentBltExactKeyAndStretch) {
  Canvas src(2, 2, RGB(1, 1, 1));
  SetPixel(src.dc, 1, 0, kMagenta);
  SetPixel(src.dc, 0, 1, RGB(255, 1, 255));
  Canvas dst(4, 4, RGB(50, 50, 50));
  EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, kMagenta));
  EXPECT_EQ(dst.At(0, 0), RGB(1, 1, 1));
  EXPECT_EQ(dst.At(1, 1), RGB(1, 1, 1));
  EXPECT_EQ(dst.At(2, 0), RGB(50, 50, 50));
  EXPECT_EQ(dst.At(3, 1), RGB(50, 50, 50));
  EXPECT_EQ(dst.At(0, 2), RGB(255, 1, 255));
  EXPECT_EQ(dst.At(3, 3), RGB(1, 1, 1));
  // Stretched from past the target's left edge, from a source rectangle that runs past its
  // bitmap's right edge: the columns outside either are left alone.
  Canvas row(3, 1, RGB(10, 10, 10));
  SetPixel(row.dc, 1, 0, kMagenta);
  SetPixel(row.dc, 2, 0, RGB(30, 30, 30));
  Canvas edge(6, 1, RGB(50, 50, 50));
  // Target column x takes source column 1 + floor((x + 1) * 3 / 6). Column 0 takes 1, the key, and
  // is kept; columns 1 and 2 take 2; columns 3 and 4 take 3, outside the bitmap; column 5 is past
  // the stretched width.
  EXPECT_TRUE(TransparentBlt(edge.dc, -1, 0, 6, 1, row.dc, 1, 0, 3, 1, kMagenta));
  const COLORREF expected[6] = {RGB(50, 50, 50), RGB(30, 30, 30), RGB(30, 30, 30),
                                RGB(50, 50, 50), RGB(50, 50, 50), RGB(50, 50, 50)};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(edge.At(x, 0), expected[x]) << x;
}

TEST(BlitTest, StretchBltNearestPixels) {
  Canvas src(4, 1);
  const COLORREF cols[4] = {RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0), RGB(40, 0, 0)};
  for (int i = 0; i < 4; ++i) SetPixel(src.dc, i, 0, cols[i]);
  Canvas up(8, 2);
  SetStretchBltMode(up.dc, COLORONCOLOR);
  EXPECT_TRUE(StretchBlt(up.dc, 0, 0, 8, 2, src.dc, 0, 0, 4, 1, SRCCOPY));
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(up.At(x, 0), cols[x / 2]);
    EXPECT_EQ(up.At(x, 1), cols[x / 2]);
  }
  Canvas down(2, 1);
  // Shrinking picks a single source pixel and doesn't mix: floor(i * 4 / 2) gives columns 0 and 2.
  StretchBlt(down.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(down.At(0, 0), cols[0]);
  EXPECT_EQ(down.At(1, 0), cols[2]);
  // Three onto five: floor(i * 3 / 5).
  Canvas odd(5, 1);
  // The source starts at column 1, so that is added to the floor: i = 3 gives 1 + floor(9 / 5) = 2
  // and i = 4 gives 1 + floor(12 / 5) = 3.
  StretchBlt(odd.dc, 0, 0, 5, 1, src.dc, 1, 0, 3, 1, SRCCOPY);
  const int expect[5] = {1, 1, 2, 2, 3};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(odd.At(x, 0), cols[expect[x]]);
  // Only the part of the source inside its bitmap is copied.
  Canvas partial(4, 1, RGB(7, 7, 7));
  EXPECT_TRUE(BitBlt(partial.dc, 0, 0, 4, 1, src.dc, 2, 0, SRCCOPY));
  EXPECT_EQ(partial.At(0, 0), cols[2]);
  EXPECT_EQ(partial.At(1, 0), cols[3]);
  EXPECT_EQ(partial.At(2, 0), RGB(7, 7, 7));
  // A negative width mirrors.
  Canvas mirror(4, 1);
  // From x 3 with width -4 the columns drawn are -1 to 2, so column 3 keeps the canvas's white.
  // Starting at 4, as below, covers 0 to 3, and column x then takes source column 3 - x.
  StretchBlt(mirror.dc, 3, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(mirror.At(3, 0), RGB(255, 255, 255));  // x 3 is the exclusive end
  Canvas mirror2(4, 1);
  StretchBlt(mirror2.dc, 4, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(mirror2.At(0, 0), cols[3]);
  EXPECT_EQ(mirror2.At(3, 0), cols[0]);
  // A source one pixel wide (a skin frame's stretched middle) fills each row with its colour;
  // a source column outside the bitmap leaves the destination as it was.
  Canvas wide(6, 2, RGB(7, 7, 7));
  EXPECT_TRUE(StretchBlt(wide.dc, 1, 0, 4, 2, src.dc, 3, 0, 1, 1, SRCCOPY));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(wide.At(x, y), x >= 1 && x < 5 ? cols[3] : RGB(7, 7, 7));
  Canvas outside(3, 1, RGB(7, 7, 7));
  // Column 4 is the first one past the four of the source.
  StretchBlt(outside.dc, 0, 0, 3, 1, src.dc, 4, 0, 1, 1, SRCCOPY);
  EXPECT_EQ(outside.At(1, 0), RGB(7, 7, 7));
}

TEST(BlitTest, AlphaBlendValues) {
  Canvas dst(2, 1, RGB(200, 100, 0));
  Canvas src(2, 1, RGB(0, 100, 200));
  // With no AC_SRC_ALPHA the source's own alpha byte is not used and 128 of 255 weighs the whole
  // source. The checks allow a difference of 1 for rounding.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  EXPECT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, half));
  COLORREF c = dst.At(0, 0);
  // 0*128/255 + 200*127/255 = 100; 100*128/255 + 100*127/255 = 100; 200*128/255 = 100.
  EXPECT_NEAR(GetRValue(c), 100, 1);
  EXPECT_NEAR(GetGValue(c), 100, 1);
  EXPECT_NEAR(GetBValue(c), 100, 1);
  // Per-pixel alpha: a premultiplied half-transparent red over blue.
  BITMAPINFO info{};
  // The negative height makes the DIB top-down; with one row it changes nothing in memory.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *static_cast<uint32_t*>(bits) = 0x80800000u;  // a=128, r=128 (premultiplied 255)
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, dib);
  Canvas blue(1, 1, RGB(0, 0, 255));
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // A premultiplied source is added as it is and only the destination is scaled by 255 - 128: red
  // is 128 + 0 and blue is 255 * 127 / 255 = 127. Multiplying the red by its alpha again would
  // give about 64.
  EXPECT_TRUE(AlphaBlend(blue.dc, 0, 0, 1, 1, mem, 0, 0, 1, 1, per_pixel));
  c = blue.At(0, 0);
  EXPECT_NEAR(GetRValue(c), 128, 1);
  EXPECT_EQ(GetGValue(c), 0);
  EXPECT_NEAR(GetBValue(c), 127, 1);
  // Both: the constant alpha scales the source first.
  Canvas blue2(1, 1, RGB(0, 0, 255));
  BLENDFUNCTION both{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  // The source's alpha and red both drop to 128 * 128 / 255, about 64, so the blue left is 255 *
  // (255 - 64) / 255 = 191.
  AlphaBlend(blue2.dc, 0, 0, 1, 1, mem, 0, 0, 1, 1, both);
  c = blue2.At(0, 0);
  EXPECT_NEAR(GetRValue(c), 64, 1);
  EXPECT_NEAR(GetBValue(c), 191, 1);
  // A source rectangle leaving the source fails.
  EXPECT_FALSE(AlphaBlend(blue2.dc, 0, 0, 1, 1, mem, 0, 0, 2, 1, both));
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
}

// A 32-bit DIB of the given words' kinds, selected into its own DC.
struct WordCanvas {
  // A positive height in the header means that memory starts with the bottom row, so bottom_up
  // only chooses the sign. The DC is a memory DC of its own, which allows one WordCanvas to be
  // drawn onto another.
  WordCanvas(int w, int h, bool bottom_up = false) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), w, bottom_up ? h : -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    words = static_cast<uint32_t*>(bits);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  // The bitmap leaves the DC first, since deleting it while selected would only be deferred.
  ~WordCanvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Copies the words in memory order, which for a bottom-up canvas begins with the lowest row. The
  // copy stays valid after the canvas is gone.
  std::vector<uint32_t> Words() const { return {words, words + width * height}; }
  // The caller must pass at most width * height words; the size is not checked here.
  void Set(const std::vector<uint32_t>& from) { std::copy(from.begin(), from.end(), words); }
  // A copy would release the same DC and bitmap twice.
  WordCanvas(const WordCanvas&) = delete;
  WordCanvas& operator=(const WordCanvas&) = delete;

  int width, height;
  // Points into the memory of the DIB section and is valid only as long as the bitmap lives.
  uint32_t* words;
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

// Source words of every kind a blend meets: premultiplied, opaque, empty, alpha at its ends,
// and words whose colour is above their alpha (not premultiplied), from a fixed seed.
std::vector<uint32_t> MixedWords(size_t count, uint32_t seed) {
  std::vector<uint32_t> out(count);
  uint32_t state = seed;
  // A linear congruential step that wraps at 32 bits, so a seed gives the same words on each run.
  // Its low bits repeat in short cycles, which is why the alpha and the kind of word are taken
  // from the top bits.
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (uint32_t& word : out) {
    const uint32_t r = next();
    const uint32_t alpha_edges[] = {0, 1, 127, 128, 254, 255};
    const uint32_t a = (next() >> 24) & 0xFF;
    // Scales each colour byte by the alpha, so none can exceed it: 200 with alpha 128 becomes 200
    // * 128 / 255 = 100.
    auto premultiplied = [&](uint32_t alpha) {
      uint32_t w = alpha << 24;
      for (int shift = 0; shift < 24; shift += 8)
        w |= (((r >> shift) & 0xFF) * alpha / 255) << shift;
      return w;
    };
    // The top four bits give 0 to 15, so kinds 0 to 3 come up three times in 16 and the last two
    // twice.
    switch ((r >> 28) % 6) {
      case 0:
        word = next();
        break;  // anything
      case 1:
        word = premultiplied(a);
        break;
      case 2:
        word = 0xFF000000u | (r & 0xFFFFFF);
        break;
      case 3:
        word = 0;
        break;
      case 4:
        word = premultiplied(alpha_edges[r % 6]);
        break;
      default:
        word = (a << 24) | (next() & 0xFFFFFF);
        break;
    }
  }
  return out;
}

// The blend of runs of words gives exactly the pixels of the pixel-by-pixel way, in every
// place a blend can be cut (the destination's edges, its clip region, a source rectangle
// inside its bitmap, a bottom-up source, one bitmap as source and destination) and stretched
// or shrunk, where a run's source pixels are the nearest ones.
TEST(BlitTest, AlphaBlendRunsGiveThePixelWaysPixels) {
  struct Geometry {
    const char* name;
    // The destination rectangle, then the source rectangle.
    int x, y, w, h, sx, sy, sw, sh;
    bool clip_with_hole = false;
    bool bottom_up_source = false;
    bool same_bitmap = false;
  };
  // Destination rectangles may leave the 44 x 33 canvas, but source rectangles must stay inside
  // it, as AlphaBlend fails otherwise. The third row, for one, reaches 3 + 40 = 43 and 2 + 30 =
  // 32. A new row has to keep to this.
  const Geometry geometries[] = {
      {"whole, at its size", 0, 0, 40, 30, 0, 0, 40, 30},
      {"past every edge", -7, -5, 40, 30, 0, 0, 40, 30},
      {"past the right and bottom", 17, 13, 40, 30, 3, 2, 40, 30},
      {"clip region with a hole", 2, 3, 36, 25, 1, 1, 36, 25, true},
      {"bottom-up source", 1, 1, 38, 28, 2, 2, 38, 28, false, true},
      {"one bitmap, overlapping", 5, 4, 30, 20, 0, 0, 30, 20, false, false, true},
      {"stretched", 0, 0, 40, 30, 3, 2, 17, 11},
      {"shrunk", 2, 1, 11, 9, 0, 0, 41, 31},
      {"stretched past the edges", -6, 20, 50, 30, 1, 1, 23, 13},
  };
  struct Blend {
    const char* name;
    BYTE constant;
    BYTE format;
  };
  const Blend blends[] = {
      {"opaque copy", 255, 0},          {"per-pixel", 255, AC_SRC_ALPHA},
      {"constant 128", 128, 0},         {"constant 1", 1, 0},
      {"constant 254", 254, 0},         {"constant 0", 0, 0},
      {"both, 128", 128, AC_SRC_ALPHA}, {"both, 254", 254, AC_SRC_ALPHA},
  };
  constexpr int kW = 44, kH = 33;
  const std::vector<uint32_t> source_words = MixedWords(kW * kH, 7);
  // The destination as a keyed frame starts (the key colour) and as a window's is (anything).
  const std::vector<std::vector<uint32_t>> destinations = {
      std::vector<uint32_t>(kW * kH, 0xFFFEFEFEu), MixedWords(kW * kH, 11)};
  for (const Geometry& g : geometries) {
    for (const Blend& b : blends) {
      for (const std::vector<uint32_t>& destination : destinations) {
        SCOPED_TRACE(std::string(g.name) + ", " + b.name +
                     (destination[0] == 0xFFFEFEFEu ? ", on the key" : ", on mixed words"));
        std::vector<uint32_t> results[2];
        for (bool runs : {true, false}) {
          // The call returns the former setting, restored after the blend. Only EXPECT checks
          // stand in between, as they let the test go on; an ASSERT that failed there would leave
          // the switch changed for later tests.
          const bool before = platform::gdi::SetAlphaBlendRuns(runs);
          WordCanvas dst(kW, kH);
          WordCanvas src(kW, kH, g.bottom_up_source);
          // When one bitmap is both source and destination, it must start with the source words,
          // and src then takes no part in the blend.
          dst.Set(g.same_bitmap ? source_words : destination);
          src.Set(source_words);
          if (g.clip_with_hole) {
            // The canvas less a block of columns 9 to 20 and rows 7 to 14, so rows crossing the
            // block are cut into two pieces. The DC keeps its own copy of the region, and both
            // handles can go at once.
            HRGN clip = CreateRectRgn(0, 0, kW, kH);
            HRGN hole = CreateRectRgn(9, 7, 21, 15);
            CombineRgn(clip, clip, hole, RGN_DIFF);
            SelectClipRgn(dst.dc, clip);
            DeleteObject(hole);
            DeleteObject(clip);
          }
          EXPECT_TRUE(AlphaBlend(dst.dc, g.x, g.y, g.w, g.h, g.same_bitmap ? dst.dc : src.dc, g.sx,
                                 g.sy, g.sw, g.sh,
                                 BLENDFUNCTION{AC_SRC_OVER, 0, b.constant, b.format}));
          results[runs ? 0 : 1] = dst.Words();
          platform::gdi::SetAlphaBlendRuns(before);
        }
        size_t differing = 0, first = 0;
        // Walks from the end to the start, so first ends up as the lowest differing index. With no
        // difference it stays 0, still a valid index for the message.
        for (size_t i = results[0].size(); i-- > 0;) {
          if (results[0][i] == results[1][i]) continue;
          ++differing;
          first = i;
        }
        EXPECT_EQ(0u, differing) << "first at word " << first << ": " << std::hex
                                 << results[0][first] << " against " << results[1][first];
        // The blend drew: the case says something about the arithmetic.
        if (b.constant > 0) {
          EXPECT_NE(results[1], g.same_bitmap ? source_words : destination);
        }
      }
    }
  }
}

TEST(BlitTest, GradientFillEnds) {
  Canvas c(11, 11);
  // Vertex colours are 16 bits wide with the 8-bit value in the high byte, so 0xFF00 is 255. The
  // second vertex lies at 11, just past the last column, so column 10 reaches 255 * 10 / 11 = 231
  // and not 255.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {11, 11, 0xFF00, 0x8000, 0, 0}};
  GRADIENT_RECT r{0, 1};
  EXPECT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(c.At(0, 5), RGB(0, 0, 0));
  EXPECT_EQ(GetRValue(c.At(10, 0)), 255 * 10 / 11);
  EXPECT_EQ(c.At(5, 0), c.At(5, 10));  // horizontal: constant down a column
  EXPECT_TRUE(GradientFill(c.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.At(0, 3), c.At(10, 3));
  // In the vertical mode the red grows down the rows.
  EXPECT_LT(GetRValue(c.At(0, 2)), GetRValue(c.At(0, 8)));
}

TEST(BlitTest, ClippingAndViewport) {
  Canvas c(10, 10);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  HRGN clip = CreateRectRgn(2, 2, 6, 6);
  EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
  DeleteObject(clip);  // the DC keeps its own copy
  // Taking the single pixel (3, 3) out leaves a hole, which one rectangle can't describe, while
  // the bounding box remains 2 to 6.
  EXPECT_EQ(ExcludeClipRect(c.dc, 3, 3, 4, 4), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 6);
  RECT all{0, 0, 10, 10};
  FillRect(c.dc, &all, black);
  EXPECT_EQ(c.At(1, 1), CLR_INVALID);  // outside the clip
  // Pixels outside the clip can't be read either, so the clip is removed before the drawing is
  // checked.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(c.At(6, 6), RGB(255, 255, 255));
  // The viewport origin moves logical coordinates, not clip regions.
  SetViewportOrgEx(c.dc, 5, 5, nullptr);
  // With the origin at (5, 5), logical (-5, -5) is device (0, 0), and the pixel set at logical (0,
  // 0) below is found at device (5, 5).
  EXPECT_EQ(c.At(-5, -5), RGB(255, 255, 255));
  SetPixel(c.dc, 0, 0, RGB(9, 9, 9));
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.At(5, 5), RGB(9, 9, 9));
  IntersectClipRect(c.dc, 0, 0, 5, 5);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 5);
  // The clip stays at device columns 0 to 4 while the origin moves to 1, so its left edge reads 0
  // - 1 = -1.
  OffsetViewportOrgEx(c.dc, 1, 1, nullptr);
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.left, -1);  // logical units
}

TEST(BlitTest, SaveAndRestoreState) {
  Canvas c(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  SelectObject(c.dc, pen);
  SetBkColor(c.dc, RGB(7, 7, 7));
  SetViewportOrgEx(c.dc, 2, 2, nullptr);
  IntersectClipRect(c.dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetTextColor(c.dc, RGB(5, 5, 5));
  // -1 undoes the latest save only. The text colour was changed after it and goes back; the
  // background colour was changed before it and stays.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(c.dc), RGB(7, 7, 7));
  DeleteObject(pen);  // still selected: deletion waits
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen);
  // Going back to level 1 restores the state from before the pen, colour, origin and clip changes,
  // and uses that level up: the same call at the end fails.
  EXPECT_TRUE(RestoreDC(c.dc, 1));
  EXPECT_EQ(GetObjectType(pen), 0u);  // freed once deselected
  EXPECT_EQ(GetBkColor(c.dc), RGB(255, 255, 255));
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
  EXPECT_FALSE(RestoreDC(c.dc, 1));
}

TEST(BlitTest, BitmapSelectionRules) {
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(a, bm);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(SelectObject(b, bm), nullptr);  // one DC at a time
  EXPECT_TRUE(DeleteObject(bm));            // deferred while selected
  // The deleted bitmap can still be read, because the DC goes on holding it until the stock one is
  // selected back.
  EXPECT_NE(GetPixel(a, 1, 1), CLR_INVALID);
  EXPECT_EQ(SelectObject(a, stock), bm);
  EXPECT_EQ(GetObjectType(bm), 0u);
  DeleteDC(a);
  DeleteDC(b);
  // A deleted DC's handle is refused from then on, both here and by GetPixel.
  EXPECT_FALSE(DeleteDC(a));
  EXPECT_EQ(GetPixel(a, 0, 0), CLR_INVALID);
}

TEST(BlitTest, DibSectionsAndDibBits) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};  // bottom-up
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(1, 2, 3));  // top-left is the last row in memory
  auto* words = static_cast<uint32_t*>(bits);
  // Memory holds the bottom row in words 0 to 2 and the top row in 3 to 5, so the top-left pixel
  // is word 3. A word has red above green above blue, the reverse of a COLORREF, and the mask
  // leaves the top byte out of the comparison.
  EXPECT_EQ(words[3] & 0xFFFFFF, 0x010203u);
  words[2] = 0xFF0A0B0Cu;  // bottom-right
  EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0x0A, 0x0B, 0x0C));
  // GetDIBits into a top-down buffer and back into a plain bitmap.
  uint32_t out[6] = {};
  BITMAPINFO q{};
  // The negative height asks for top-down rows: GetDIBits turns the picture over, with top-left in
  // out[0] and bottom-right in out[5].
  q.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetDIBits(dc, dib, 0, 2, out, &q, DIB_RGB_COLORS), 2);
  EXPECT_EQ(out[0] & 0xFFFFFF, 0x010203u);
  EXPECT_EQ(out[5] & 0xFFFFFF, 0x0A0B0Cu);
  HBITMAP plain = CreateBitmap(3, 2, 1, 32, nullptr);
  EXPECT_EQ(SetDIBits(dc, plain, 0, 2, out, &q, DIB_RGB_COLORS), 2);
  HDC dc2 = CreateCompatibleDC(nullptr);
  HGDIOBJ old2 = SelectObject(dc2, plain);
  EXPECT_EQ(GetPixel(dc2, 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc2, 2, 1), RGB(0x0A, 0x0B, 0x0C));
  // A top-down DIB stretched onto a DC.
  Canvas wide(6, 2);
  // The result is the number of source rows used, 2, and not a plain true. Each source column
  // fills two of the six.
  EXPECT_EQ(StretchDIBits(wide.dc, 0, 0, 6, 2, 0, 0, 3, 2, out, &q, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(wide.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(wide.At(1, 0), RGB(1, 2, 3));
  EXPECT_EQ(wide.At(5, 1), RGB(0x0A, 0x0B, 0x0C));
  SelectObject(dc2, old2);
  SelectObject(dc, old);
  DeleteObject(plain);
  DeleteObject(dib);
  DeleteDC(dc);
  DeleteDC(dc2);
}

TEST(BlitTest, SurfaceDCsUseOriginAndClip) {
  using namespace platform::gdi;
  Surface* s = CreateSurface(20, 10);
  HRGN clip = CreateRectRgn(5, 0, 15, 10);
  // The origin moves drawing to (5, 2), while the clip region is in the surface's own coordinates.
  // The rectangle below thus falls on columns 0 to 24 and rows 2 to 4, and the clip cuts it to
  // columns 5 to 14.
  HDC dc = CreateSurfaceDC(s, POINT{5, 2}, clip);
  DeleteObject(clip);
  RECT r{-5, 0, 20, 3};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBITMAP bm = CreateBitmap(1, 1, 1, 32, nullptr);
  EXPECT_EQ(SelectObject(dc, bm), nullptr);  // a window DC keeps its surface
  DeleteObject(bm);
  DeleteDC(dc);
  int w, h, stride;
  const uint32_t* px = SurfacePixels(s, &w, &h, &stride);
  ASSERT_EQ(w, 20);
  // The stride is in bytes, 20 * 4. The indexes below count words as row * width + column, which
  // holds only while rows have no padding.
  EXPECT_EQ(stride, 80);
  // Pixels never drawn are opaque black, not zero.
  EXPECT_EQ(px[2 * 20 + 4], 0xFF000000u);  // left of the clip
  EXPECT_EQ(px[2 * 20 + 5], 0xFFFFFFFFu);  // DC (0, 0) lands at (5, 2)
  EXPECT_EQ(px[4 * 20 + 14], 0xFFFFFFFFu);
  EXPECT_EQ(px[4 * 20 + 15], 0xFF000000u);  // right of the clip
  EXPECT_EQ(px[5 * 20 + 10], 0xFF000000u);  // below the rectangle
  ResizeSurface(s, 30, 5);
  // Pixels are fetched again after the resize, and a row is now 30 words long. The old picture
  // keeps its coordinates, and the added column 25 is opaque black.
  px = SurfacePixels(s, &w, &h, &stride);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(px[2 * 30 + 5], 0xFFFFFFFFu);  // kept
  EXPECT_EQ(px[2 * 30 + 25], 0xFF000000u);
  DestroySurface(s);
}

}  // namespace
