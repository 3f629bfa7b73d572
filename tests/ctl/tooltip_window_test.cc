// Tooltips shown on a desktop: the delays on the virtual clock, what hides a tip, wrapping at
// the maximum width, placement near the pointer, and the headless record left as it was when
// tips are not shown.
#include "platform/ctl/tooltip_window.h"

#include <functional>

#include "platform/ctl/CToolTipCtrl.h"
#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;
using platform::wnd::InjectKey;
using platform::wnd::InjectMouse;

namespace {

// Two tools side by side in the top window (100, 100): "甲" at client 0-100 x 0-50, "乙" at
// 150-250 x 0-50.
class ToolTipWindow : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    platform::ctl::ShowToolTipWindows(true);
    first = wndtest::MakeChild(top, 1, 0, 0, 100, 50);
    second = wndtest::MakeChild(top, 2, 150, 0, 100, 50);
    ASSERT_TRUE(tip.Create(CWnd::FromHandle(top), TTS_ALWAYSTIP));
    ASSERT_TRUE(tip.AddTool(CWnd::FromHandle(first), u"甲的提示"));
    ASSERT_TRUE(tip.AddTool(CWnd::FromHandle(second), u"乙"));
    harness.RunUntilIdle();
  }
  void TearDown() override {
    platform::ctl::ShowToolTipWindows(false);
    CtlTest::TearDown();
  }
  // The pointer moves to client point (x, y) of the top window and the window under it
  // relays the move, as the client's controls do.
  void Move(int x, int y) {
    InjectMouse(X(x), Y(y), WM_MOUSEMOVE);
    harness.RunUntilIdle();
    POINT screen{X(x), Y(y)};
    HWND under = WindowFromPoint(screen);
    POINT client = screen;
    ScreenToClient(under, &client);
    MSG m{under, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y), 0, screen};
    tip.RelayEvent(&m);
  }
  bool Shown() const { return tip.IsWindowVisible() != FALSE; }
  CString ShownText() const { return platform::ctl::GetToolTipRecord(tip)->shown_text; }
  RECT TipRect() const {
    RECT r{};
    GetWindowRect(tip.m_hWnd, &r);
    return r;
  }

  HWND first = nullptr;
  HWND second = nullptr;
  CToolTipCtrl tip;
};

TEST_F(ToolTipWindow, ShowsAfterTheInitialDelayBelowThePointerAndPopsAfterTheAutoPopDelay) {
  tip.SetDelayTime(TTDT_INITIAL, 400);
  tip.SetDelayTime(TTDT_AUTOPOP, 3000);
  Move(20, 10);
  harness.Advance(399);
  EXPECT_FALSE(Shown());
  harness.Advance(1);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(ShownText(), u"甲的提示");
  EXPECT_EQ(TipRect().left, X(20));
  EXPECT_GT(TipRect().top, Y(10));
  EXPECT_GT(TipRect().right - TipRect().left, 20);
  // Moving on the same tool keeps it and starts the auto-pop delay again.
  harness.Advance(2000);
  Move(30, 12);
  harness.Advance(2999);
  EXPECT_TRUE(Shown());
  harness.Advance(1);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(ShownText(), u"");
  // Popped: staying on the tool brings nothing back; leaving and coming back does.
  Move(32, 12);
  harness.Advance(1000);
  EXPECT_FALSE(Shown());
  Move(120, 10);  // between the tools
  Move(20, 10);
  harness.Advance(400);
  EXPECT_TRUE(Shown());
}

TEST_F(ToolTipWindow, GoingStraightToAnotherToolUsesTheReshowDelay) {
  tip.SetDelayTime(TTDT_RESHOW, 50);
  Move(20, 10);
  harness.Advance(500);
  ASSERT_TRUE(Shown());
  Move(160, 10);
  EXPECT_FALSE(Shown());
  harness.Advance(50);
  ASSERT_TRUE(Shown());
  EXPECT_EQ(ShownText(), u"乙");
  EXPECT_EQ(TipRect().left, X(160));
}

TEST_F(ToolTipWindow, LeavingPressingAButtonOrAKeyHidesTheTipWithoutAnyRelay) {
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"pointer leaves the window", [] { InjectMouse(10, 10, WM_MOUSEMOVE); }},
      {"button press", [this] { InjectMouse(X(20), Y(10), WM_LBUTTONDOWN); }},
      {"key press", [] { InjectKey(VK_SHIFT, true); }},
  };
  for (const Case& c : cases) {
    Move(120, 10);
    Move(20, 10);
    harness.Advance(500);
    ASSERT_TRUE(Shown()) << c.what;
    c.act();
    harness.Advance(100);
    EXPECT_FALSE(Shown()) << c.what;
    InjectMouse(X(20), Y(10), WM_LBUTTONUP);
    InjectKey(VK_SHIFT, false);
    harness.RunUntilIdle();
  }
}

