// CSkinList: item rectangles and hit tests as tables, scroll clamps, the wheel, painting.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wnd/test_harness.h"
#include "tests/ui/UiTestParent.h"
#include "ui/CSkinList.h"

namespace {

// Every DrawItem call is written down in order, so a test can check exactly which items were asked
// for. Odd items are blue and even ones yellow, so a pixel tells which of two neighbours lies
// under it.
class TestList : public CSkinList {
 public:
  TestList(BOOL scrolling, BOOL horizontal) : CSkinList(scrolling, horizontal) {}
  std::vector<int> drawn;
  void DrawItem(CDC* dc, int index, const CRect& r) override {
    drawn.push_back(index);
    dc->FillSolidRect(&r, index % 2 ? RGB(0, 0, 255) : RGB(255, 255, 0));
  }
};

// The harness is declared first and so is destroyed last, after the parent window. Each list is a
// local of its test and goes before both.
class SkinList : public ::testing::Test {
 protected:
  // The counts and sizes are plain fields, and writing them tells the list nothing, so OnSize is
  // called by hand once they are set. The idle run then handles whatever that posted. A failed
  // ASSERT here leaves only Make, not the test that called it.
  void Make(TestList& list, int w, int h, int count, int row, int column) {
    ASSERT_TRUE(parent.Make(100, 100, 500, 400));
    ASSERT_TRUE(list.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, w, h,
                              parent.GetSafeHwnd(), nullptr));
    list.m_nItemCount = count;
    list.m_nRowHeight = row;
    list.m_nColumnWidth = column;
    list.OnSize(SIZE_RESTORED, w, h);
    harness.RunUntilIdle();
  }
  platform::wnd::Harness harness;
  UiTestParent parent;
};

TEST_F(SkinList, GridRectanglesAndHitTests) {
  TestList list(TRUE, FALSE);
  // 350 / 100 gives 3 whole columns, and 10 items need 4 rows (3 + 3 + 3 + 1). Item 4 is row 1,
  // column 1, hence (100, 40).
  Make(list, 350, 200, 10, 40, 100);
  EXPECT_EQ(list.ItemsPerRow(), 3);
  EXPECT_EQ(list.RowCount(), 4);
  struct Case {
    int index;
    CRect rect;
  } cases[] = {{0, CRect(0, 0, 100, 40)}, {2, CRect(200, 0, 300, 40)}, {4, CRect(100, 40, 200, 80)},
               {9, CRect(0, 120, 100, 160)}, {10, CRect(0, 0, 0, 0)}, {-1, CRect(0, 0, 0, 0)}};
  for (const Case& c : cases) EXPECT_EQ(list.GetItemRect(c.index), c.rect) << c.index;
  // The misses: x 320 is past the third column, which ends at 300; (150, 130) is in the last row,
  // which holds only item 9; y 250 is below all rows.
  struct Hit {
    int x, y, item;
  } hits[] = {{5, 5, 0}, {150, 50, 4}, {320, 10, -1}, {50, 130, 9}, {150, 130, -1}, {-1, 5, -1}, {5, 250, -1}};
  for (const Hit& h : hits) {
    EXPECT_EQ(list.HitTest(h.x, h.y), h.item) << h.x << "," << h.y;
    // A miss has item -1, whose rectangle is empty, so the same comparison also covers points that
    // hit nothing.
    EXPECT_EQ(list.HitTestButton(h.x, h.y), list.GetItemRect(h.item)) << h.x << "," << h.y;
  }
}

