// CSplitterControl drags and CHyperlinkStatic clicks; CMyPicture sizes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wnd/test_harness.h"
#include "shell/CFontCreator.h"
#include "tests/ui/UiTestParent.h"
#include "ui/CMyPicture.h"

namespace {

// The members are destroyed in reverse order: the bar, then its parent, then the harness.
class Splitter : public ::testing::Test {
 protected:
  // With the parent at (100, 100), a point in its client area is 100 + n on the screen, which is
  // how the tests write their mouse positions.
  void SetUp() override { ASSERT_TRUE(parent.Make(100, 100, 400, 300)); }
  platform::wnd::Harness harness;
  UiTestParent parent;
  CSplitterControl bar;
};

TEST_F(Splitter, DragMovesTheBarAndReportsTheDeltaInOneCoordinateSystem) {
  // No style names a direction: a rectangle taller than wide gives a vertical bar, and the 400 x
  // 10 one in the next test a horizontal bar.
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(200, 0, 210, 300), &parent, 5));
  EXPECT_EQ(bar.GetOrientation(), CSplitterControl::kVertical);
  CRect r;
  bar.GetWindowRect(&r);
  // The rectangle asked for is 10 wide, but the bar takes a thickness of its own.
  EXPECT_EQ(r.Width(), 5);
  bar.SetRange(50, 350);
  harness.RunUntilIdle();
  harness.MouseDown(100 + 202, 100 + 150);
  EXPECT_TRUE(bar.IsDragging());
  EXPECT_EQ(GetCapture(), bar.GetSafeHwnd());
  // From 202 to 232 is 30, the delta reported below. It is sent once, on release.
  harness.MouseMove(100 + 232, 100 + 150);
  harness.MouseUp(100 + 232, 100 + 150);
  ASSERT_EQ(parent.splitter_deltas.size(), 1u);
  EXPECT_EQ(parent.splitter_deltas[0], 30);
  bar.GetWindowRect(&r);
  // GetWindowRect answers in screen coordinates, so the rectangle is mapped to the parent before
  // its middle is compared with 232.
  parent.ScreenToClient(&r);
  EXPECT_EQ((r.left + r.right) / 2, 232);
  // A capture kept after the release would go on sending all mouse input to the bar.
  EXPECT_EQ(GetCapture(), nullptr);
  // Clamped to the range.
  harness.Advance(1000);
  harness.MouseDown(100 + 232, 100 + 10);
  harness.MouseMove(100 + 390, 100 + 10);
  harness.MouseUp(100 + 390, 100 + 10);
  // The mouse goes on to 390 but the range ends at 350, so the delta is 118 and not 158. A
  // receiver can use it as it comes, without clamping again.
  EXPECT_EQ(parent.splitter_deltas.back(), 350 - 232);
}

TEST_F(Splitter, ReleaseWithoutMoveAndUnsetRange) {
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 100, 400, 110), &parent, 6));
  EXPECT_EQ(bar.GetOrientation(), CSplitterControl::kHorizontal);
  harness.RunUntilIdle();
  // A press and release in one place still notifies the parent, with a delta of 0, so a receiver
  // has to accept a zero move.
  harness.Click(100 + 50, 100 + 102);
  ASSERT_EQ(parent.splitter_deltas.size(), 1u);
  EXPECT_EQ(parent.splitter_deltas[0], 0);
  harness.Advance(1000);  // not a double click
  // Without SetRange the range is 0 to 0. The mouse moves down by 98, yet the bar can only go to
  // 0, and the delta is -102, against the direction of the drag.
  harness.MouseDown(100 + 50, 100 + 102);
  harness.MouseMove(100 + 50, 100 + 200);
  harness.MouseUp(100 + 50, 100 + 200);
  EXPECT_EQ(parent.splitter_deltas.back(), 0 - 102);  // range 0 .. 0
}

// The link gets its text here but neither base font nor target. Each test adds these itself, since
// a link lacking one of them has to ignore clicks.
class Hyperlink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Make(100, 100, 300, 100));
    ASSERT_TRUE(link.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &parent, 7));
    link.SetText(u"注册帐号");
  }
  platform::wnd::Harness harness;
  UiTestParent parent;
  CHyperlinkStatic link;
};

TEST_F(Hyperlink, ClickOnTheTextPostsACopyOfTheTarget) {
  link.SetBaseFont(CFontCreator::Instance()->GetFont());
  link.SetUrl(u"http://example.test/reg");
  harness.RunUntilIdle();  // the first paint makes the link font
  harness.MouseMove(100 + 12, 100 + 12);
  harness.MouseMove(100 + 13, 100 + 13);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  EXPECT_GT(link.GetTextSize().cx, 20);
  harness.Click(100 + 12, 100 + 12);
  // The click has only posted its message at this point. If that message pointed at the link's own
  // string, the parent would read "changed".
  link.SetUrl(u"changed");  // the posted copy is not affected
  harness.RunUntilIdle();
  ASSERT_EQ(parent.links.size(), 1u);
  EXPECT_EQ(parent.links[0], u"http://example.test/reg");
  harness.Click(100 + 200, 100 + 12);  // right of the short text
  EXPECT_EQ(parent.links.size(), 1u);
}