TEST_F(ToolTipWindow, APressBeforeTheTipShowsCancelsItUntilThePointerLeaves) {
  Move(20, 10);
  harness.Advance(200);
  InjectMouse(X(20), Y(10), WM_LBUTTONDOWN);
  InjectMouse(X(20), Y(10), WM_LBUTTONUP);
  harness.RunUntilIdle();
  harness.Advance(1000);
  EXPECT_FALSE(Shown());
  Move(22, 10);
  harness.Advance(1000);
  EXPECT_FALSE(Shown());
  Move(120, 10);
  Move(20, 10);
  harness.Advance(500);
  EXPECT_TRUE(Shown());
}

TEST_F(ToolTipWindow, TextsWrapAtTheMaximumWidthAndFollowUpdatesWhileShown) {
  tip.SetMaxTipWidth(80);
  tip.UpdateTipText(u"一二三四五六七八九十一二三四五六七八九十", CWnd::FromHandle(first));
  Move(20, 10);
  harness.Advance(500);
  ASSERT_TRUE(Shown());
  const RECT wrapped = TipRect();
  EXPECT_LE(wrapped.right - wrapped.left, 80 + 10);
  tip.UpdateTipText(u"短", CWnd::FromHandle(first));
  ASSERT_TRUE(Shown());
  EXPECT_EQ(ShownText(), u"短");
  const RECT short_one = TipRect();
  EXPECT_LT(short_one.bottom - short_one.top, wrapped.bottom - wrapped.top);
  EXPECT_LT(short_one.right - short_one.left, wrapped.right - wrapped.left);
  // A line break always starts a new line.
  tip.UpdateTipText(u"短\n短", CWnd::FromHandle(first));
  EXPECT_GT(TipRect().bottom - TipRect().top, short_one.bottom - short_one.top);
  // An empty text takes the tip away until a text comes while the pointer stays.
  tip.UpdateTipText(u"", CWnd::FromHandle(first));
  EXPECT_FALSE(Shown());
  tip.UpdateTipText(u"又来了", CWnd::FromHandle(first));
  harness.Advance(500);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(ShownText(), u"又来了");
}

TEST_F(ToolTipWindow, DeactivatingOrPoppingHidesAndAnInactiveTipShowsNothing) {
  Move(20, 10);
  harness.Advance(500);
  ASSERT_TRUE(Shown());
  tip.Pop();
  EXPECT_FALSE(Shown());
  tip.Activate(FALSE);
  Move(120, 10);
  Move(20, 10);
  harness.Advance(1000);
  EXPECT_FALSE(Shown());
  // Activated while the pointer rests on a tool: the tip comes after the initial delay.
  tip.Activate(TRUE);
  harness.Advance(500);
  EXPECT_TRUE(Shown());
}

TEST_F(ToolTipWindow, WithoutShownTipsTheControlOnlyKeepsItsRecord) {
  platform::ctl::ShowToolTipWindows(false);
  Move(20, 10);
  harness.Advance(2000);
  EXPECT_FALSE(Shown());
  const auto* rec = platform::ctl::GetToolTipRecord(tip);
  EXPECT_EQ(rec->hot_tool, first);
  EXPECT_EQ(rec->relayed, 1);
  EXPECT_EQ(platform::wnd::NextTimerDue(), UINT64_MAX);
}

TEST(ToolTipPlacement, BelowThePointerAndInsideTheScreen) {
  const RECT screen{0, 0, 800, 600};
  struct Case {
    POINT cursor;
    POINT want;
  } cases[] = {
      {{100, 100}, {100, 120}},  // below the arrow
      {{790, 100}, {700, 120}},  // pushed left from the right edge
      {{100, 590}, {100, 550}},  // above the pointer at the bottom
      {{-5, -30}, {0, 0}},
  };
  for (const Case& c : cases) {
    const POINT p = platform::ctl::PlaceTip(c.cursor, SIZE{100, 40}, screen);
    EXPECT_EQ(p.x, c.want.x) << c.cursor.x << "," << c.cursor.y;
    EXPECT_EQ(p.y, c.want.y) << c.cursor.x << "," << c.cursor.y;
  }
}

}  // namespace
