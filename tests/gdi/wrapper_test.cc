/*
 * Checks the geometry value types with plain arithmetic, then draws into a 20 by 20 memory bitmap
 * and reads pixels back to prove that selected pens, brushes and bitmaps take effect. Selecting an
 * object returns the one it replaced, and the tests put that one back when done. The last test
 * covers wrappers looked up from raw handles, where destroying the handle stays with the caller.
 */
#include <gtest/gtest.h>

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/geometry.h"

namespace {

TEST(WrapperTest, GeometryHelpers) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  // The right edge is exclusive: x = 110 is outside, although the left edge x = 10 is inside.
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));
  r.DeflateRect(2, 3);
  EXPECT_EQ(r, CRect(12, 23, 108, 67));
  // With four arguments each edge moves by its own amount: 12-1, 23-1, 108+2, 67+2.
  r.InflateRect(1, 1, 2, 2);
  EXPECT_EQ(r, CRect(11, 22, 110, 69));
  r.OffsetRect(-11, -22);
  EXPECT_EQ(r.TopLeft(), CPoint(0, 0));
  CRect i;
  // The two rectangles only touch at x = 5, which is no overlap, so the result is reset to all
  // zeros.
  EXPECT_FALSE(i.IntersectRect(CRect(0, 0, 5, 5), CRect(5, 0, 9, 5)));
  EXPECT_TRUE(i.IsRectEmpty());
  EXPECT_TRUE(i.IsRectNull());
  CRect u;
  u.UnionRect(CRect(0, 0, 5, 5), CRect(10, 10, 12, 12));
  EXPECT_EQ(u, CRect(0, 0, 12, 12));
  // The low word must be sign-extended, or x would read 65533.
  EXPECT_EQ(CPoint(static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-3), 7))), CPoint(-3, 7));
  EXPECT_EQ(CPoint(5, 5) - CPoint(2, 1), CSize(3, 4));
  CRect n(10, 10, 0, 0);
  n.NormalizeRect();
  EXPECT_EQ(n, CRect(0, 0, 10, 10));
}

TEST(WrapperTest, DcWithObjectsAndSolidFills) {
  CDC mem;
  ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(20, 20, 1, 32, nullptr));
  CBitmap* old_bmp = mem.SelectObject(&bmp);
  ASSERT_NE(old_bmp, nullptr);  // the stock bitmap through a temporary wrapper
  mem.FillSolidRect(CRect(0, 0, 20, 20), RGB(255, 255, 255));
  EXPECT_EQ(mem.GetBkColor(), RGB(255, 255, 255));
  // The rectangle 2 to 12 covers pixels 2 to 11, and the second colour wins both corners it shares
  // with the first.
  mem.Draw3dRect(CRect(2, 2, 12, 12), RGB(255, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(10, 2), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(11, 2), RGB(0, 0, 255));  // top-right corner: bottom-right colour
  EXPECT_EQ(mem.GetPixel(2, 11), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(11, 11), RGB(0, 0, 255));
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(mem.GetPixel(12, 12), RGB(255, 255, 255));

  CPen pen(PS_SOLID, 1, RGB(0, 128, 0));
  CPen* old_pen = mem.SelectObject(&pen);
  ASSERT_NE(old_pen, nullptr);
  EXPECT_EQ(mem.SelectObject(old_pen), &pen);  // the permanent object comes back
  CBrush brush(RGB(1, 2, 3));
  CBrush* old_brush = mem.SelectObject(&brush);
  mem.SelectObject(&pen);
  mem.Rectangle(CRect(14, 14, 18, 18));
  EXPECT_EQ(mem.GetPixel(14, 14), RGB(0, 128, 0));
  EXPECT_EQ(mem.GetPixel(15, 15), RGB(1, 2, 3));
  mem.SelectObject(old_pen);
  mem.SelectObject(old_brush);

  CFont font;
  ASSERT_TRUE(font.CreatePointFont(90, u"宋体"));
  LOGFONTW lf{};
  font.GetLogFont(&lf);
  // 90 tenths of a point at 96 dpi is 9 * 96 / 72 = 12 pixels; the minus sign asks for character
  // height.
  EXPECT_EQ(lf.lfHeight, -12);
  CFont* old_font = mem.SelectObject(&font);
  CSize ext = mem.GetTextExtent(CString(u"你好"));
  EXPECT_GT(ext.cx, 20);
  mem.SelectObject(old_font);

  CRgn a, b, c;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateEllipticRgn(0, 0, 10, 10);
  // CombineRgn stores into an existing region, so c has to be created first, even if empty.
  c.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(c.CombineRgn(&a, &b, RGN_DIFF), COMPLEXREGION);
  EXPECT_TRUE(c.PtInRegion(0, 0));
  EXPECT_FALSE(c.PtInRegion(5, 5));

  // Restored before the temporary map is emptied, because old_bmp may point to a wrapper held
  // there.
  mem.SelectObject(old_bmp);
  CGdiObject::DeleteTempMap();
  BITMAP info{};
  EXPECT_EQ(bmp.GetBitmap(&info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 20);
}

TEST(WrapperTest, FromHandleTemporariesDoNotOwn) {
  HDC raw = CreateCompatibleDC(nullptr);
  CDC* temp = CDC::FromHandle(raw);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(CDC::FromHandle(raw), temp);
  CDC::DeleteTempMap();
  EXPECT_TRUE(DeleteDC(raw));  // the temporary did not delete it

  HBRUSH h = CreateSolidBrush(RGB(1, 1, 1));
  CBrush* wrapper = CBrush::FromHandle(h);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->m_hObject, h);
  EXPECT_EQ(CPen::FromHandle(h), nullptr);  // wrong family
  CGdiObject::DeleteTempMap();
  EXPECT_TRUE(DeleteObject(h));

  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(u"\\no\\such\\skin.bmp"));
  EXPECT_EQ(missing.m_hObject, nullptr);
}

}  // namespace