TEST_F(Hyperlink, WithoutTargetOrBaseFontNothingHappens) {
  harness.RunUntilIdle();
  link.SetUrl(u"http://example.test/");
  harness.Click(100 + 12, 100 + 12);  // no base font: nothing measured
  EXPECT_TRUE(parent.links.empty());
  link.SetBaseFont(CFontCreator::Instance()->GetFont());
  // Now the other half: there is a font and a measured text, but no target, so neither a click nor
  // the hand cursor may result.
  link.SetUrl(u"");
  link.Invalidate();
  harness.RunUntilIdle();
  // Starts from a known cursor, so a hand left over from an earlier test can't upset the last
  // check.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  harness.MouseMove(100 + 12, 100 + 12);
  harness.MouseMove(100 + 13, 100 + 13);
  harness.Click(100 + 12, 100 + 12);
  EXPECT_TRUE(parent.links.empty());
  EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

// The label is transparent (its text over the parent's background): a repaint of the label alone
// draws that background again first, so a second repaint changes nothing and a new text leaves
// no trace of the old one.
TEST(TransparentLabel, RepaintingItAloneLeavesThePixelsOfOnePaint) {
  // A parent that paints a background of its own under its children, as the dialogs do.
  struct PaintingParent : UiTestParent {
    // For WM_ERASEBKGND, wparam is the device context to fill. Returning 1 says the background is
    // done, so no default erase follows.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message != WM_ERASEBKGND) return UiTestParent::WindowProc(message, wparam, lparam);
      RECT r{};
      ::GetClientRect(m_hWnd, &r);
      HBRUSH brush = ::CreateSolidBrush(RGB(216, 246, 255));
      ::FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
      ::DeleteObject(brush);
      return 1;
    }
  };
  platform::wnd::Harness harness;
  PaintingParent parent;
  CHyperlinkStatic link;
  // WS_CLIPCHILDREN keeps the parent's own painting out of the label's area. The background under
  // the text is therefore there only if the label has it drawn.
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100,
                              100, 300, 100, nullptr, nullptr));
  ASSERT_TRUE(link.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &parent, 7));
  link.SetText(u"注册帐号");
  link.SetBaseFont(CFontCreator::Instance()->GetFont());
  harness.RunUntilIdle();
  // Reads the label's whole client area, 200 x 20, row by row, so that two calls can be compared
  // pixel for pixel.
  auto pixels = [&] {
    std::vector<COLORREF> out;
    HDC dc = ::GetDC(link.GetSafeHwnd());
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 200; ++x) out.push_back(::GetPixel(dc, x, y));
    ::ReleaseDC(link.GetSafeHwnd(), dc);
    return out;
  };
  const std::vector<COLORREF> once = pixels();
  // Smoothed glyph edges drawn twice over the same background grow darker, so a repaint that
  // skipped the background would show up here.
  for (int i = 0; i < 2; ++i) {
    link.Invalidate(TRUE);
    harness.RunUntilIdle();
  }
  EXPECT_TRUE(pixels() == once) << "the text was drawn over itself";
  // Goes to another text and back, since only the first text can be compared with the pixels kept
  // above. Anything left of the second text would make a difference.
  link.SetText(u"找回密码");
  harness.RunUntilIdle();
  link.SetText(u"注册帐号");
  harness.RunUntilIdle();
  EXPECT_TRUE(pixels() == once) << "the old text stayed under the new one";
}

TEST(MyPicture, SizeInPixelsFromHimetric) {
  CMyPicture picture;
  int w = 0, h = 0;
  // An empty picture refuses both calls, and Render does so even with a null device context.
  EXPECT_FALSE(picture.IsLoaded());
  EXPECT_FALSE(picture.GetSize(w, h));
  EXPECT_FALSE(picture.Render(nullptr, 0, 0));
  // The last two arguments are hundredths of a millimetre, 2540 to the inch. At 96 pixels per
  // inch, 2646 * 96 / 2540 is 100 and 1323 * 96 / 2540 is 50.
  picture.Attach(CreateBitmap(100, 50, 1, 32, nullptr), 2646, 1323);
  ASSERT_TRUE(picture.GetSize(w, h));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  EXPECT_FALSE(picture.Load(u"/no/such/picture.png"));
}

}  // namespace
