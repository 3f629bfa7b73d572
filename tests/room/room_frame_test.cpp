// The room window's frame: the layout table, the chat views' limits and scrolling rules, where
// notice lines go, the view options file, the colour words, user lookups, word masking and the
// room going away with lines still queued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/base/profile.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/message_loop.h"
#include "room/core/RoomLayout.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomViews.h"
#include "shell/CCryptIniFile.h"
#include "shell/CEnvConfig.h"
#include "shell/FileUtil.h"
#include "tests/forked_child.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::RoomFixture;

// Narrows to UTF-8 so that checks compare against plain literals and a failure prints readable
// text instead of UTF-16 units.
std::string Utf8(const CString& text) { return platform::Utf16ToUtf8(text.GetString()); }

// RECT is a plain struct without an equality operator, so the four edges are compared one by one.
// An exact match is wanted: a panel one pixel off fails.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Shown by its own style (the test's host window itself is never shown).
bool Shown(const CWnd& w) { return (GetWindowLongW(w.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

// Streamed after the layout checks, since Same returns a bare bool and a failure would otherwise
// not show which rectangle was computed.
std::string Text(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// ---- Layout ---------------------------------------------------------------------------------

TEST(RoomLayout, PlacesTheViewsPanelsAndBarsForEachState) {
  // The four cases cross two independent switches. The gift panel moves the right column: with it
  // shown the member panel ends at 301 instead of 449, and the side view starts at 539 instead of
  // 454. The side area takes 164 pixels from the chat input, whose right edge goes from 732 to
  // 568; the arrow follows it, and the side panes fill 577 to 741. When closed, the side panes are
  // an empty rectangle at (577, 606), not a hidden one of full size.
  const RECT client{0, 0, 1000, 700};
  struct Case {
    bool gift, side;
    RECT lower, memberPanel, sideView, collapseBar, chatInput, arrow, sidePanes;
  } cases[] = {
      {true,
       false,
       {236, 440, 741, 580},
       {746, 1, 996, 301},
       {747, 539, 995, 667},
       {831, 301, 910, 304},
       {236, 606, 732, 698},
       {732, 606, 741, 698},
       {577, 606, 577, 606}},
      {false,
       false,
       {236, 440, 741, 580},
       {746, 1, 996, 449},
       {747, 454, 995, 667},
       {831, 449, 910, 452},
       {236, 606, 732, 698},
       {732, 606, 741, 698},
       {577, 606, 577, 606}},
      {true,
       true,
       {236, 440, 741, 580},
       {746, 1, 996, 301},
       {747, 539, 995, 667},
       {831, 301, 910, 304},
       {236, 606, 568, 698},
       {568, 606, 577, 698},
       {577, 606, 741, 698}},
      {false,
       true,
       {236, 440, 741, 580},
       {746, 1, 996, 449},
       {747, 454, 995, 667},
       {831, 449, 910, 452},
       {236, 606, 568, 698},
       {568, 606, 577, 698},
       {577, 606, 741, 698}},
  };
  // Banner, upper views and splitter are compared with constants inside the loop because neither
  // switch may move them. The trace names the combination, as the checks themselves carry just the
  // rectangle.
  for (const Case& c : cases) {
    RoomLayoutState state;
    state.giftPanelShown = c.gift;
    state.sidePaneOpen = c.side;
    const RoomLayout l = ComputeRoomLayout(client, state);
    SCOPED_TRACE(std::string("gift ") + (c.gift ? "shown" : "hidden") + ", side " +
                 (c.side ? "open" : "closed"));
    EXPECT_TRUE(Same(l.banner, RECT{236, 2, 741, 62})) << Text(l.banner);
    EXPECT_TRUE(Same(l.upperViews, RECT{236, 67, 741, 433})) << Text(l.upperViews);
    EXPECT_TRUE(Same(l.lowerViews, c.lower)) << Text(l.lowerViews);
    EXPECT_TRUE(Same(l.splitter, RECT{236, 435, 741, 438})) << Text(l.splitter);
    EXPECT_TRUE(Same(l.memberPanel, c.memberPanel)) << Text(l.memberPanel);
    EXPECT_TRUE(Same(l.sideView, c.sideView)) << Text(l.sideView);
    EXPECT_TRUE(Same(l.collapseBar, c.collapseBar)) << Text(l.collapseBar);
    EXPECT_TRUE(Same(l.chatInput, c.chatInput)) << Text(l.chatInput);
    EXPECT_TRUE(Same(l.arrow, c.arrow)) << Text(l.arrow);
    EXPECT_TRUE(Same(l.sidePanes, c.sidePanes)) << Text(l.sidePanes);
    // The splitter's range depends on the window's height and not on the two switches. The
    // expected maxima in these tests fit the height less 250: 700 gives 450, 480 gives 230.
    EXPECT_EQ(l.splitMin, 200);
    EXPECT_EQ(l.splitMax, 450);
  }
}

// The splitter offset is added to the boundary between the two chat areas. With -50 the upper
// bottom goes from 433 to 383, the lower top from 440 to 390 and the splitter from 435 to 385,
// while the outer edges 67 and 580 stay. The luck strip starts at the lower views' top, so it has
// to follow to 390.
TEST(RoomLayout, TheSplitterMovesTheBoundaryAndSmallWindowsNeverInvert) {
  RoomLayoutState dragged;
  dragged.splitOffset = -50;
  const RoomLayout up = ComputeRoomLayout(RECT{0, 0, 1000, 700}, dragged);
  EXPECT_TRUE(Same(up.upperViews, RECT{236, 67, 741, 383})) << Text(up.upperViews);
  EXPECT_TRUE(Same(up.lowerViews, RECT{236, 390, 741, 580})) << Text(up.lowerViews);
  EXPECT_TRUE(Same(up.splitter, RECT{236, 385, 741, 388})) << Text(up.splitter);
  EXPECT_EQ(up.luckStrip.top, 390);
  dragged.fontBarShown = true;
  // Showing the font bar takes its 26 pixels from the bottom of the lower views, 580 to 554; the
  // drag set above stays in force.
  EXPECT_EQ(ComputeRoomLayout(RECT{0, 0, 1000, 700}, dragged).lowerViews.bottom, 554);

  // 640 x 480 leaves the upper views 146 high; a window of 400 x 300 has no room at all.
  const RoomLayout small = ComputeRoomLayout(RECT{0, 0, 640, 480}, RoomLayoutState{});
  EXPECT_TRUE(Same(small.upperViews, RECT{236, 67, 381, 213})) << Text(small.upperViews);
  EXPECT_EQ(small.splitMax, 230);
  // Margins taken from 400 x 300 without a limit would turn the rectangles inside out: the upper
  // views' right edge would be 741 - 600 = 141, left of their left edge at 236. An edge may
  // therefore meet its opposite but not cross it, or a child would be given a negative size.
  const RoomLayout tiny = ComputeRoomLayout(RECT{0, 0, 400, 300}, RoomLayoutState{});
  for (const RECT* r : {&tiny.banner, &tiny.upperViews, &tiny.lowerViews, &tiny.toolBar,
                        &tiny.chatInput, &tiny.memberPanel, &tiny.splitter, &tiny.upperFrame}) {
    EXPECT_GE(r->right, r->left) << Text(*r);
    EXPECT_GE(r->bottom, r->top) << Text(*r);
  }
  // A height of 300 less 250 leaves 50, below the minimum of 200. The maximum is raised to the
  // minimum, so the range is a single point and never runs backwards.
  EXPECT_EQ(tiny.splitMin, 200);
  EXPECT_EQ(tiny.splitMax, 200);
}

// Records 16 to 24 form a grid of three by three, filled row by row from (235, 62) with steps of
// 182 across and 169 down. Record 20 is four further on, hence row 1, column 1: (417, 231). Record
// 25 lies outside the grid, at 235 + 3 * 182 = 781, just right of the first row. Moving a record
// in the table shifts the meaning of these indexes.
TEST(RoomLayout, PrivateMikeDefaultsFollowTheGrid) {
  EXPECT_EQ(kLayoutRecords[16].a, 235);
  EXPECT_EQ(kLayoutRecords[16].b, 62);
  EXPECT_EQ(kLayoutRecords[20].a, 235 + 182);  // window 5: middle of the second row
  EXPECT_EQ(kLayoutRecords[20].b, 62 + 169);
  EXPECT_EQ(kLayoutRecords[24].a, 235 + 2 * 182);
  EXPECT_EQ(kLayoutRecords[24].b, 62 + 2 * 169);
  EXPECT_EQ(kLayoutRecords[25].a, 781);
  EXPECT_EQ(kLayoutRecords[25].b, 62);
}

// ---- The live window ------------------------------------------------------------------------

class RoomFrameTest : public ::testing::Test {
 protected:
  // The size matches the 1000 x 700 rectangle that the tests hand to ComputeRoomLayout, so live
  // positions and computed ones can be compared directly. The loop runs until idle so that work
  // queued by the resize is finished before a test starts.
  RoomFrameTest() {
    room().MoveWindow(0, 0, 1000, 700);
    f_.harness_.RunUntilIdle();
  }
  CChatRoomWnd& room() { return *f_.room_; }
  // GetWindowRect answers in screen coordinates while the layout is in the room's client
  // coordinates; converting the rectangle makes the two comparable wherever the host window
  // happens to stand.
  RECT PlaceOf(CWnd& child) {
    RECT r{};
    child.GetWindowRect(&r);
    room().ScreenToClient(&r);
    return r;
  }
  // Counts the opening tags in the view's source, as a check on ViewLineCount that does not rely
  // on the room's own counter. The search resumes one character after the last hit, so
  // neighbouring lines are both found. A line appended without a "<dt>" is not counted.
  int LinesIn(int view) {
    const CString source = f_.ViewSource(view);
    int n = 0;
    for (int at = source.Find(u"<dt>"); at >= 0; at = source.Find(u"<dt>", at + 1)) ++n;
    return n;
  }
  RoomFixture f_;
};

TEST_F(RoomFrameTest, TheChildrenGoWhereTheLayoutSays) {
  const RoomLayout l = ComputeRoomLayout(RECT{0, 0, 1000, 700}, RoomLayoutState{});
  // Chat view 0 and its twin are expected at the same rectangle. They lie on top of each other,
  // and a filter chooses which of them is visible, so a layout change must move both.
  EXPECT_TRUE(Same(PlaceOf(room().m_html[kChatView0]), l.upperViews));
  EXPECT_TRUE(Same(PlaceOf(room().m_html[kSecondView]), l.upperViews));
  EXPECT_TRUE(Same(PlaceOf(room().m_html[kChatView1]), l.lowerViews));
  EXPECT_TRUE(Same(PlaceOf(room().m_html[kView2]), l.sideView));
  EXPECT_TRUE(Same(PlaceOf(room().m_html[kMarqueeView]), l.banner));
  EXPECT_TRUE(Same(PlaceOf(room().m_skinButtons[kModifyButton]), l.giftButtons[0]));
  // The children are also reached through their numeric control ids, so each id must lead to the
  // view stored under the matching array index.
  EXPECT_EQ(GetDlgItem(room().m_hWnd, 1048), room().m_html[kSecondView].m_hWnd);
  EXPECT_EQ(GetDlgItem(room().m_hWnd, 1049), room().m_html[kFurtherView1].m_hWnd);
  EXPECT_EQ(GetDlgItem(room().m_hWnd, 1016), room().m_html[kView2].m_hWnd);
  // The full views are seen until a filter picks a twin.
  EXPECT_TRUE(Shown(room().m_html[kChatView0]));
  EXPECT_FALSE(Shown(room().m_html[kSecondView]));
  // Every view starts from the page header.
  EXPECT_GE(f_.ViewSource(kChatView1).Find(u"a.rgb1:hover {color:#0000FF}"), 0);

  // The splitter's notice moves the boundary: the upper views shrink, the lower ones grow.
  SplitterMoveNotify moved{};
  // A notification handler gets the structure's address in lParam and tells the sender from the
  // header, so the header has to be filled like a real splitter's. SendMessage returns after the
  // handler has run, which lets the structure live on the stack. The delta is relative: -50 takes
  // the upper bottom from 433 to 383.
  moved.hdr.hwndFrom = room().m_splitter.m_hWnd;
  moved.hdr.idFrom = kSplitterId;
  moved.hdr.code = SPN_MOVED;
  moved.delta = -50;
  room().SendMessage(WM_NOTIFY, kSplitterId, reinterpret_cast<LPARAM>(&moved));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(PlaceOf(room().m_html[kChatView0]).bottom, l.upperViews.bottom - 50);
  EXPECT_EQ(PlaceOf(room().m_html[kChatView1]).top, l.lowerViews.top - 50);
  EXPECT_EQ(PlaceOf(room().m_splitter).top, l.splitter.top - 50);
}

TEST_F(RoomFrameTest, ButtonsOpenTheSideAreaSwitchTheFiltersAndClearTheHoveredViews) {
  // Measured before the click, since the check below is on the change: opening the side area must
  // take exactly 164 pixels from the chat input, the width that view 3 then receives.
  const int closed = PlaceOf(room().m_chatWnd).right;
  room().SendMessage(WM_COMMAND, kArrowButtonId, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(room().m_sidePaneOpen, 1);
  if (room().m_chatWnd.HasWindow()) {
    EXPECT_EQ(PlaceOf(room().m_chatWnd).right, closed - 164);
  }
  EXPECT_EQ(PlaceOf(room().m_html[kView3]).right - PlaceOf(room().m_html[kView3]).left, 164);

  // The command is a toggle: the first one swaps the full view for its twin, the second swaps
  // back. The lower filter is pressed once, so its twin stays in front for the rest of the test.
  room().SendMessage(WM_COMMAND, kUpperFilterId, 0);
  EXPECT_FALSE(Shown(room().m_html[kChatView0]));
  EXPECT_TRUE(Shown(room().m_html[kSecondView]));
  room().SendMessage(WM_COMMAND, kUpperFilterId, 0);
  EXPECT_TRUE(Shown(room().m_html[kChatView0]));
  room().SendMessage(WM_COMMAND, kLowerFilterId, 0);
  EXPECT_TRUE(Shown(room().m_html[kFurtherView1]));
  EXPECT_FALSE(Shown(room().m_html[kChatView1]));

  // Clear over the upper pair; over the lower pair the standing bulletin comes back.
  room().m_currentRoom.bulletins = {{0, 0, 0, u"公告<b>"}};
  room().AppendHtml(u"<dt>up</dt>", 0, CChatRoomWnd::LineKind::kOwnUser);
  room().AppendTwinHtml(u"<dt>up twin</dt>", 0);
  room().AppendHtml(u"<dt>down</dt>", 1, CChatRoomWnd::LineKind::kOwnUser);
  // The clean button acts on the pair that the mouse was last over. The test sets the area
  // directly: 1 stands for the upper pair, 2 for the lower. The line in the lower view must
  // survive the first press.
  room().m_hoverArea = 1;
  room().SendMessage(WM_COMMAND, kCleanButtonId, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(f_.ViewSource(kChatView0).Find(u"up</dt>"), -1);
  EXPECT_EQ(f_.ViewSource(kSecondView).Find(u"up twin</dt>"), -1);
  EXPECT_GE(f_.ViewSource(kChatView1).Find(u"down</dt>"), 0);
  room().m_hoverArea = 2;
  room().SendMessage(WM_COMMAND, kCleanButtonId, 0);
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(f_.ViewSource(kChatView1).Find(u"down</dt>"), -1);
  // The bulletin holds a literal "<b>", which has to arrive escaped. Put in as it stands, it would
  // be read as markup and change the text after it.
  EXPECT_GE(f_.ViewSource(kChatView1).Find(u"公告&lt;b&gt;"), 0);

  // The scroll button over the upper pair holds both views and keeps the choice.
  room().m_hoverArea = 1;
  // The two flags have opposite senses: scroll set to 1 means that the views hold still, so
  // m_bAutoScroll goes to 0. Both views of the pair change, or switching the filter would bring
  // back a view that scrolls.
  room().SendMessage(WM_COMMAND, kScrollButtonId, 0);
  EXPECT_EQ(room().m_viewState.scroll, 1);
  EXPECT_EQ(room().m_html[kChatView0].m_bAutoScroll, 0);
  EXPECT_EQ(room().m_html[kSecondView].m_bAutoScroll, 0);
}

// ---- Chat views -----------------------------------------------------------------------------

TEST_F(RoomFrameTest, EachLimitedViewDropsItsOldestLinesInPlacePastItsLimit) {
  const room_test::AsReleased released(room());
  struct Case {
    int index;
    int view;
    int limit;
  } cases[] = {{0, kChatView0, 100}, {1, kChatView1, 500}, {2, kView2, 20}, {3, kView3, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    CHtmlCtrl& view = room().m_html[c.view];
    // A view may hold lines from the room's creation, so filling starts from its present count and
    // not from 0.
    const int start = room().ViewLineCount(c.index);
    for (int i = start; i < c.limit; ++i)
      room().AppendHtml(u"<dt>line</dt>", c.index, CChatRoomWnd::LineKind::kOwnUser);
    // A view holds exactly its limit without losing anything; the line after that triggers the
    // drop. For the limit of 100, the 101st line leaves 75, itself included. The next 25 lines
    // fill the view again and one more drops it back to 75. Dropping a quarter at a time spares
    // the view a cut on each append.
    EXPECT_EQ(room().ViewLineCount(c.index), c.limit);
    room().AppendHtml(u"<dt>first after</dt>", c.index, CChatRoomWnd::LineKind::kOwnUser);
    // The oldest quarter went; the newest line is the last one kept.
    const int kept = c.limit - c.limit / 4;
    EXPECT_EQ(room().ViewLineCount(c.index), kept);
    // The room's counter and the source are checked separately, because a cut that updated one
    // without the other would make later drops come too early or too late. The page header must
    // still open the source: the cut begins after it.
    EXPECT_EQ(LinesIn(c.view), kept);
    EXPECT_EQ(f_.ViewSource(c.view).Find(kRoomPageHeader), 0);
    EXPECT_NE(f_.ViewSource(c.view).Find(u"<dt>first after</dt>"), -1);
    // Nothing was rebuilt: the view stays enabled and waits for nothing.
    EXPECT_TRUE(view.IsWindowEnabled());
    // A rewritten view announces itself with this message, so its absence shows that the lines
    // were cut in place. The peek leaves the queue as it was.
    MSG queued{};
    EXPECT_FALSE(PeekMessageW(&queued, room().m_hWnd, WM_ROOM_SHOW_BROADCASTS,
                              WM_ROOM_SHOW_BROADCASTS, PM_NOREMOVE));
    // The view fills up to its limit again before the next drop.
    for (int i = kept; i < c.limit; ++i)
      room().AppendHtml(u"<dt>line</dt>", c.index, CChatRoomWnd::LineKind::kOwnUser);
    EXPECT_EQ(LinesIn(c.view), c.limit);
    room().AppendHtml(u"<dt>line</dt>", c.index, CChatRoomWnd::LineKind::kOwnUser);
    EXPECT_EQ(LinesIn(c.view), kept);
    f_.harness_.RunUntilIdle();
  }
  // The chat-only twins are limited too.
  for (int i = 0; i <= CChatRoomWnd::kTwinLineLimit; ++i) room().AppendTwinHtml(u"<dt>t</dt>", 1);
  // The loop above appends one line more than the limit, so exactly one drop has happened. With
  // the limit of 500 used for the twins in the next test, 375 lines remain.
  EXPECT_EQ(LinesIn(kFurtherView1),
            CChatRoomWnd::kTwinLineLimit - CChatRoomWnd::kTwinLineLimit / 4);
  f_.harness_.RunUntilIdle();

  // A line that leaves an element open cannot be cut off: the view is written again from what
  // it keeps (taken from its own source), disabled until the room's queue comes back to it.
  CHtmlCtrl& view = room().m_html[kView2];
  room().AppendHtml(u"<dt><font color=red>open", 2, CChatRoomWnd::LineKind::kOwnUser);
  // Once the open line is among those to drop.
  auto numbered = [](int n) {
    return u"<dt>line " + platform::Utf8ToUtf16(std::to_string(n)) + u"</dt>";
  };
  // Lines go in until the view is disabled, the sign of a rewrite. The bound of 60, three times
  // the limit of 20, ends the loop if that never happens, and the check after it then fails. The
  // counter has already moved past the line that caused the rewrite, so it is stepped back; at 0
  // no line went in and there would be nothing to step back to.
  int last = 0;
  for (; last < 3 * CChatRoomWnd::kViewLineLimits[2] && view.IsWindowEnabled(); ++last)
    room().AppendHtml(CString(numbered(last)), 2, CChatRoomWnd::LineKind::kOwnUser);
  ASSERT_GT(last, 0);
  --last;
  EXPECT_FALSE(view.IsWindowEnabled());
  // The latest lines are written again, each once, and the older ones are gone.
  const int rewritten = CChatRoomWnd::kViewLineLimits[2] - CChatRoomWnd::kViewLineLimits[2] / 4;
  EXPECT_EQ(room().ViewLineCount(2), rewritten);
  // Read as it stands: the view's message back to the room is still to come.
  const CString source = view.GetHtmlDocument()->Source();
  // With the limit of 20 a rewrite keeps 15 lines, numbers last - 14 to last. A line missing here
  // was lost between reading the old source and writing the new one; a line found twice was taken
  // from the source and then appended again. Number last - 15 must be gone.
  for (int n = last - rewritten + 1; n <= last; ++n) {
    const CString line(numbered(n));
    const int at = source.Find(line);
    EXPECT_NE(at, -1) << n;
    EXPECT_EQ(source.Find(line, at + 1), -1) << n << " written twice";
  }
  EXPECT_EQ(source.Find(CString(numbered(last - rewritten))), -1);
  MSG queued{};
  ASSERT_TRUE(PeekMessageW(&queued, room().m_hWnd, WM_ROOM_SHOW_BROADCASTS, WM_ROOM_SHOW_BROADCASTS,
                           PM_NOREMOVE));
  // The message carries the handle of the view it is for. The view is enabled again when the loop
  // delivers it, so a room that dropped this message would leave the view disabled.
  EXPECT_EQ(queued.wParam, reinterpret_cast<WPARAM>(view.m_hWnd));
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(view.IsWindowEnabled());
  EXPECT_EQ(f_.ViewSource(kView2).Find(kRoomPageHeader), 0);
}

// Whatever the length of its lines and its limit, a view passing its limit parses and lays out
// the new line only: the lines it keeps cost nothing again. The longest lines meet the view's
// bytes before its line count: it keeps a few of them, not hundreds.
TEST_F(RoomFrameTest, AViewPassingItsLimitParsesAndLaysOutOnlyTheNewLine) {
  const room_test::AsReleased released(room());
  struct Length {
    const char* name;
    int characters;
    int faces;
  } lengths[] = {{"the protocol's longest, with faces", 4000, 40}, {"short", 30, 0}};
  // The text depends on the number and the length alone. The checks rely on that: they call it a
  // second time to learn how many bytes the appended line had.
  auto line = [](int n, const Length& l) {
    std::u16string text =
        u"<dt><font color=\"#000000\">" + platform::Utf8ToUtf16(std::to_string(n)) + u" ";
    for (int i = 0; text.size() < static_cast<size_t>(l.characters); ++i) {
      text += u"lorem ipsum 你好 ";
      if (l.faces > 0 && i % (l.characters / 17 / l.faces + 1) == 0)
        text += u"<img src=\"face/1.gif\" width=24 height=24>";
    }
    return CString(text + u"</font></dt>");
  };
  struct View {
    const char* name;
    int view;
    int limit;
    int index;  // AppendHtml's index, or -1 - the twin pair
  } views[] = {{"public", kChatView0, 100, 0},        {"private", kChatView1, 500, 1},
               {"broadcast", kView2, 20, 2},          {"side pane", kView3, 80, 3},
               {"public twin", kSecondView, 500, -1}, {"private twin", kFurtherView1, 500, -2}};
  for (const Length& l : lengths) {
    for (const View& v : views) {
      SCOPED_TRACE(std::string(l.name) + ", " + v.name);
      auto append = [&](int n) {
        if (v.index >= 0)
          room().AppendHtml(line(n, l), v.index, CChatRoomWnd::LineKind::kOwnUser);
        else
          room().AppendTwinHtml(line(n, l), -1 - v.index);
      };
      // The counters are read from the view's document itself. One pointer serves the whole loop,
      // which fits appends and cuts that work inside the same document.
      platform::ctl::HtmlView* html = room().m_html[v.view].GetHtmlDocument();
      ASSERT_NE(html, nullptr);
      // Every line until the view first drops its oldest: at its line limit, or, for the
      // longest lines, at its bytes first.
      bool dropped = false;
      // One append beyond the limit is enough for a view to drop, even from empty. The short lines
      // come second and find in the views what the long ones left, so the first drop may come
      // earlier than the last round.
      for (int n = 0; n <= v.limit && !dropped; ++n) {
        // Three readings from before the append. The counters are cumulative, so what matters is
        // the difference: parsed bytes may grow by the new line's UTF-8 size and layouts by one. A
        // drop that parsed the kept lines again would show up in exactly the round where it
        // happens.
        const size_t lines = html->line_count();
        const size_t laid_out = html->layout().layouts_done();
        const uint64_t parsed = platform::ctl::html::HtmlDocument::BytesParsedOnThisThread();
        append(n);
        ASSERT_EQ(platform::ctl::html::HtmlDocument::BytesParsedOnThisThread() - parsed,
                  platform::Utf16ToUtf8(line(n, l).view()).size());
        ASSERT_EQ(html->layout().layouts_done(), laid_out + 1);
        // An append adds one line, so a count that did not grow means that older ones went in the
        // same call, for instance from 100 to 75.
        dropped = html->line_count() <= lines;
      }
      EXPECT_TRUE(dropped);
      // The byte limit is the smaller of a per-line allowance times the line limit and a fixed
      // ceiling, so views with few lines get a smaller budget than the ceiling.
      const size_t most =
          std::min(static_cast<size_t>(v.limit) * CChatRoomWnd::kViewHtmlBytesPerLine,
                   CChatRoomWnd::kViewHtmlBytes);
      if (l.faces == 0) {
        EXPECT_EQ(static_cast<int>(html->line_count()), v.limit - v.limit / 4);
      } else {
        // The long lines reach the byte limit first: the broadcast view, with its limit of 20,
        // must be left with fewer than 10. What remains has to fit the budget but still fill more
        // than half of it, so a drop that threw away nearly everything would fail too.
        EXPECT_LT(static_cast<int>(html->line_count()), v.limit / 2);
        EXPECT_LE(html->LinesBytes(0), most);
        EXPECT_GT(html->LinesBytes(0), most / 2);
      }
      f_.harness_.RunUntilIdle();
    }
  }
}

TEST_F(RoomFrameTest, NothingChangesForEmptyLinesOtherIndexesOrMissingViews) {
  // The valid indexes are 0 to 3 for the views and 0 to 1 for the twins. The calls below step just
  // outside at both ends and must leave counters and source untouched, without reaching past the
  // arrays.
  const std::array<int, 4> before{room().ViewLineCount(0), room().ViewLineCount(1),
                                  room().ViewLineCount(2), room().ViewLineCount(3)};
  const CString source = f_.ViewSource(kChatView0);
  room().AppendHtml(u"", 0, CChatRoomWnd::LineKind::kOwnUser);
  room().AppendHtml(u"<dt>x</dt>", 4, CChatRoomWnd::LineKind::kOwnUser);
  room().AppendHtml(u"<dt>x</dt>", -1, CChatRoomWnd::LineKind::kOwnUser);
  room().AppendTwinHtml(u"<dt>x</dt>", 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(room().ViewLineCount(i), before[i]);
  EXPECT_EQ(f_.ViewSource(kChatView0), source);

  // A room object can exist before its window does. Its views then have nothing to write to, and
  // the line counters must stay at 0 instead of counting lines that were never shown.
  CChatRoomWnd bare;  // no window, no views
  bare.AppendHtml(u"<dt>x</dt>", 0, CChatRoomWnd::LineKind::kOwnUser);
  bare.ShowSystemLine(u"text", 0x113, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(bare.ViewLineCount(0), 0);
  EXPECT_EQ(bare.ViewLineCount(1), 0);
}

TEST_F(RoomFrameTest, SystemLinesGoStraightToThePrivateView) {
  // The switch is set beforehand to show that it does not hold back a system line.
  room().m_viewState.chatPrivate = 1;
  room().ShowSystemLine(u"数据服务返回失败", 0x113, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_GE(f_.ViewSource(kChatView1).Find(u"【系统消息】: 数据服务返回失败</font></dt>"), 0);
}

TEST_F(RoomFrameTest, TheBroadcastViewFollowsThePinAndTheTenMinuteRule) {
  const room_test::AsReleased released(room());
  CHtmlCtrl& view = room().m_html[kView2];
  // Pinned: every line is scrolled into view and the view then holds.
  room().m_broadcastPin = 1;
  room().AppendHtml(u"<dt>world</dt>", 2, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(view.m_bAutoScroll, 0);
  room().m_broadcastPin = 0;

  // Not pinned: the first line stamps the time; scrolling comes back only after ten minutes.
  // The stamp lies just before the tick count's wrap, which must not stop the rule.
  using platform::VirtualClock;
  // Moves the clock so that its low 32 bits stand 1000 ms before the wrap, at 4294966296. The next
  // line takes its stamp there. At 599000 ms the views still hold, and that line must not renew
  // the stamp, or the last step would count as 1001 ms. After 600001 ms the low bits read 599001,
  // smaller than the stamp; the unsigned difference still gives 600001.
  const uint64_t now = VirtualClock::Now();
  VirtualClock::Advance((uint64_t{1} << 32) - (now & 0xFFFFFFFFu) - 1000);
  room().AppendHtml(u"<dt>small</dt>", 2, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(view.m_bAutoScroll, 0);
  VirtualClock::Advance(599000);
  room().AppendHtml(u"<dt>small</dt>", 2, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(view.m_bAutoScroll, 0);
  VirtualClock::Advance(1001);
  room().AppendHtml(u"<dt>small</dt>", 2, CChatRoomWnd::LineKind::kOwnUser);
  EXPECT_EQ(view.m_bAutoScroll, 1) << "600,001 ms after the stamp, across the wrap";
  f_.harness_.RunUntilIdle();
}

TEST(RoomViews, NoticeLinesGoToTheirViews) {
  struct Case {
    uintptr_t wparam;
    bool pub, priv;
    // Bit n of the result stands for view index n. The first flag takes bit 0 away for kinds 0 and
    // 5, the second takes bit 1 away for kinds 1 and 5. Kind 3 goes to view 0 even with both flags
    // set. Kind 5 loses its two bits independently, so with the first flag alone it still reaches
    // view 1. Numbers past 5, up to the largest, give no view and must not be used as a shift.
    unsigned views;
  } cases[] = {
      {0, false, false, 0b0001}, {0, true, false, 0b0000},  {1, false, false, 0b0010},
      {1, false, true, 0b0000},  {2, true, true, 0b0100},   {3, true, true, 0b0001},
      {4, true, true, 0b1000},   {5, false, false, 0b0011}, {5, true, false, 0b0010},
      {5, false, true, 0b0001},  {6, false, false, 0},      {UINTPTR_MAX, false, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoticeViewsOf(c.wparam, c.pub, c.priv), c.views) << c.wparam << c.pub << c.priv;
}

TEST(RoomViews, TimeStampsAreLocalAndChecked) {
  // The stamps are in local time, so the zone is fixed first; tzset makes the C library take up
  // the changed variable. 3723 seconds are 1 h 2 min 3 s, and day 40 counted from 1 January is 10
  // February.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Utf8(FormatChatTime(3723, "(%H:%M:%S)")), "(01:02:03)");
  EXPECT_EQ(Utf8(FormatChatTime(86400 * 40, "(%m.%d %H:%M)")), "(02.10 00:00)");
  // The failures come back as empty text: a format that yields nothing, a time whose year does not
  // fit the calendar structure, and a result of 200 characters.
  EXPECT_TRUE(FormatChatTime(0, "").IsEmpty());
  EXPECT_TRUE(FormatChatTime(INT64_MAX, "(%H:%M:%S)").IsEmpty());
  EXPECT_TRUE(FormatChatTime(0, std::string(200, 'x').c_str()).IsEmpty());
}

// ---- View options and data files --------------------------------------------------------------

class RoomSettingsTest : public RoomFrameTest {
 protected:
  // This id is 2^32 + 5, so it does not fit in 32 bits and a path built from a truncated number
  // would name another user's file.
  static constexpr char16_t kId[] = u"4294967301";
  CString File() { return GetRoomDatPath(kId); }
  void Write(const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(u"Room", key, value, File().GetString());
  }
  void Remove() { std::filesystem::remove(platform::NativePath(File())); }
};

TEST_F(RoomSettingsTest, DefaultsComeFromTheRecordAndTheSystemFont) {
  const RoomSettings defaults;
  EXPECT_EQ(defaults.bChatMagic, 0);
  EXPECT_EQ(defaults.bChatBroad, 1);
  EXPECT_EQ(defaults.lfHeight, 14);
  EXPECT_EQ(defaults.lfWeight, 400);
  EXPECT_FALSE(defaults.lfFaceName.IsEmpty());
  // The stored record and the live switches are separate: bChatMagic is 0 in a fresh record while
  // the live switch is 1. Loading fills the record, and ApplyRoomSettings carries it over to the
  // live state.
  EXPECT_EQ(room().m_viewState.magic, 1) << "the live switch starts shown";
}

TEST_F(RoomSettingsTest, LoadingKeepsMissingKeysAndReadsNumbersAsTheyStand) {
  // A file left by an earlier test would make the first load succeed, so it is removed first;
  // removing a file that is not there does no harm. In the calls below a second argument of 1
  // loads and 0 saves, and the result 0 means that nothing was done.
  Remove();
  EXPECT_EQ(room().LoadSaveRoomSettings(kId, 1), 0) << "no file yet";
  Write(u"bChatScroll", u"1");
  Write(u"lfItalic", u"257");
  Write(u"lfHeight", u"");
  Write(u"rgb", u"255");
  room().m_roomSettings.bChatMagic = 0;
  ASSERT_EQ(room().LoadSaveRoomSettings(kId, 1), 1);
  const RoomSettings& s = room().m_roomSettings;
  EXPECT_EQ(s.bChatScroll, 1);
  // 257 is 0x101, and the field takes its low byte, which gives 1.
  EXPECT_EQ(s.lfItalic, 1) << "low byte";
  EXPECT_EQ(s.lfHeight, 14) << "an empty value keeps the field";
  EXPECT_EQ(s.rgb, 255u);
  room().ApplyRoomSettings();
  EXPECT_EQ(room().m_viewState.magic, 0) << "a file without bChatMagic stops the animations";
  // The stored scroll switch has the opposite sense of the view's flag: 1 in the file stops
  // automatic scrolling.
  EXPECT_EQ(room().m_html[kChatView0].m_bAutoScroll, 0) << "chat scroll set: the views hold";
  EXPECT_EQ(room().m_chatColor, 255u);
  Remove();
}

TEST_F(RoomSettingsTest, SavedSwitchesComeBackAfterARestart) {
  Remove();
  // Just one switch and the font height are changed. After the reload the neighbouring switches
  // must still have their own values, which would fail if one key were written or read in place of
  // another.
  room().m_hideLuckTips = 1;  // only the luck tips were toggled
  LOGFONTW font = room().m_chatFont;
  font.lfHeight = 18;
  room().SendMessage(WM_ROOM_FONT_CHANGED, 0, reinterpret_cast<LPARAM>(&font));
  ASSERT_EQ(room().LoadSaveRoomSettings(kId, 0), 1);
  {
    CChatRoomWnd again;  // a later visit
    // The second room has no window, so loading and applying must work on the object alone.
    ASSERT_EQ(again.LoadSaveRoomSettings(kId, 1), 1);
    again.ApplyRoomSettings();
    EXPECT_EQ(again.m_hideLuckTips, 1);
    EXPECT_EQ(again.m_viewState.hornScroll, 1) << "horn scrolling unchanged";
    EXPECT_EQ(again.m_roomSettings.lfHeight, 18);
    EXPECT_EQ(again.m_chatFont.lfHeight, 18);
  }
  Remove();
}

// A save killed at any moment leaves one whole set of options, the old one or the new one.
TEST_F(RoomSettingsTest, ASaveKilledHalfwayLeavesOneWholeSet) {
  const std::string path = platform::Utf16ToUtf8(File().GetString());
  // Sets the options to one of two sets that differ in every key. The live switches are set along
  // with the record, because the saved switches follow the live state, as the restart test shows.
  const auto set_state = [&](int v) {
    room().m_viewState.scroll = room().m_viewState.chatPublic = room().m_viewState.chatPrivate = v;
    room().m_viewState.comeIn = room().m_viewState.tool = room().m_viewState.magic = v;
    room().m_viewState.hornScroll = room().m_hideLuckTips = v;
    RoomSettings& s = room().m_roomSettings;
    s.rgb = v ? 0xFFFFFF : 0;
    s.lfHeight = v ? 20 : 10;
    s.lfWeight = v ? 700 : 400;
    s.lfItalic = s.lfUnderline = v;
    s.lfFaceName = v ? u"B" : u"A";
  };
  const char16_t* keys[] = {u"bChatScroll", u"bChatPublic", u"bChatPrivate", u"bChatComeIn",
                            u"bChatTool",   u"bChatMagic",  u"bLuckGiftTip", u"bChatBroad",
                            u"rgb",         u"lfHeight",    u"lfWeight",     u"lfItalic",
                            u"lfUnderline"};
  // The columns follow the order of the keys above. No key has the same value in both rows, so a
  // value read back belongs to one set at most, and a half-finished file cannot pass for a whole
  // one.
  const int values[2][13] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 400, 0, 0},
                             {1, 1, 1, 1, 1, 1, 1, 1, 0xFFFFFF, 20, 700, 1, 1}};
  int mixed = 0, hung = 0;
  // The forked child changes its own copy of the room, so the parent's stays as it was. The delay
  // before the kill is round * 397 modulo 3000 microseconds: 0, 397, 794 and so on, then 176 in
  // round 8, which spreads the kills over different points of a save.
  for (int round = 0; round < 40; ++round) {
    Remove();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the two sets in turn until it is killed; says so once both were saved.
      ::close(ready[0]);
      // The byte goes out after the second save. From then on a complete file exists, so whatever
      // the kill interrupts is the replacement of one whole set by another.
      for (int n = 0;; ++n) {
        set_state(n % 2);
        room().LoadSaveRoomSettings(kId, 0);
        if (n == 1) {
          const char one = 1;
          // Leaves without running the destructors and exit handlers that the child inherited from
          // the test program.
          if (::write(ready[1], &one, 1) != 1) ::_exit(1);
        }
      }
    }
    ::close(ready[1]);
    const bool started = plinovo_test::ReadByteWithin(ready[0], 10000);
    ::close(ready[0]);
    if (!started) {
      // Stuck on a lock another thread of this program held at the fork: this round again.
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      // A stuck round is repeated with the same delay, since the counter is stepped back before
      // the loop advances it. Four such rounds are allowed over the whole test; the fifth fails
      // it.
      ASSERT_LT(++hung, 5) << "the saving process never saved twice";
      --round;
      continue;
    }
    // A different moment of the save each round.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 397 % 3000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    int seen[2] = {0, 0};
    for (int k = 0; k < 13; ++k) {
      // The child has been waited for, so nobody writes while the file is read. The default of -1
      // occurs in neither set, so a missing key counts for none of them.
      const int value =
          static_cast<int>(GetPrivateProfileIntW(u"Room", keys[k], -1, File().GetString()));
      for (int v = 0; v < 2; ++v) seen[v] += value == values[v][k] ? 1 : 0;
    }
    WCHAR face[8] = {};
    GetPrivateProfileStringW(u"Room", u"lfFaceName", u"", face, 8, File().GetString());
    seen[0] += CString(face) == u"A" ? 1 : 0;
    seen[1] += CString(face) == u"B" ? 1 : 0;
    // Thirteen numbers and the face name make 14. A whole set scores 14 on one side; a mix scores,
    // say, 9 and 5.
    if (seen[0] != 14 && seen[1] != 14) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "of 40 saves killed halfway, " << mixed << " left a mix (" << path << ")";
  Remove();
}

// The id text becomes a folder name, so anything but digits has to be refused before a path is
// built from it. That holds for saving and loading alike, and the two checks at the end make sure
// that no file or folder was created along the way.
TEST_F(RoomSettingsTest, AnIdTextThatIsNotANumberNamesNoFolder) {
  const std::string parent = platform::Utf16ToUtf8(GetUserDataDir(u"").GetString());
  for (const char16_t* bad : {u"..\\x", u"../x", u"12a", u"", u"-5"}) {
    EXPECT_EQ(room().LoadSaveRoomSettings(bad, 0), 0) << Utf8(bad);
    EXPECT_EQ(room().LoadSaveRoomSettings(bad, 1), 0) << Utf8(bad);
  }
  EXPECT_FALSE(std::filesystem::exists(parent + "/../x"));
  EXPECT_FALSE(std::filesystem::exists(parent + "/x"));
}

TEST_F(RoomSettingsTest, ColourWordsComeThroughTheEncipheredFile) {
  const std::string folder = app_test::PrivateRoot() + "/colorword";
  std::filesystem::create_directories(folder);
  // A byte-order mark, a character outside GBK and a comment between the entries.
  const std::string plain =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><Colorword>"
      "<word index=\"3\" name=\"红心 ₿\" html=\"&lt;img src=images/a.gif&gt;\"/><!-- c -->"
      "<word index=\"12x\" name=\"星\" html=\"&lt;b&gt;\"/></Colorword>";
  const std::string with_bom = folder + "/colorword.xml";
  std::ofstream(with_bom, std::ios::binary) << CCryptIniFile::Encrypt(plain).value();
  ASSERT_EQ(room().LoadColorWordFile(platform::Utf8ToUtf16(with_bom).c_str()), 1);
  ASSERT_EQ(room().m_colourWords.size(), 2u);
  EXPECT_EQ(room().m_colourWords[0].id, 3);
  EXPECT_EQ(Utf8(room().m_colourWords[0].text), "红心 ₿");
  EXPECT_EQ(Utf8(room().m_colourWords[0].html), "<img src=images/a.gif>");
  // The second entry's index is "12x": the number is read up to the first character that is not a
  // digit, and the entry is kept instead of dropped.
  EXPECT_EQ(room().m_colourWords[1].id, 12);

  // Without a byte-order mark nothing is cut off; a broken file keeps the list.
  EXPECT_EQ(
      room().LoadColorWords(u"<Colorword><word index=\"1\" name=\"a\" html=\"b\"/></Colorword>", 2),
      1);
  // A successful load replaces the list, so the two earlier entries are gone. The list changes
  // only once the new text has been read: the unclosed element and the empty text return 0 and
  // leave this one entry standing.
  EXPECT_EQ(room().m_colourWords.size(), 1u);
  EXPECT_EQ(room().LoadColorWords(u"<Colorword>", 2), 0);
  EXPECT_EQ(room().LoadColorWords(u"", 2), 0);
  EXPECT_EQ(room().m_colourWords.size(), 1u);
  EXPECT_EQ(room().LoadColorWordFile(u"/nonexistent/colorword.xml"), 0);
}

TEST_F(RoomSettingsTest, EnterTipsAndTheDefaultSiteFiles) {
  // The build's default site ships both files; the room read them when it was created.
  EXPECT_FALSE(room().m_enterRoomTips.empty());
  EXPECT_FALSE(room().m_colourWords.empty());
  const auto brand = room().GetBrandNames();
  EXPECT_TRUE(brand.second.Right(brand.first.GetLength()) == brand.first);

  const std::string path = app_test::PrivateRoot() + "/enterroomtip.xml";
  // The second entry has no colour and an id above 32 bits. The missing colour becomes "#000000",
  // and the id is kept as text, so no digits are lost.
  std::ofstream(path) << "<Enterroomtips><Enterroomtip name=\"a\" id=\"5\" rgb=\"#FF0000\"/>"
                         "<Enterroomtip name=\"b\" id=\"4294967301\"/></Enterroomtips>";
  ASSERT_EQ(room().LoadEnterRoomTips(platform::Utf8ToUtf16(path).c_str()), 1);
  ASSERT_EQ(room().m_enterRoomTips.size(), 2u);
  EXPECT_EQ(Utf8(room().m_enterRoomTips[1].id), "4294967301");
  EXPECT_EQ(Utf8(room().m_enterRoomTips[1].rgb), "#000000");
  EXPECT_EQ(room().LoadEnterRoomTips(u""), 0);
  EXPECT_EQ(room().LoadEnterRoomTips(u"/nonexistent.xml"), 0);
  EXPECT_EQ(room().m_enterRoomTips.size(), 2u);
  // The room's reload message reads the skin's file again.
  room().SendMessage(WM_ROOM_RELOAD_TIPS, 0, 0);
  ASSERT_FALSE(room().m_enterRoomTips.empty());
  // The test's own first entry had the id 5; another id shows that the message replaced the list
  // instead of adding to it.
  EXPECT_NE(Utf8(room().m_enterRoomTips[0].id), "5");
}

// ---- Users ----------------------------------------------------------------------------------

RoomUser User(int64_t id, const char16_t* nick) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  return u;
}

TEST_F(RoomFrameTest, LookupsKeepIdsThatShareTheirLow32Bits) {
  // 2^32 + 5 and 5 agree in their low 32 bits. The two lists hold the pair in opposite orders, so
  // a lookup that cut ids down to 32 bits would return the wrong user in one of them: "five" for
  // the big id in the first, "gift big" for 5 in the second.
  constexpr int64_t kBig = (int64_t{1} << 32) + 5;
  room().m_users = {User(5, u"five"), User(kBig, u"big"), User(0, u"zero"), User(1234, u"x")};
  room().m_giftUsers = {User(kBig, u"gift big"), User(5, u"gift five")};
  ASSERT_NE(room().FindUserById(5), nullptr);
  EXPECT_EQ(Utf8(room().FindUserById(5)->nick), "five");
  EXPECT_EQ(Utf8(room().FindUserById(kBig)->nick), "big");
  EXPECT_EQ(Utf8(room().FindUserByIdText(u"4294967301")->nick), "big");
  // A user with id 0 is in the list and still must not be found, as ids of zero or below mean no
  // user.
  EXPECT_EQ(room().FindUserById(0), nullptr);
  EXPECT_EQ(room().FindUserById(-5), nullptr);
  EXPECT_EQ(room().FindUserByIdText(u"123"), nullptr);
  EXPECT_EQ(room().FindUserByIdText(u""), nullptr);
  EXPECT_EQ(Utf8(room().FindUserById2(5)->nick), "gift five");
  EXPECT_EQ(Utf8(room().FindUserById2(kBig)->nick), "gift big");
  EXPECT_EQ(room().FindUserById2(7), nullptr);
}

TEST_F(RoomFrameTest, FilteredWordsAreMaskedInListOrder) {
  // The words are applied one after the other to the text already masked. "ab" turns "xabcx" into
  // "x**cx", after which "abc" no longer matches; the other order would have given "x***x". The
  // empty word is skipped, since it would match at any position.
  room().m_filteredPosts = {{1000, 0, 0, u"ab"}, {1001, 0, 0, u""}, {1002, 0, 0, u"abc"}};
  CString text = u"xabcx";
  room().MaskFilteredWords(text);
  EXPECT_EQ(Utf8(text), "x**cx");
  room().m_filteredPosts.clear();
  text = u"xabcx";
  room().MaskFilteredWords(text);
  EXPECT_EQ(Utf8(text), "xabcx");
}

TEST_F(RoomFrameTest, PictureNamesFromChatRecordsStayInTheirFolders) {
  std::string root = platform::Utf16ToUtf8(GetSeriesRootDir().GetString());
  // The root may use backslashes, which the file system library here takes for ordinary characters
  // of a name.
  std::replace(root.begin(), root.end(), '\\', '/');
  // Remembered so that the clean-up takes away the folder only if this test created it.
  const bool had_folder = std::filesystem::exists(root + "/sign");
  std::filesystem::create_directories(root + "/sign");
  std::ofstream(root + "/sign/10001.png") << "png";
  // The picture exists, so the first two bad names below would lead to a real file if they were
  // followed. Their result of 0 thus comes from the check on the name and not from a missing
  // picture.
  EXPECT_EQ(room().GetSignOrFaceImagePath(2, u"10001"), 1);
  EXPECT_EQ(room().GetSignOrFaceImagePath(1, u"10001"), 0);
  EXPECT_EQ(room().GetSignOrFaceImagePath(3, u"10001"), 0);
  for (const char16_t* bad : {u"..\\sign\\10001", u"../sign/10001", u"a b", u"", u"x.y"})
    EXPECT_EQ(room().GetSignOrFaceImagePath(2, bad), 0) << Utf8(bad);
  std::filesystem::remove(root + "/sign/10001.png");
  if (!had_folder) std::filesystem::remove(root + "/sign");
}

TEST_F(RoomFrameTest, TheUserPageOpensOnlyAWebAddress) {
  OwnUser own(User(9, u"me"));
  own.userDataUrl = u"javascript:alert(1)//";
  // The room keeps a bare pointer to this local object. It is cleared at the end because the
  // fixture destroys the room after the test body, when the object is already gone.
  room().m_pOwnUser = &own;
  room().m_users = {User(5, u"five")};
  room().ShowUserInfo(5);
  EXPECT_EQ(room().m_userInfoDlg.view().GetLocationURL(), CString(u"about:blank"));
  EXPECT_FALSE(room().m_userInfoDlg.IsWindowVisible());
  room().m_pOwnUser = nullptr;
}

// ---- Leaving ---------------------------------------------------------------------------------

TEST(VisitSummary, ChangesLeaveOutWhatTheExchangeMoved) {
  // Points are the balance now less the one at the start, plus the points exchanged; coins are now
  // less start, less what the exchange paid. In the second row 60 - 100 + 40 and 82 - 50 - 32 both
  // give 0. The last row would overflow in both directions and is held at the ends of the 64-bit
  // range.
  struct Case {
    VisitBalances b;
    int64_t points, coins;
  } cases[] = {
      {{100, 100, 0, 50, 50, 0}, 0, 0},
      {{60, 100, 40, 82, 50, 32}, 0, 0},  // only the exchange moved them
      {{100, 40, 0, 50, 80, 0}, 60, -30},
      {{INT64_MAX, -10, 5, INT64_MIN, 10, 1}, INT64_MAX, INT64_MIN},
  };
  for (const Case& c : cases) {
    const VisitChanges v = ComputeVisitChanges(c.b);
    EXPECT_EQ(v.points, c.points);
    EXPECT_EQ(v.coins, c.coins);
  }
}

TEST_F(RoomFrameTest, TheSummaryIsWorkedOutOnlyAfterLoginAndWhenSomethingMoved) {
  OwnUser own(User(9, u"me"));
  own.coins = 500;
  own.balance2 = 40;
  room().m_pOwnUser = &own;
  room().m_startCoins = 500;
  room().m_startBalance2 = 40;
  room().ShowGiftStatistics();
  EXPECT_EQ(room().m_visitSummaries, 0) << "before login";
  room_test::MarkLoggedIn(room(), false);
  room().ShowGiftStatistics();
  EXPECT_EQ(room().m_visitSummaries, 0) << "nothing moved";
  own.coins = 300;
  room().visitCoinsGained = 10;
  room().m_exchangedPointsValue = 25;
  room().ShowGiftStatistics();
  EXPECT_EQ(room().m_visitSummaries, 1);
  // 300 now, less 500 at the start, less 25 from the exchange, gives -225. The same 25 is taken
  // from the 10 coins gained, which stop at 0 instead of going negative.
  EXPECT_EQ(room().m_visitSummary.coins, -225);
  EXPECT_EQ(room().m_visitSummary.points, 0);
  EXPECT_EQ(room().m_visitSummary.kind, 2) << "the points did not move";
  EXPECT_EQ(room().visitCoinsGained, 0) << "reduced by the exchange, not below 0";
  room().m_pOwnUser = nullptr;
}

// Only a granted exchange (the page's answer 0) counts towards the visit's exchanged points.
TEST_F(RoomFrameTest, OnlyAGrantedExchangeCountsItsPoints) {
  // The message carries the points in wParam and the page's answer in lParam. The answers -1 and 1
  // must add nothing; 0 adds the 1000 points and their value of 800. Comparing the value with its
  // first reading also shows that the refused requests left it alone.
  const uint64_t points = room().m_exchangedPoints, value = room().m_exchangedPointsValue;
  room().SendMessage(WM_ROOM_EXCHANGE_RESULT, 1000, static_cast<LPARAM>(-1));
  room().SendMessage(WM_ROOM_EXCHANGE_RESULT, 1000, 1);
  EXPECT_EQ(room().m_exchangedPoints, points);
  room().SendMessage(WM_ROOM_EXCHANGE_RESULT, 1000, 0);
  EXPECT_EQ(room().m_exchangedPoints, points + 1000);
  EXPECT_EQ(room().m_exchangedPointsValue, value + 800);
}

TEST_F(RoomFrameTest, MouseMessagesReachTheRoomsTooltip) {
  const auto* record = platform::ctl::GetToolTipRecord(room().m_toolTip.m_hWnd);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->max_width, 200);
  // The record is updated in place, so the count is copied before the relay; reading it through
  // the pointer afterwards gives the new number.
  const int relayed = record->relayed;
  room().RelayToolTip(WM_MOUSEMOVE, 0, MAKELPARAM(850, 300));
  EXPECT_EQ(record->relayed, relayed + 1);
  EXPECT_EQ(record->last_relayed, static_cast<UINT>(WM_MOUSEMOVE));
}

TEST(RoomFrameLifetime, DestroyingTheRoomFreesTheNoticesStillQueued) {
  RoomFixture f;
  // Kinds 0 to 5 are the ones that lead to a view. The loop does not run before the room is
  // destroyed, so the notices are still queued and their text still belongs to the messages.
  for (int i = 0; i < 50; ++i) f.room_->PostNoticeLine(i % 6, u"<dt>late</dt>");
  for (int i = 0; i < 3; ++i)
    f.room_->AppendHtml(std::u16string(10, u'x').c_str(), 0, CChatRoomWnd::LineKind::kOwnUser);
  f.plugin_->Destroy();
  f.plugin_.reset();
  // Nothing of the room is left in the queue (the leak check of the sanitizer build does the
  // rest).
  MSG msg;
  // A null window makes the peek cover the whole thread's queue, so a notice left behind for the
  // destroyed window would be found as well.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_ROOM_NOTICE_TEXT, WM_ROOM_NOTICE_TEXT, PM_NOREMOVE));
}

}  // namespace
