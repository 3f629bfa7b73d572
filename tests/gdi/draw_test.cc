/*
 * Draws with GDI calls into a small in-memory canvas and reads single pixels back, so each
 * expectation pins which pixels a line, shape or fill covers and in what colour. A drawing test
 * makes its own Canvas, sets pens, brushes or colours on its DC, and refills the canvas between
 * steps so that earlier ink cannot satisfy a later check. Pens and brushes that were selected are
 * swapped out before they are deleted. The last test needs no canvas and queries stock objects
 * directly.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/gdi/gdi_test_util.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The end point is excluded in whatever direction the line runs: from (6, 6) to (1, 6) the pixels
// from x = 6 down to 2 are drawn and x = 1 stays white. The current position still moves to the
// excluded point, so a following LineTo would join on without a gap.
TEST(DrawTest, LineToLeavesTheLastPixel) {
  struct Case {
    POINT from, to;
    POINT drawn_last, not_drawn;
  };
  const Case cases[] = {
      {{1, 1}, {6, 1}, {5, 1}, {6, 1}},
      {{1, 1}, {1, 6}, {1, 5}, {1, 6}},
      {{6, 6}, {1, 6}, {2, 6}, {1, 6}},
      {{1, 1}, {5, 5}, {4, 4}, {5, 5}},
  };
  for (const Case& c : cases) {
    Canvas cv(8, 8);
    MoveToEx(cv.dc, c.from.x, c.from.y, nullptr);
    EXPECT_TRUE(LineTo(cv.dc, c.to.x, c.to.y));
    EXPECT_EQ(cv.At(c.from.x, c.from.y), kBlack);
    EXPECT_EQ(cv.At(c.drawn_last.x, c.drawn_last.y), kBlack);
    EXPECT_EQ(cv.At(c.not_drawn.x, c.not_drawn.y), kWhite);
    POINT cur;
    GetCurrentPositionEx(cv.dc, &cur);
    EXPECT_EQ(cur.x, c.to.x);
  }
}

TEST(DrawTest, InvertingDottedLineTwiceRestores) {
  Canvas cv(12, 3, RGB(10, 20, 30));
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  HGDIOBJ old = SelectObject(cv.dc, dot);
  // In TRANSPARENT mode the gaps keep what lies beneath; OPAQUE would paint them in the DC's
  // background colour and pixel 3 would change.
  SetBkMode(cv.dc, TRANSPARENT);
  MoveToEx(cv.dc, 0, 1, nullptr);
  LineTo(cv.dc, 12, 1);
  // Three on, three off.
  EXPECT_EQ(cv.At(0, 1), kRed);
  EXPECT_EQ(cv.At(2, 1), kRed);
  EXPECT_EQ(cv.At(3, 1), RGB(10, 20, 30));
  EXPECT_EQ(cv.At(6, 1), kRed);
  cv.Fill(RGB(10, 20, 30));
  // R2_NOT ignores the pen's colour and flips the pixels under the dashes: 255 - 10, 255 - 20 and
  // 255 - 30 give (245, 235, 225). The gaps are untouched.
  SetROP2(cv.dc, R2_NOT);
  MoveToEx(cv.dc, 0, 1, nullptr);
  LineTo(cv.dc, 12, 1);
  EXPECT_EQ(cv.At(0, 1), RGB(245, 235, 225));
  EXPECT_EQ(cv.At(4, 1), RGB(10, 20, 30));
  // The last LineTo left the position at (12, 1). Going back to the same start lays the dashes
  // over the same pixels, so the second inversion cancels the first.
  MoveToEx(cv.dc, 0, 1, nullptr);
  LineTo(cv.dc, 12, 1);
  EXPECT_EQ(cv.InkBox(RGB(10, 20, 30)).right, 0);
  SelectObject(cv.dc, old);
  DeleteObject(dot);
}

TEST(DrawTest, RectangleWithPenBrushAndNullPen) {
  Canvas cv(10, 10);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ op = SelectObject(cv.dc, pen), ob = SelectObject(cv.dc, brush);
  // The right and bottom edges are exclusive: the shape covers 1 to 5 both ways, with the outline
  // on 1 and 5 and the brush filling 2 to 4.
  Rectangle(cv.dc, 1, 1, 6, 6);
  EXPECT_EQ(cv.At(1, 1), kRed);
  EXPECT_EQ(cv.At(5, 5), kRed);
  EXPECT_EQ(cv.At(5, 3), kRed);
  EXPECT_EQ(cv.At(2, 2), kBlue);
  EXPECT_EQ(cv.At(4, 4), kBlue);
  EXPECT_EQ(cv.At(6, 6), kWhite);
  cv.Fill(kWhite);
  SelectObject(cv.dc, GetStockObject(NULL_PEN));
  Rectangle(cv.dc, 1, 1, 6, 6);  // one pixel smaller without a pen
  EXPECT_EQ(cv.At(1, 1), kBlue);
  EXPECT_EQ(cv.At(4, 4), kBlue);
  // Without a pen the fill ends at 4, so row and column 5 stay white.
  EXPECT_EQ(cv.At(5, 5), kWhite);
  EXPECT_EQ(cv.At(5, 1), kWhite);
  // A null brush leaves the inside.
  cv.Fill(kWhite);
  // The null pen is still selected here, and the outline check below needs the red one.
  SelectObject(cv.dc, pen);
  SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
  Rectangle(cv.dc, 1, 1, 6, 6);
  EXPECT_EQ(cv.At(3, 3), kWhite);
  EXPECT_EQ(cv.At(1, 3), kRed);
  // A wide pen draws inside the outline.
  cv.Fill(kWhite);
  HPEN wide = CreatePen(PS_SOLID, 2, kRed);
  SelectObject(cv.dc, wide);
  SelectObject(cv.dc, brush);
  // The shape covers 1 to 7. Two pixels of pen on each side take 1 to 2 and 6 to 7, which leaves 3
  // to 5 for the brush.
  Rectangle(cv.dc, 1, 1, 8, 8);
  EXPECT_EQ(cv.At(2, 2), kRed);
  EXPECT_EQ(cv.At(3, 3), kBlue);
  EXPECT_EQ(cv.At(6, 6), kRed);
  EXPECT_EQ(cv.At(8, 8), kWhite);
  SelectObject(cv.dc, op);
  SelectObject(cv.dc, ob);
  DeleteObject(pen);
  DeleteObject(wide);
  DeleteObject(brush);
}

TEST(DrawTest, EllipseRoundRectPolygon) {
  Canvas cv(20, 20);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HGDIOBJ ob = SelectObject(cv.dc, brush);
  Ellipse(cv.dc, 0, 0, 20, 20);
  EXPECT_EQ(cv.At(10, 10), kBlue);
  EXPECT_EQ(cv.At(0, 0), kWhite);
  EXPECT_EQ(cv.At(19, 19), kWhite);
  EXPECT_EQ(cv.At(0, 10), kBlack);  // the outline
  EXPECT_EQ(cv.At(19, 10), kBlack);
  EXPECT_EQ(cv.At(10, 19), kBlack);
  // Column x must mirror column 19 - x, which catches an outline that is off by one on one side
  // only.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(cv.At(x, y), cv.At(19 - x, y));
  cv.Fill(kWhite);
  RoundRect(cv.dc, 0, 0, 20, 20, 8, 8);
  EXPECT_EQ(cv.At(0, 0), kWhite);
  EXPECT_EQ(cv.At(10, 0), kBlack);
  EXPECT_EQ(cv.At(0, 10), kBlack);
  EXPECT_EQ(cv.At(10, 10), kBlue);
  cv.Fill(kWhite);
  // The slanted side runs along x + y = 19, so (3, 3) with sum 6 is inside and (15, 15) with sum
  // 30 is outside. Polygon joins the last point to the first by itself.
  const POINT tri[3] = {{0, 0}, {19, 0}, {0, 19}};
  Polygon(cv.dc, tri, 3);
  EXPECT_EQ(cv.At(3, 3), kBlue);
  EXPECT_EQ(cv.At(15, 15), kWhite);
  EXPECT_EQ(cv.At(10, 0), kBlack);
  SelectObject(cv.dc, ob);
  DeleteObject(brush);
}

TEST(DrawTest, FillsFramesAndInversions) {
  Canvas cv(8, 8, RGB(10, 10, 10));
  // A monochrome pattern brush takes the DC's text (0) and background (1) colours.
  const WORD rows[8] = {0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00};
  // CreateBitmap wants rows padded to 16 bits, so each row of 8 pixels is one pattern byte
  // followed by a zero byte.
  unsigned char bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(rows[i] >> 8);
    bytes[2 * i + 1] = 0;
  }
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bytes);
  HBRUSH brush = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  SetTextColor(cv.dc, kRed);
  SetBkColor(cv.dc, kBlue);
  RECT all{0, 0, 8, 8};
  FillRect(cv.dc, &all, brush);
  EXPECT_EQ(cv.At(0, 0), kRed);   // bit 0x80 clear in 0x55
  EXPECT_EQ(cv.At(1, 0), kBlue);  // bit 0x40 set
  EXPECT_EQ(cv.At(0, 1), kBlue);
  DeleteObject(brush);
  cv.Fill(RGB(10, 10, 10));
  RECT r{1, 1, 5, 5};
  HBRUSH red = CreateSolidBrush(kRed);
  FrameRect(cv.dc, &r, red);
  EXPECT_EQ(cv.At(1, 1), kRed);
  EXPECT_EQ(cv.At(4, 4), kRed);
  EXPECT_EQ(cv.At(2, 2), RGB(10, 10, 10));
  EXPECT_EQ(cv.At(5, 5), RGB(10, 10, 10));
  DeleteObject(red);
  // The rectangle covers the frame too: grey 10 becomes 245, and red (255, 0, 0) becomes (0, 255,
  // 255).
  InvertRect(cv.dc, &r);
  EXPECT_EQ(cv.At(2, 2), RGB(245, 245, 245));
  EXPECT_EQ(cv.At(1, 1), RGB(0, 255, 255));
  cv.Fill(RGB(10, 10, 10));
  DrawFocusRect(cv.dc, &r);
  EXPECT_NE(cv.InkBox(RGB(10, 10, 10)).right, 0);
  EXPECT_EQ(cv.At(2, 2), RGB(10, 10, 10));
  // The focus rectangle is drawn by XOR, so the same call again erases it.
  DrawFocusRect(cv.dc, &r);
  EXPECT_EQ(cv.InkBox(RGB(10, 10, 10)).right, 0);
}

TEST(DrawTest, StockObjectsAndGetObject) {
  LOGPEN lp{};
  EXPECT_EQ(GetObject(GetStockObject(WHITE_PEN), sizeof(lp), &lp), static_cast<int>(sizeof(lp)));
  EXPECT_EQ(lp.lopnColor, kWhite);
  LOGBRUSH lb{};
  GetObject(GetStockObject(NULL_BRUSH), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbStyle, BS_NULL);
  LOGFONTW lf{};
  EXPECT_EQ(GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf),
            static_cast<int>(sizeof(lf)));
  // A negative height asks for a character height of 12 units, not a cell height.
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(GetStockObject(99), nullptr);
}

}  // namespace
