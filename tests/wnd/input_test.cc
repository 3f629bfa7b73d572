// Injected input: routing, hit testing, capture, focus, double clicks, leave tracking, the
// caption drag.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/wnd/test_harness.h"
#include "tests/wnd/recorder.h"

using namespace wndtest;

namespace {

class Input : public ::testing::Test {
 protected:
  void SetUp() override { ClearLog(); }
  void TearDown() override { ClearLog(); }
  const Rec* Last(HWND h, UINT m) {
    for (auto it = Log().rbegin(); it != Log().rend(); ++it)
      if (it->hwnd == h && it->msg == m) return &*it;
    return nullptr;
  }
  platform::wnd::Harness harness;
};

TEST_F(Input, ClicksGoToTheDeepestWindowInClientCoordinates) {
  HWND top = MakeTop(100, 100, 200, 200);
  HWND child = MakeChild(top, 1, 50, 50, 40, 40);
  harness.RunUntilIdle();
  ClearLog();
  harness.Click(100 + 60, 100 + 70);
  const Rec* down = Last(child, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(GET_X_LPARAM(down->l), 10);
  EXPECT_EQ(GET_Y_LPARAM(down->l), 20);
  EXPECT_TRUE(down->w & MK_LBUTTON);
  // WM_SETCURSOR came first, with the hit code and the mouse message.
  const Rec* cursor = Last(child, WM_SETCURSOR);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(LOWORD(cursor->l), HTCLIENT);
  EXPECT_EQ(Count(top, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(GetActiveWindow(), top);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 160);
  EXPECT_EQ(WindowFromPoint(POINT{160, 170}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{60, 70}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
}

TEST_F(Input, NonClientAreaGetsNcMessagesWithHitCodes) {
  HWND top = MakeTop(100, 100, 200, 200, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  harness.RunUntilIdle();
  ClearLog();
  harness.MouseMove(150, 105);
  const Rec* nc = Last(top, WM_NCMOUSEMOVE);
  ASSERT_NE(nc, nullptr);
  EXPECT_EQ(static_cast<LRESULT>(nc->w), HTCAPTION);
  EXPECT_EQ(GET_X_LPARAM(nc->l), 150);  // screen coordinates
  EXPECT_EQ(Count(top, WM_MOUSEMOVE), 0);
}

TEST_F(Input, WindowRegionShapesHitTesting) {
  HWND back = MakeTop(0, 0, 100, 100);
  HWND front = MakeTop(0, 0, 100, 100);
  SetWindowPos(front, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Cut the 4 x 4 top-left corner out of the front window.
  HRGN shape = CreateRectRgn(0, 0, 100, 100);
  HRGN corner = CreateRectRgn(0, 0, 4, 4);
  CombineRgn(shape, shape, corner, RGN_DIFF);
  DeleteObject(corner);
  SetWindowRgn(front, shape, TRUE);
  struct Case {
    int x, y;
    HWND expected;
  } cases[] = {{1, 1, back}, {3, 3, back}, {4, 0, front}, {0, 4, front}, {50, 50, front},
               {150, 5, nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(WindowFromPoint(POINT{c.x, c.y}), c.expected) << c.x << "," << c.y;
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(front, copy), ERROR);
  EXPECT_FALSE(PtInRegion(copy, 2, 2));
  DeleteObject(copy);
}

bool TransparentHit(HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
  if (m != WM_NCHITTEST) return false;
  *r = HTTRANSPARENT;
  return true;
}

TEST_F(Input, TransparentAndDisabledControlsLeaveThePointToTheParent) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND disabled = MakeChild(top, 1, 0, 0, 50, 50);
  EnableWindow(disabled, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), top);
  EnableWindow(disabled, TRUE);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), disabled);
  TestHook() = TransparentHit;  // every recorder window is now transparent...
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
}

TEST_F(Input, DisabledTopLevelGetsNoInput) {
  HWND top = MakeTop(0, 0, 100, 100);
  harness.RunUntilIdle();
  EnableWindow(top, FALSE);
  ClearLog();
  harness.Click(10, 10);
  EXPECT_EQ(Count(top, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(Count(top, WM_LBUTTONUP), 0);
}

TEST_F(Input, CaptureTakesEveryMouseMessage) {
  HWND a = MakeTop(0, 0, 100, 100);
  HWND b = MakeTop(200, 0, 100, 100);
  harness.RunUntilIdle();
  ClearLog();
  EXPECT_EQ(SetCapture(a), nullptr);
  harness.MouseMove(250, 50);
  const Rec* move = Last(a, WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(GET_X_LPARAM(move->l), 250);  // client coordinates of a, outside its area
  EXPECT_EQ(Count(b, WM_MOUSEMOVE), 0);
  EXPECT_EQ(SetCapture(b), a);
  const Rec* changed = Last(a, WM_CAPTURECHANGED);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(changed->l), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Count(b, WM_CAPTURECHANGED), 1);
}

TEST_F(Input, FocusMovesWithSetAndKillFocus) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND e1 = MakeChild(top, 1, 0, 0, 10, 10);
  HWND e2 = MakeChild(top, 2, 20, 0, 10, 10);
  harness.RunUntilIdle();
  SetFocus(e1);
  ClearLog();
  EXPECT_EQ(SetFocus(e2), e1);
  auto seq = Picked({WM_SETFOCUS, WM_KILLFOCUS});
  std::vector<std::pair<HWND, UINT>> expected = {{e1, WM_KILLFOCUS}, {e2, WM_SETFOCUS}};
  EXPECT_EQ(seq, expected);
  EXPECT_EQ(GetFocus(), e2);
  // Keys go to the focus window; the wheel too.
  harness.Key('A');
  EXPECT_EQ(Count(e2, WM_KEYDOWN), 1);
  EXPECT_EQ(Count(e2, WM_CHAR), 1);
  EXPECT_EQ(Last(e2, WM_CHAR)->w, static_cast<WPARAM>(u'a'));
  harness.Wheel(90, 90, -120);
  const Rec* wheel = Last(e2, WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->w), -120);
  EXPECT_EQ(Count(top, WM_MOUSEWHEEL), 1);  // unhandled, it travels up to the parent
  // Disabling the focus window takes the focus away.
  EnableWindow(e2, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Input, DoubleClicksNeedTheClassStyleTimeAndDistance) {
  HWND dbl = MakeTop(0, 0, 100, 100);
  HWND plain = MakeTop(200, 0, 100, 100, WS_POPUP | WS_VISIBLE, PlainRecorderClass());
  harness.RunUntilIdle();
  struct Case {
    HWND w;
    int x0, x1;
    uint64_t gap_ms;
    bool expect_dbl;
  } cases[] = {
      {dbl, 10, 10, 100, true},   {dbl, 10, 12, 100, true},   {dbl, 10, 13, 100, false},
      {dbl, 10, 10, 501, false},  {plain, 210, 210, 100, false},
  };
  for (const Case& c : cases) {
    ClearLog();
    harness.Advance(2000);  // forget earlier clicks
    harness.Click(c.x0, 10);
    harness.Advance(c.gap_ms);
    harness.Click(c.x1, 10);
    EXPECT_EQ(Count(c.w, WM_LBUTTONDBLCLK), c.expect_dbl ? 1 : 0) << c.x1 << " " << c.gap_ms;
    EXPECT_EQ(Count(c.w, WM_LBUTTONDOWN), c.expect_dbl ? 1 : 2);
  }
  // A third quick click starts a new pair.
  ClearLog();
  harness.Advance(2000);
  harness.Click(10, 10);
  harness.Click(10, 10);
  harness.Click(10, 10);
  EXPECT_EQ(Count(dbl, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(Count(dbl, WM_LBUTTONDOWN), 2);
}

TEST_F(Input, TrackMouseEventPostsLeaveOnce) {
  HWND top = MakeTop(0, 0, 100, 100);
  HWND child = MakeChild(top, 1, 10, 10, 20, 20);
  harness.MouseMove(15, 15);
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, child, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  ClearLog();
  harness.MouseMove(16, 16);
  EXPECT_EQ(Count(child, WM_MOUSELEAVE), 0);
  harness.MouseMove(50, 50);  // onto the parent
  EXPECT_EQ(Count(child, WM_MOUSELEAVE), 1);
  harness.MouseMove(60, 60);
  EXPECT_EQ(Count(child, WM_MOUSELEAVE), 1);
  // Asking while the cursor is already elsewhere answers at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  harness.RunUntilIdle();
  EXPECT_EQ(Count(child, WM_MOUSELEAVE), 2);
}

bool DragOnClientPress(HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
  if (m != WM_LBUTTONDOWN) return false;
  PostMessageW(h, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), l);
  *r = 0;
  return true;
}

TEST_F(Input, CaptionDragMovesTheWindowUntilTheButtonIsReleased) {
  HWND top = MakeTop(100, 100, 200, 150);
  HWND child = MakeChild(top, 1, 0, 0, 20, 20);
  harness.RunUntilIdle();
  TestHook() = DragOnClientPress;
  harness.MouseDown(150, 150);
  EXPECT_TRUE(platform::wnd::CaptionDragActive());
  harness.MouseMove(160, 170);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 120);
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 110);  // children travel with it
  harness.MouseUp(200, 130);
  EXPECT_FALSE(platform::wnd::CaptionDragActive());
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(Count(top, WM_EXITSIZEMOVE), 1);
  harness.MouseMove(300, 300);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 150);
  // A drag request that arrives after the button came up moves nothing.
  harness.MouseDown(160, 100);
  harness.MouseUp(160, 100);
  EXPECT_FALSE(platform::wnd::CaptionDragActive());
}

TEST_F(Input, PressOnDisabledOwnerActivatesItsEnabledPopup) {
  HWND owner = MakeTop(0, 0, 300, 300);
  HWND popup = CreateWindowExW(0, RecorderClass(), u"modal", WS_POPUP | WS_VISIBLE, 50, 50, 50,
                               50, owner, nullptr, nullptr, nullptr);
  EnableWindow(owner, FALSE);
  SetActiveWindow(nullptr);
  harness.Click(200, 200);
  EXPECT_EQ(GetActiveWindow(), popup);
}

// The top-level windows from the top down, as the desktop is told to stack them.
std::vector<HWND> Stack() {
  std::vector<HWND> out;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

TEST_F(Input, OwnedWindowsStayAboveTheirOwnerWhenTheOwnerIsClickedOrRaised) {
  HWND lobby = MakeTop(400, 0, 300, 300);
  HWND room = MakeTop(0, 0, 300, 300);
  HWND seal = CreateWindowExW(0, RecorderClass(), u"seal", WS_POPUP | WS_VISIBLE, 50, 50, 50, 50,
                              room, nullptr, nullptr, nullptr);
  HWND options = CreateWindowExW(0, RecorderClass(), u"options", WS_POPUP | WS_VISIBLE, 150, 150,
                                 50, 50, room, nullptr, nullptr, nullptr);
  harness.Click(500, 100);  // the lobby comes over the room and its dialogs
  EXPECT_EQ(GetActiveWindow(), lobby);
  EXPECT_EQ(Stack(), (std::vector<HWND>{lobby, options, seal, room}));

  harness.Click(250, 10);  // the room is active again, its dialogs in front of it, in order
  EXPECT_EQ(GetActiveWindow(), room);
  EXPECT_EQ(Stack(), (std::vector<HWND>{options, seal, room, lobby}));

  SetWindowPos(room, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  BringWindowToTop(lobby);
  SetWindowPos(room, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(Stack(), (std::vector<HWND>{options, seal, room, lobby}));

  // A menu above everything keeps its band over an owned dialog.
  HWND menu = CreateWindowExW(WS_EX_TOPMOST, RecorderClass(), u"menu", WS_POPUP | WS_VISIBLE, 0,
                              0, 20, 20, room, nullptr, nullptr, nullptr);
  SetActiveWindow(room);
  EXPECT_EQ(Stack().front(), menu);
}

TEST_F(Input, ClickOnTheLobbyWhileAModelessRoomIsOpenActivatesTheLobby) {
  HWND lobby = MakeTop(400, 0, 300, 300);
  HWND room = MakeTop(0, 0, 300, 300);
  SetActiveWindow(room);
  ClearLog();
  harness.Click(500, 100);
  EXPECT_EQ(GetActiveWindow(), lobby);
  EXPECT_EQ(Picked({WM_LBUTTONDOWN}), (std::vector<std::pair<HWND, UINT>>{{lobby, WM_LBUTTONDOWN}}));
  // The room raised over the active lobby without taking the activation: a press on the lobby
  // brings it forward again.
  SetWindowPos(room, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetTopWindow(nullptr), room);
  harness.Advance(GetDoubleClickTime() + 1);  // a click of its own, not a double click's second
  harness.Click(500, 100);
  EXPECT_EQ(GetTopWindow(nullptr), lobby);
  EXPECT_EQ(GetActiveWindow(), lobby);
}

// A double click on a link whose first click opened a room: the second press, made before the
// room showed, reaches the lobby as the double click but leaves the room active and in front.
TEST_F(Input, TheSecondPressOfADoubleClickLeavesTheWindowItsFirstClickOpenedInFront) {
  HWND lobby = MakeTop(400, 0, 300, 300);
  harness.Click(500, 100);
  ASSERT_EQ(GetActiveWindow(), lobby);
  HWND room = MakeTop(0, 0, 300, 300);
  SetActiveWindow(room);
  ASSERT_EQ(GetTopWindow(nullptr), room);
  ClearLog();
  harness.Click(500, 100);
  EXPECT_EQ(Count(lobby, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(GetActiveWindow(), room);
  EXPECT_EQ(GetTopWindow(nullptr), room);
}

}  // namespace
