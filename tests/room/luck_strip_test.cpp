// The luck strip on the virtual clock: the texts of the message on show, paging, hiding 30 s
// after the last message, the shake through its offsets back to rest, minimising through
// ShowIfAny, the tooltip over the name part and the cap on kept messages.
#include <gtest/gtest.h>

#include "platform/ctl/CToolTipCtrl.h"
#include "platform/wnd/test_harness.h"
#include "room/gifts/CLuckWnd.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

LuckMessage Luck(const char16_t* who, int big_win = 0, const char16_t* rate = u"600") {
  LuckMessage m;
  m.who = who;
  m.propName = u"幸运草";
  m.rate = rate;
  m.coin = u"6000";
  m.bigWin = big_win;
  return m;
}

class LuckStripTest : public ::testing::Test {
 protected:
  LuckStripTest() {
    EXPECT_TRUE(app_test::kEnvironment);
    room_.CreateEx(0, nullptr, u"room", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    EXPECT_TRUE(strip_.Create(&room_));
    harness_.RunUntilIdle();
    strip_.MoveWindow(100, 200, 520, 25);
  }
  bool Shown() { return strip_.IsWindowVisible() != FALSE; }
  CPoint Where() {
    CRect r;
    strip_.GetWindowRect(&r);
    return r.TopLeft();
  }

  platform::wnd::Harness harness_;
  CWnd room_;
  CLuckWnd strip_;
};

TEST_F(LuckStripTest, TextsAndPaging) {
  EXPECT_FALSE(Shown());
  strip_.AddLuckMessage(Luck(u"abcde"));
  EXPECT_TRUE(Shown());
  EXPECT_EQ(strip_.LeadText(), CString(u"1. abcde")) << "five characters are shown whole";
  EXPECT_EQ(strip_.BodyText(), CString(u"送出幸运草后行得到600倍奖金共计6000币!"));
  strip_.AddLuckMessage(Luck(u"abcdef"));
  EXPECT_EQ(strip_.LeadText(), CString(u"2. abcde...")) << "from six on the name is cut";

  strip_.SendMessage(WM_COMMAND, CLuckWnd::kDownId, 0);
  EXPECT_EQ(strip_.current_index(), 1) << "nothing below the last";
  strip_.SendMessage(WM_COMMAND, CLuckWnd::kUpId, 0);
  EXPECT_EQ(strip_.current_index(), 0);
  strip_.SendMessage(WM_COMMAND, CLuckWnd::kUpId, 0);
  EXPECT_EQ(strip_.current_index(), 0) << "nothing above the first";
  EXPECT_EQ(strip_.LeadText(), CString(u"1. abcde"));

  // Texts with markup are kept and drawn as they came.
  strip_.AddLuckMessage(Luck(u"<b>&amp;"));
  EXPECT_EQ(strip_.LeadText(), CString(u"3. <b>&a..."));
}

TEST_F(LuckStripTest, HidesThirtySecondsAfterTheLastMessageOrClick) {
  strip_.AddLuckMessage(Luck(u"a"));
  harness_.Advance(10000);
  strip_.AddLuckMessage(Luck(u"b"));
  harness_.Advance(10000);
  strip_.AddLuckMessage(Luck(u"c"));
  harness_.Advance(29900);
  EXPECT_TRUE(Shown()) << "30 s from the third message";
  harness_.Advance(200);
  EXPECT_FALSE(Shown());
  EXPECT_FALSE(strip_.enabled());

  // A hidden strip stays hidden on a restore; a page click shows it for another 30 s.
  strip_.ShowIfAny(1);
  EXPECT_FALSE(Shown());
  strip_.SendMessage(WM_COMMAND, CLuckWnd::kUpId, 0);
  strip_.ShowIfAny(1);
  EXPECT_TRUE(Shown());
  harness_.Advance(30100);
  EXPECT_FALSE(Shown());
}

TEST_F(LuckStripTest, MinimisingHidesAndRestoringShowsAgain) {
  strip_.ShowIfAny(1);
  EXPECT_FALSE(Shown()) << "no messages";
  strip_.AddLuckMessage(Luck(u"a"));
  strip_.ShowIfAny(0);
  EXPECT_FALSE(Shown());
  harness_.Advance(20000);
  strip_.ShowIfAny(1);
  EXPECT_TRUE(Shown());
  harness_.Advance(10100);
  EXPECT_FALSE(Shown());
}

TEST_F(LuckStripTest, ShakeVisitsEveryOffsetAndEndsAtRest) {
  const CPoint rest = Where();
  strip_.AddLuckMessage(Luck(u"me", 1));
  EXPECT_EQ(strip_.shake_step(), 0);
  harness_.Advance(19);
  EXPECT_EQ(Where(), rest) << "the first step comes after 20 ms";
  const std::vector<POINT>& offsets = CLuckWnd::ShakeOffsets();
  ASSERT_EQ(offsets.size(), 28u);
  harness_.Advance(1);
  for (size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_EQ(Where(), CPoint(rest.x - offsets[i].x, rest.y + offsets[i].y)) << i;
    // A new big win during the shake does not restart it.
    if (i == 5) strip_.AddLuckMessage(Luck(u"me", 1));
    harness_.Advance(10);
  }
  EXPECT_EQ(Where(), rest);
  EXPECT_EQ(strip_.shake_step(), 0);
  harness_.Advance(100);
  EXPECT_EQ(Where(), rest);
}

TEST_F(LuckStripTest, TooltipNamesTheLuckyUserOverTheNamePartOnly) {
  strip_.AddLuckMessage(Luck(u"Bob(7)"));
  // "Bob(7)(" is 7 characters: the name part ends at 10 x 7 + 10 = 80.
  EXPECT_EQ(strip_.TooltipTextAt(80), CString(u"Bob(7)("));
  EXPECT_EQ(strip_.TooltipTextAt(81), CString());
  const auto* tip = platform::ctl::GetToolTipRecord(strip_.tooltip_window());
  ASSERT_NE(tip, nullptr);
  ASSERT_EQ(tip->tools.size(), 1u);
  strip_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
  EXPECT_EQ(tip->tools[0].text, CString(u"Bob(7)("));
  strip_.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(400, 5));
  EXPECT_EQ(tip->tools[0].text, CString());
  EXPECT_EQ(tip->max_width, 200);
}

TEST_F(LuckStripTest, KeepsTheNewestThousandMessages) {
  for (int i = 1; i <= 1200; ++i) {
    CString who;
    who.Format(u"%d", i);
    strip_.AddLuckMessage(Luck(who.GetString()));
  }
  EXPECT_EQ(strip_.entry_count(), CLuckWnd::kMaxEntries);
  EXPECT_EQ(strip_.entry(0).who, CString(u"201"));
  EXPECT_EQ(strip_.current_index(), 999);
  EXPECT_EQ(strip_.LeadText(), CString(u"1000. 1200"));
}

}  // namespace
