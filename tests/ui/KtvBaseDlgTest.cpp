/*
 * Checks how CKtvBaseDlg turns a point into a border zone and a zone plus a drag into a new
 * rectangle, then how a live window ties both to the mouse and to timers. The two static functions
 * are tested as tables without a window. The windowed tests drive a probe subclass with injected
 * input on the harness clock: a press on the border starts the drag, but the size changes only
 * when time is advanced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/CDC.h"
#include "platform/wnd/test_harness.h"
#include "tests/ui/SkinEnvironment.h"
#include "ui/CKtvBaseDlg.h"

namespace {

// The border is 3 pixels wide and the right and bottom limits are exclusive: in a width of 100, x
// 0 to 2 is left, 97 to 99 is right and 100 is outside. Corners win over edges where two bands
// meet. Opposite sides and opposite corners share a hover value, as zones 10 and 17 both give 1.
TEST(KtvBaseDlgGeometry, ZonesAreTestedInTimerOrder) {
  const RECT client{0, 0, 100, 50};
  const struct {
    POINT p;
    int zone;
    int hover;
  } cases[] = {
      {{0, 0}, 10, 1},   {{2, 2}, 10, 1},  {{3, 0}, 11, 2},   {{96, 2}, 11, 2},  {{97, 0}, 12, 3},
      {{99, 2}, 12, 3},  {{0, 3}, 13, 4},  {{2, 46}, 13, 4},  {{97, 3}, 14, 4},  {{0, 47}, 15, 3},
      {{3, 49}, 16, 2},  {{97, 47}, 17, 1}, {{99, 49}, 17, 1}, {{3, 3}, 0, 0},   {{50, 25}, 0, 0},
      {{100, 0}, 0, 0},  {{0, 50}, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CKtvBaseDlg::ZoneAt(client, c.p), c.zone) << c.p.x << "," << c.p.y;
    EXPECT_EQ(CKtvBaseDlg::HoverForZone(c.zone), c.hover);
  }
}

// The limits are tested on the distance from the cursor to the fixed side, not on the resulting
// width: 949 - 100 = 849 passes and the right edge lands at 950, one past the cursor. A corner is
// refused whole if either axis fails, as with 699 - 100 = 599, below 600.
TEST(KtvBaseDlgGeometry, ResizeTicksMoveOnlyTheirEdgesWithinBounds) {
  const RECT pressed{100, 100, 900, 700};  // 800 x 600, the lobby window
  const SIZE minimum{800, 600};
  const SIZE work{1920, 1040};
  const struct {
    int zone;
    POINT from, to;
    bool applies;
    RECT result;
  } cases[] = {
      // Right edge: pressed at x 899; dragged right by 50, then left to within 800 of the left.
      {14, {899, 400}, {949, 400}, true, {100, 100, 950, 700}},
      {14, {899, 400}, {901, 400}, true, {100, 100, 902, 700}},  // x - L = 801
      {14, {899, 400}, {899, 400}, false, {}},   // x - L = 799 < 800
      {14, {899, 400}, {2020, 400}, false, {}},  // x - L = 1920 is not < the work-area width
      // Left edge moves the left side and keeps the right.
      {13, {100, 400}, {50, 400}, true, {50, 100, 900, 700}},
      {13, {100, 400}, {101, 400}, false, {}},  // R - x = 799
      // Bottom and top.
      {16, {500, 699}, {500, 720}, true, {100, 100, 900, 721}},
      {11, {500, 100}, {500, 80}, true, {100, 80, 900, 700}},
      {11, {500, 100}, {500, 101}, false, {}},
      // A corner needs both bounds.
      {17, {899, 699}, {950, 750}, true, {100, 100, 951, 751}},
      {17, {899, 699}, {950, 699}, false, {}},
      {10, {100, 100}, {90, 80}, true, {90, 80, 900, 700}},
  };
  for (const auto& c : cases) {
    RECT result{};
    EXPECT_EQ(CKtvBaseDlg::ComputeResize(c.zone, pressed, c.from, c.to, minimum, work, &result),
              c.applies)
        << c.zone << " to " << c.to.x << "," << c.to.y;
    if (c.applies) {
      EXPECT_EQ(result.left, c.result.left);
      EXPECT_EQ(result.top, c.result.top);
      EXPECT_EQ(result.right, c.result.right);
      EXPECT_EQ(result.bottom, c.result.bottom);
    }
  }
}

class ProbeDlg : public CKtvBaseDlg {
 public:
  ProbeDlg(int w, int h, BOOL resizable) : CKtvBaseDlg(nullptr, w, h, resizable) {}
  void DrawContent(CDC* dc) override {
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, RGB(10, 120, 200));
    // Drawn after the fill, which would otherwise cover it.
    dc->SetPixel(0, 0, RGB(255, 0, 255));  // a cut corner
    ++paints;
  }
  // A repeating timer adds its id again, so the test searches the list instead of comparing it.
  void OnTimerHook(UINT_PTR id) override { hooked.push_back(id); }
  void OnOK() override { ++ended; }
  void OnCancel() override { ++ended; }
  int paints = 0;
  int ended = 0;
  std::vector<UINT_PTR> hooked;
};

class KtvBaseDlgTest : public ::testing::Test {
 protected:
  platform::wnd::Harness harness_;
};

TEST_F(KtvBaseDlgTest, OpensCentredAtItsSizePaintsAndIgnoresEnterAndEsc) {
  ProbeDlg dlg(300, 165, FALSE);
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  dlg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect rect;
  dlg.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), 300);
  EXPECT_EQ(rect.Height(), 165);
  EXPECT_EQ(CRect(dlg.initial_rect()), rect);
  EXPECT_GT(dlg.paints, 0);
  EXPECT_TRUE(dlg.skin_root().GetLength() > 0);
  EXPECT_EQ(dlg.skin_root()[dlg.skin_root().GetLength() - 1], u'\\');
  // The magenta corner pixel is cut out of the window.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(dlg.m_hWnd, shape), ERROR);
  EXPECT_FALSE(PtInRegion(shape, 0, 0));
  EXPECT_TRUE(PtInRegion(shape, 1, 0));
  DeleteObject(shape);
  dlg.SetFocus();
  harness_.Key(VK_RETURN);
  harness_.Key(VK_ESCAPE);
  EXPECT_EQ(dlg.ended, 0);
  EXPECT_TRUE(IsWindow(dlg.m_hWnd));
}

TEST_F(KtvBaseDlgTest, OtherTimersReachTheHook) {
  ProbeDlg dlg(200, 100, TRUE);
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  // Ids 9 and 18 lie just outside the zone numbers 10 to 17.
  dlg.SetTimer(9, 10, nullptr);
  dlg.SetTimer(18, 10, nullptr);
  harness_.Advance(10);
  dlg.KillTimer(9);
  dlg.KillTimer(18);
  EXPECT_NE(std::find(dlg.hooked.begin(), dlg.hooked.end(), 9u), dlg.hooked.end());
  EXPECT_NE(std::find(dlg.hooked.begin(), dlg.hooked.end(), 18u), dlg.hooked.end());
}

TEST_F(KtvBaseDlgTest, DraggingTheRightEdgeResizesOnTicksAndStopsAtTheMinimum) {
  ProbeDlg dlg(400, 300, TRUE);
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  dlg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect start;
  dlg.GetWindowRect(&start);
  const int y = start.top + 150;
  harness_.MouseMove(start.right - 1, y);
  EXPECT_EQ(dlg.hover_zone(), 4);
  harness_.MouseDown(start.right - 1, y);
  // The cursor travels 60 pixels from the last column inside the window, so a tick should take the
  // width from 400 to 460.
  harness_.MouseMove(start.right + 59, y);
  CRect now;
  dlg.GetWindowRect(&now);
  EXPECT_EQ(now.Width(), 400);  // the window follows the ticks, not the moves
  harness_.Advance(20);
  dlg.GetWindowRect(&now);
  EXPECT_EQ(now.Width(), 460);
  // Back inside the minimum: the tick changes nothing.
  harness_.MouseMove(start.right - 50, y);
  // The cursor is now 350 pixels from the left side, under the minimum of 400, which is the
  // opening size.
  harness_.Advance(20);
  dlg.GetWindowRect(&now);
  EXPECT_EQ(now.Width(), 460);
  harness_.MouseUp(start.right - 50, y);
  harness_.MouseMove(start.right + 100, y);
  // A drag still running would give 501 here: 101 pixels from the press point added to 400.
  harness_.Advance(100);
  dlg.GetWindowRect(&now);
  EXPECT_EQ(now.Width(), 460);  // timers stopped at the button-up
}

TEST_F(KtvBaseDlgTest, NotResizableIgnoresTheBorder) {
  ProbeDlg dlg(200, 100, FALSE);
  ASSERT_TRUE(dlg.Create(CKtvBaseDlg::kTemplateId));
  dlg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect start;
  dlg.GetWindowRect(&start);
  harness_.MouseMove(start.right - 1, start.top + 50);
  EXPECT_EQ(dlg.hover_zone(), 0);
  harness_.MouseDown(start.right - 1, start.top + 50);
  harness_.MouseMove(start.right + 50, start.top + 50);
  harness_.Advance(40);
  harness_.MouseUp(start.right + 50, start.top + 50);
  CRect now;
  dlg.GetWindowRect(&now);
  // Comparing the whole rectangle also rules out that the press started a move of the window.
  EXPECT_EQ(now, start);
}

}  // namespace
