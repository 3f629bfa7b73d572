/*
 * Draws with the GDI helpers into small canvases and reads single pixels back to see where each
 * source pixel landed. The copy tests share a source whose columns all differ in colour, so one
 * pixel read back tells which column it came from. Settings of the target DC are given unusual
 * values before a call and read again after it, to show that the helper leaves them as they were.
 * The font and text picture tests check the created GDI objects themselves, by their attributes,
 * size and outline.
 */
#include <gtest/gtest.h>

#include "shell/DrawUtil.h"
#include "tests/gdi/gdi_test_util.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = kSkinKeyColor;

// A 4 x 2 source: columns red, green, magenta, blue; the second row is the same.
HBITMAP MakeSource() {
  // At 32 bits per pixel the colours read back exactly. Without initial bits the contents are
  // undefined, so the loop below must set all eight pixels.
  HBITMAP bitmap = CreateBitmap(4, 2, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF columns[] = {kRed, kGreen, kMagenta, kBlue};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(dc, x, y, columns[x]);
  // A bitmap can be selected into only one DC at a time, so it is released here before the tests
  // draw from it. The caller owns the returned handle.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

TEST(DrawUtilTest, PlainStretchedAndKeyedCopies) {
  HBITMAP source = MakeSource();
  {
    Canvas canvas(10, 4, kWhite);
    // Source columns 1 and 2 land on canvas columns 2 and 3; column 4 staying white shows that the
    // width is kept.
    DrawBitmap(canvas.dc, 2, 1, 2, 1, source, 1, 0);  // green, magenta
    EXPECT_EQ(canvas.At(2, 1), kGreen);
    EXPECT_EQ(canvas.At(3, 1), kMagenta);  // a plain copy keeps the key colour
    EXPECT_EQ(canvas.At(4, 1), kWhite);
  }
  {
    Canvas canvas(10, 4, kWhite);
    SetStretchBltMode(canvas.dc, HALFTONE);
    // Four columns by one row become eight by two, so each source pixel covers a 2 x 2 block: red
    // fills columns 0 and 1, blue 6 and 7.
    StretchDrawBitmap(canvas.dc, 0, 0, 8, 2, source, 0, 0, 4, 1);
    EXPECT_EQ(canvas.At(0, 0), kRed);
    EXPECT_EQ(canvas.At(1, 1), kRed);
    EXPECT_EQ(canvas.At(7, 0), kBlue);
    EXPECT_EQ(GetStretchBltMode(canvas.dc), HALFTONE);  // left as it was
  }
  {
    Canvas canvas(10, 4, RGB(7, 7, 7));
    SetBkColor(canvas.dc, RGB(1, 2, 3));
    SetTextColor(canvas.dc, RGB(4, 5, 6));
    // Source column x lands on canvas column x + 1. Magenta, source column 2, therefore falls on
    // column 3, where the grey must show through, while columns 0 and 5 lie outside the copy.
    DrawBitmapTransparent(canvas.dc, 1, 1, 4, 2, source, 0, 0, kMagenta);
    const struct {
      int x;
      COLORREF expected;
    } row[] = {{0, RGB(7, 7, 7)}, {1, kRed}, {2, kGreen}, {3, RGB(7, 7, 7)}, {4, kBlue},
               {5, RGB(7, 7, 7)}};
    for (const auto& c : row) {
      EXPECT_EQ(canvas.At(c.x, 1), c.expected) << c.x;
      EXPECT_EQ(canvas.At(c.x, 2), c.expected) << c.x;
    }
    EXPECT_EQ(canvas.At(2, 0), RGB(7, 7, 7));
    EXPECT_EQ(GetBkColor(canvas.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(4, 5, 6));
  }
  DeleteObject(source);
}

TEST(DrawUtilTest, RectFrameGoesThroughAllFourCorners) {
  Canvas canvas(10, 10, kWhite);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  // The right and bottom edges are part of this outline, so (6, 5) is drawn; GDI's own Rectangle
  // would stop at (5, 4).
  DrawRectFrame(canvas.dc, RECT{1, 1, 6, 5});
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
  for (POINT p : {POINT{1, 1}, POINT{5, 1}, POINT{6, 1}, POINT{6, 4}, POINT{6, 5}, POINT{1, 5},
                  POINT{1, 3}})
    EXPECT_EQ(canvas.At(p.x, p.y), kBlue) << p.x << "," << p.y;
  EXPECT_EQ(canvas.At(3, 3), kWhite);
}

TEST(DrawUtilTest, BitmapSizeAndDrawBitmapEx) {
  CBitmap empty;
  EXPECT_EQ(GetBitmapSize(&empty), CSize(0, 0));
  EXPECT_EQ(GetBitmapSize(nullptr), CSize(0, 0));
  CBitmap bitmap;
  // The CBitmap now owns the handle and deletes it when the test ends.
  bitmap.Attach(MakeSource());
  EXPECT_EQ(GetBitmapSize(&bitmap), CSize(4, 2));

  Canvas canvas(12, 4, kWhite);
  CDC dc;
  dc.Attach(canvas.dc);
  EXPECT_FALSE(DrawBitmapEx(&empty, &dc, 0, 0, 4, 2, 0, 0, 0, 0));
  EXPECT_FALSE(DrawBitmapEx(&bitmap, nullptr, 0, 0, 4, 2, 0, 0, 0, 0));
  dc.SetStretchBltMode(BLACKONWHITE);
  // Plain: width x height from the source point.
  EXPECT_TRUE(DrawBitmapEx(&bitmap, &dc, 0, 0, 2, 1, 3, 0, 0, 0));
  EXPECT_EQ(canvas.At(0, 0), kBlue);
  // Stretched when both source sizes are given; the mode is put back.
  EXPECT_TRUE(DrawBitmapEx(&bitmap, &dc, 4, 0, 8, 2, 0, 0, 1, 1));
  // One red source pixel is spread over columns 4 to 11 and rows 0 and 1, and this is its far
  // corner.
  EXPECT_EQ(canvas.At(11, 1), kRed);
  EXPECT_EQ(dc.GetStretchBltMode(), BLACKONWHITE);
  // A CDC deletes the DC it still holds when destroyed, so the canvas's DC has to be detached
  // first.
  dc.Detach();
}

TEST(DrawUtilTest, UiFontValues) {
  HFONT font = CreateUIFont(14, FW_BOLD, 6, true);
  LOGFONTW lf{};
  ASSERT_NE(GetObjectW(font, sizeof(lf), &lf), 0);
  // The height stays positive, which GDI reads as the cell height; a negative one would mean the
  // character height.
  EXPECT_EQ(lf.lfHeight, 14);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfWidth, 6);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(lf.lfQuality, 0);
  EXPECT_EQ(CString(lf.lfFaceName), u"SimSun");
  DeleteObject(font);
}

TEST(DrawUtilTest, TwoStateTextPicture) {
  HFONT font = CreateUIFont(12, FW_NORMAL, 0, false);
  CBitmap picture;
  picture.CreateBitmap(3, 3, 1, 32, nullptr);
  EXPECT_FALSE(CreateTextBitmap(nullptr, font, kRed, kBlue, kWhite, &picture, false));
  EXPECT_EQ(picture.m_hObject, nullptr);  // the old picture went anyway

  ASSERT_TRUE(CreateTextBitmap(u"房间 Room", font, kRed, kBlue, kWhite, &picture, true));
  HDC measure = CreateCompatibleDC(nullptr);
  HGDIOBJ old_font = SelectObject(measure, font);
  SIZE text{};
  // The length is in UTF-16 units: two Chinese characters, a space and four letters make 7.
  GetTextExtentPoint32W(measure, u"房间 Room", 7, &text);
  SelectObject(measure, old_font);
  DeleteDC(measure);
  const CSize size = GetBitmapSize(&picture);
  EXPECT_EQ(size.cx, text.cx);
  // The two states are stacked: with a text height of h, rows 0 to h - 1 hold the red state and
  // rows h to 2h - 1 the blue one.
  EXPECT_EQ(size.cy, 2 * text.cy);

  // Framed halves: the outline is in each half's colour; the rest is background or text.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture.m_hObject);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, size.cx - 1, text.cy - 1), kRed);
  EXPECT_EQ(GetPixel(dc, 0, text.cy), kBlue);
  EXPECT_EQ(GetPixel(dc, size.cx - 1, size.cy - 1), kBlue);
  bool red_inside_lower = false;
  // The one-pixel outline is left out on every side, so red found here would be the upper state's
  // colour used in the lower half.
  for (int y = text.cy + 1; y < size.cy - 1; ++y)
    for (int x = 1; x < size.cx - 1; ++x)
      if (GetPixel(dc, x, y) == kRed) red_inside_lower = true;
  EXPECT_FALSE(red_inside_lower);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
}

}  // namespace
