// The member panel window over the build's default site: the room's updates reach the three
// pages and the tab texts, the search filters the current page only, a tab change shows its
// page and slides it in, the search bar moves the list area, and the badge and head tables
// come from the site's files. Also the pages' tooltip texts per column.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/wnd/test_harness.h"
#include "room/members/CMemberWnd.h"
#include "room/members/MemberUpdate.h"
#include "tests/app/AppTestEnvironment.h"
#include "ui/CSkinScrollWnd.h"

namespace {

RoomUser User(int64_t id, int rank = 1, int role = 0, int mic = 0) {
  RoomUser user;
  user.idText = CString(std::to_string(id).c_str());
  user.nick = CString(u"User") + user.idText;
  user.rank = user.level = rank;
  user.adminRole = role;
  user.micState = mic;
  return user;
}

class MemberPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 500,
                                 nullptr, nullptr));
    ASSERT_TRUE(panel_.Create(&parent_, 1009));
    panel_.MoveWindow(0, 0, 260, 400);
    harness_.RunUntilIdle();
  }
  void TearDown() override {
    panel_.DestroyWindow();
    parent_.DestroyWindow();
  }
  void Send(MemberUpdateOp op, const RoomUser& user) {
    panel_.SendMessage(WM_MEMBER_UPDATE, op, NewMemberUpdateUser(user));
  }
  CString TabText(int n) {
    CString text;
    panel_.TabButton(n).GetWindowText(text);
    return text;
  }
  bool Shown(int n) { return panel_.Page(n)->IsWindowVisible() && panel_.Page(n)->VisibleFlag(); }

  platform::wnd::Harness harness_;
  CWnd parent_;
  CMemberWnd panel_;
};

TEST_F(MemberPanelTest, UpdatesFillThePagesAndTheTabTexts) {
  std::vector<RoomUser> users = {User(5, 15, 1), User(4294967301, 2, 0, 2), User(8, 1, 0, 6),
                                 User(9, 19)};
  panel_.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD, reinterpret_cast<LPARAM>(&users));
  EXPECT_EQ(TabText(1), CString(u"管理/1"));
  EXPECT_EQ(TabText(2), CString(u"麦序/2"));
  EXPECT_EQ(TabText(3), CString(u"成员/4"));
  EXPECT_EQ(panel_.Page(3)->m_nItemCount, 4);

  // Heap copies are freed by the panel (checked under the sanitizer); a null one does nothing.
  Send(MEMBER_OP_ADD, User(77, 17, 4));
  Send(MEMBER_OP_CHANGE, User(5, 15, 0));  // no longer a manager: the members row stays
  Send(MEMBER_OP_REMOVE, User(8));
  panel_.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_ADD, 0);
  EXPECT_EQ(TabText(1), CString(u"管理/1"));
  EXPECT_EQ(TabText(2), CString(u"麦序/1"));
  EXPECT_EQ(TabText(3), CString(u"成员/4"));

  // Bursts of enters and leaves keep the members page in member order.
  for (int i = 0; i < 400; ++i) Send(MEMBER_OP_ADD, User(1000 + i, i % 24, i % 5 == 0 ? 1 : 0));
  for (int i = 0; i < 400; i += 3) Send(MEMBER_OP_REMOVE, User(1000 + i));
  const MemberList& members = panel_.Page(3)->List();
  EXPECT_EQ(members.MemberCount(), 4 + 400 - 134);
  const std::vector<MemberItem> items = members.Items();
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), members.Order()));
  EXPECT_EQ(panel_.Page(3)->m_nItemCount, members.MemberCount());

  // A picker group is handed out as copies in member order.
  const std::vector<MemberItem> tycoons = panel_.m_content.Group(3);
  EXPECT_FALSE(tycoons.empty());
  for (const MemberItem& item : tycoons) EXPECT_GE(item.badgeLevel, 12);
  EXPECT_TRUE(panel_.m_content.Group(4).empty());
}