TEST_F(SkinList, VerticalScrollClampsToTheContent) {
  TestList list(TRUE, FALSE);
  // Column width 0 gives one item per row here: 5 rows of 40 are 200 high in a window of 100, so
  // positions run from 0 to 100.
  Make(list, 200, 100, 5, 40, 0);
  // The steps run on one list, each starting where the last one stopped: a line down goes from 0
  // to 40, and the page down after it stops at 100.
  struct Step {
    UINT code;
    int expected;
  } steps[] = {{SB_BOTTOM, 100}, {SB_LINEDOWN, 100}, {SB_TOP, 0}, {SB_LINEUP, 0},
               {SB_LINEDOWN, 40}, {SB_PAGEDOWN, 100}, {SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}};
  for (const Step& s : steps) {
    list.SendMessage(WM_VSCROLL, s.code, 0);
    EXPECT_EQ(list.m_nVertPos, s.expected) << s.code;
  }
  // The thumb position travels in the high word. Positions are pixels, not rows, so 70 stays 70
  // though rows are 40 high.
  list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 70), 0);
  EXPECT_EQ(list.m_nVertPos, 70);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 70);
  EXPECT_EQ(list.UpdateScroll(), 1);
  // Shrinking the content pulls the position back through the posted SB_THUMBPOSITION.
  list.m_nItemCount = 3;
  // Three rows are 120 high, so the furthest position is now 120 - 100 = 20.
  list.OnSize(SIZE_RESTORED, 200, 100);
  harness.RunUntilIdle();
  EXPECT_EQ(list.m_nVertPos, 20);
  // A list refilled in many steps (each resizing it) has one SB_THUMBPOSITION waiting at a
  // time, and the one that comes still clamps to the content as it is then.
  list.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  // Nothing is dispatched inside this loop, so if each resize posted a message of its own they
  // would pile up. It ends at 2 rows, 80 high, which fit the window, so the position must end at
  // 0.
  for (int count = 30; count >= 2; --count) {
    list.m_nItemCount = count;
    list.OnSize(SIZE_RESTORED, 200, 100);
  }
  int waiting = 0;
  MSG msg;
  // Taking the messages by hand allows counting them; dispatching each one still lets the list do
  // its clamping.
  while (PeekMessageW(&msg, list.GetSafeHwnd(), WM_VSCROLL, WM_VSCROLL, PM_REMOVE)) {
    ++waiting;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(list.m_nVertPos, 0);
  list.m_nItemCount = 4;
  list.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  list.m_nItemCount = 3;
  list.OnSize(SIZE_RESTORED, 200, 100);
  harness.RunUntilIdle();
  EXPECT_EQ(list.m_nVertPos, 20) << "a later resize posts again";
}

TEST_F(SkinList, WheelScrollsWholeRowsForAnyRowHeight) {
  TestList list(TRUE, FALSE);
  Make(list, 200, 100, 20, 50, 0);
  list.SetFocus();  // the wheel goes to the focus window
  // One notch moves 100 pixels, two whole rows of 50. The harness takes screen coordinates and the
  // parent stands at (100, 100), hence the 100 + in front of each.
  harness.Wheel(100 + 50, 100 + 50, -120);
  EXPECT_EQ(list.m_nVertPos, 100);
  harness.Wheel(100 + 50, 100 + 50, 120);
  EXPECT_EQ(list.m_nVertPos, 0);
  list.m_nRowHeight = 150;  // taller than one notch: still one row per notch
  list.OnSize(SIZE_RESTORED, 200, 100);
  harness.RunUntilIdle();
  harness.Wheel(100 + 50, 100 + 50, -120);
  EXPECT_EQ(list.m_nVertPos, 150);

  // A list made without scrolling has no scroll bar: neither the wheel nor a scroll message moves
  // it, although it has 20 items.
  TestList fixed(FALSE, FALSE);
  ASSERT_TRUE(fixed.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 250, 0, 200, 100, parent.GetSafeHwnd(), nullptr));
  fixed.m_nItemCount = 20;
  fixed.OnSize(SIZE_RESTORED, 200, 100);
  fixed.SetFocus();
  harness.Wheel(100 + 300, 100 + 50, -120);
  fixed.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(fixed.m_nVertPos, 0);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(fixed, SB_VERT, &si));
}

TEST_F(SkinList, PaintsOnlyVisibleItems) {
  TestList list(TRUE, FALSE);
  Make(list, 200, 100, 10, 40, 0);
  // Make has already painted once; without the clear those items would be in the comparison too.
  list.drawn.clear();
  list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 50), 0);
  list.Invalidate();
  harness.RunUntilIdle();
  // Position 50 shows 50 to 150 of the content. Item 0 ends at 40 and item 4 starts at 160, so
  // only 1 to 3 are touched, each drawn once.
  EXPECT_EQ(list.drawn, (std::vector<int>{1, 2, 3}));
  HDC dc = GetDC(list);
  EXPECT_EQ(GetPixel(dc, 10, 5), RGB(0, 0, 255));    // item 1 from y -10 to 30
  EXPECT_EQ(GetPixel(dc, 10, 35), RGB(255, 255, 0));  // item 2
  ReleaseDC(list, dc);
}

}  // namespace