TEST_F(MemberPanelTest, SearchFiltersTheCurrentPageAndTabsCountEveryone) {
  std::vector<RoomUser> users = {User(11, 1), User(12, 1), User(21, 1, 1)};
  users[0].nick = u"abc";
  panel_.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD, reinterpret_cast<LPARAM>(&users));
  panel_.SendMessage(WM_COMMAND, CMemberWnd::kSearchToggleId, 0);
  harness_.RunUntilIdle();
  EXPECT_TRUE(panel_.SearchBarShown());
  EXPECT_EQ(panel_.ListArea().top, 53);

  panel_.SearchEdit().SetWindowText(u"ABC");
  EXPECT_EQ(panel_.Page(3)->m_nItemCount, 1);
  EXPECT_EQ(TabText(3), CString(u"成员/3"));
  // Updates keep the filter applied.
  RoomUser late = User(99, 1);
  late.nick = u"xabcx";
  Send(MEMBER_OP_ADD, late);
  EXPECT_EQ(panel_.Page(3)->m_nItemCount, 2);
  EXPECT_EQ(TabText(3), CString(u"成员/4"));

  // Choosing the current tab again keeps the search text.
  panel_.SendMessage(WM_COMMAND, CMemberWnd::kMembersTabId, 0);
  CString text;
  panel_.SearchEdit().GetWindowText(text);
  EXPECT_EQ(text, CString(u"ABC"));
  EXPECT_FALSE(panel_.Sliding());

  // Find-myself without a room only clears the search.
  panel_.SendMessage(WM_COMMAND, CMemberWnd::kFindMyselfId, 0);
  panel_.SearchEdit().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(panel_.Page(3)->m_nItemCount, 4);

  panel_.SendMessage(WM_COMMAND, CMemberWnd::kSearchToggleId, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(panel_.ListArea().top, 25);
}

TEST_F(MemberPanelTest, TabChangeShowsItsPageAndSlidesItIn) {
  EXPECT_EQ(panel_.CurrentTab(), 3);
  EXPECT_TRUE(Shown(3));
  panel_.SearchEdit().SetWindowText(u"zz");
  panel_.SendMessage(WM_COMMAND, CMemberWnd::kMicOrderTabId, 0);
  EXPECT_EQ(panel_.CurrentTab(), 2);
  EXPECT_TRUE(Shown(2));
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(3));
  CString text;
  panel_.SearchEdit().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(panel_.Sliding());
  // 40 pixels a tick: from the left (the previous direction was from the right), so the frame
  // grows from the list area's left edge until it covers the whole area.
  ASSERT_NE(panel_.Page(2)->ScrollFrame(), nullptr);
  harness_.Advance(10);
  harness_.RunUntilIdle();
  CRect frame;
  panel_.Page(2)->ScrollFrame()->GetWindowRect(&frame);
  panel_.ScreenToClient(&frame);
  EXPECT_EQ(frame.left, panel_.ListArea().left);
  EXPECT_EQ(frame.Width(), 40);
  for (int i = 0; i < 20 && panel_.Sliding(); ++i) {
    harness_.Advance(10);
    harness_.RunUntilIdle();
  }
  EXPECT_FALSE(panel_.Sliding());
  panel_.Page(2)->ScrollFrame()->GetWindowRect(&frame);
  panel_.ScreenToClient(&frame);
  EXPECT_EQ(frame.Width(), panel_.ListArea().Width());

  panel_.SendMessage(WM_COMMAND, CMemberWnd::kManagersTabId, 0);
  EXPECT_TRUE(Shown(1));
  EXPECT_FALSE(Shown(2));
}

TEST_F(MemberPanelTest, TablesComeFromTheSiteFiles) {
  // The default site's badge table: the level badge by level, the mike and title badges.
  RoomUser manager = User(5, 15, 1, 6);
  manager.level = 12;
  manager.headIndex = 0;
  MemberItem item;
  panel_.FillMemberItem(manager, item);
  EXPECT_EQ(item.badgeLevel, 12);
  EXPECT_TRUE(item.badgePicture.str().Right(10) == CString(u"badge6.bmp"));
  EXPECT_TRUE(item.micPicture.str().Right(12) == CString(u"micqueue.bmp"));
  EXPECT_TRUE(item.headPicture.str().Right(8) == CString(u"\\1-1.bmp"));
  manager.titleMark = 2;
  panel_.FillMemberItem(manager, item);
  EXPECT_TRUE(item.badgeAnimation.str().Right(9) == CString(u"major.gif"));
  // The pictures the table names exist in the generated skin.
  for (const CString& path :
       {item.badgePicture, item.badgeAnimation, item.micPicture, item.headPicture})
    EXPECT_TRUE(std::filesystem::exists(platform::NativePath(path)));
}

TEST(MemberPanelContent, HeadGroupsFirstTypeWinsAndLowestTypeIsSearchedFirst) {
  char pattern[] = "/tmp/member-heads-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/imageheader.xml") << R"(<?xml version="1.0" encoding="utf-8"?>
<ImageHeaders>
  <ImageHeader type="2"><item index="1" pic="b1"/><item index="3" pic="b3"/></ImageHeader>
  <ImageHeader type="1"><item index="3" pic="a3"/><item index="3" pic="a3bis"/></ImageHeader>
  <ImageHeader type="2"><item index="4" pic="c4"/></ImageHeader>
  <ImageHeader type="3"><item index="5" pic="../x"/></ImageHeader>
</ImageHeaders>)";
  MemberPanelContent panel;
  ASSERT_TRUE(
      panel.LoadHeads(CString(platform::WindowsPath(dir + "/imageheader.xml").c_str()), u"S"));
  struct Case {
    int head;
    const char16_t* picture;
  } cases[] = {{0, u"S\\imageHeader\\b1-1.bmp"},  // below 1 reads as 1
               {3, u"S\\imageHeader\\a3-1.bmp"},  // type 1 before type 2, first item wins
               {4, u""},                          // the second group of type 2 is ignored
               {5, u""}};                         // a name leaving the folder is dropped
  for (const Case& c : cases) {
    RoomUser user = User(1);
    user.headIndex = c.head;
    EXPECT_EQ(panel.FillMemberItem(user).headPicture, CString(c.picture)) << c.head;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(MemberPanelTest, TooltipTextsFollowTheColumn) {
  RoomUser host = User(7, 5);
  host.nick = u"ho\nst";
  host.kind = 2;
  host.levelOdd = 1;  // certified
  host.micState = 2;
  RoomUser rich = User(8, 21);
  rich.micState = 2;
  std::vector<RoomUser> users = {host, rich};
  panel_.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD, reinterpret_cast<LPARAM>(&users));
  CMemberPage& page = *panel_.Page(3);
  const int richRow = page.List().PositionOf(u"8"), hostRow = page.List().PositionOf(u"7");
  ASSERT_GE(richRow, 0);
  ASSERT_GE(hostRow, 0);
  auto tip = [&](int row, int x) { return page.TooltipAt(x, row * 20 + 5); };
  const MemberItem& r = *page.GetItemAt(richRow);
  const MemberItem& h = *page.GetItemAt(hostRow);
  EXPECT_EQ(tip(hostRow, 10), h.badgeTip);
  EXPECT_EQ(tip(hostRow, 30), h.micTip);
  EXPECT_EQ(tip(hostRow, 55), CString(u"美女"));
  EXPECT_EQ(tip(hostRow, 100), CString(u"host(7)\r\n 是认证用户"));  // no forged line
  EXPECT_EQ(tip(richRow, 10), CString());
  EXPECT_EQ(tip(richRow, 30), r.micTip);
  EXPECT_EQ(tip(richRow, 55), r.badgeTip);
  EXPECT_FALSE(r.badgeTip.IsEmpty());
  EXPECT_EQ(tip(5, 100), CString());
}

}  // namespace
