// The gift dialogs against the test site, headless: a person logs in, enters room 77 and sends
// from the greeting gift, cheque and group gift dialogs; the site answers granted, too poor or
// no right and tells the room of every granted gift. What the site saw is read from its exchange
// log. One process per scenario (see LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include <string>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/room/RoomTestSupport.h"

namespace {

// 10001 is a guest on the site's level table (value 1), 10002 a member (value 300).
constexpr char kGiftSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="1" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" coins="500000"/>
    <account name="10002" password="pass2" id="10002" nick="小红" level="300" coins="500000"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
  <gifts><gift id="501" name="生日快乐" price="200"/><gift id="101" name="玫瑰" price="10"/></gifts>
</site>
)";
constexpr int64_t kFirstMember = 6000000;  // the scenario's scripted members

class GiftDialogsScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario, const std::string& account, const std::string& password) {
    StartSite(scenario, kGiftSite);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77(account, password));
    ASSERT_TRUE(WaitFor([] { return !Room()->m_toolWnd.m_gifts.empty(); }));
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  // Gift requests the site received, answers it gave with `result`, notifications it sent.
  size_t Requests() const { return SiteCount({{"dir", "in"}, {"type", 274}}); }
  size_t Answers(int32_t result) const {
    return SiteCount({{"dir", "out"}, {"type", 275}, {"result", result}});
  }
  size_t Notices() const { return SiteCount({{"dir", "out"}, {"type", 274}}); }
  CString View1() const {
    const auto* doc = Room()->m_html[kChatView1].GetHtmlDocument();
    return doc != nullptr ? doc->Source() : CString();
  }
};

TEST_F(GiftDialogsScenario, GreetingGiftTooPoorAtTheSiteThenGranted) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3},
      "answers": [{"server": "room", "type": 274, "result": "0x800A000C", "times": 1}]})",
                                "10002", "pass2"));
  CToolTextDlg& dialog = Room()->m_toolTextDlg;
  int offered = 0;
  room_test::ChooseInMenus(22874, &offered);
  Room()->SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(kFirstMember));
  platform::ctl::SetPopupMenuHook({});
  ASSERT_EQ(offered, 1) << "the member menu offers the greeting gift";
  ASSERT_TRUE(dialog.IsWindowVisible());
  const GiftItem* birthday = nullptr;
  for (const GiftItem& item : dialog.grid().items())
    if (CString(item.id) == u"501") birthday = &item;
  ASSERT_NE(birthday, nullptr);
  dialog.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(birthday));
  dialog.greeting().SetWindowText(u"生日快乐");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    dialog.counts().SetWindowText(u"5");
    dialog.SendMessage(WM_COMMAND, CToolTextDlg::kSendId, 0);
    ASSERT_TRUE(WaitFor([&] { return Requests() == static_cast<size_t>(attempt); }));
  }
  const auto request = SiteSaw({{"dir", "in"}, {"type", 274}}).back();
  EXPECT_EQ(request.at("target_id").get<int64_t>(), kFirstMember);
  EXPECT_EQ(request.at("prop").get<int>(), 501);
  EXPECT_EQ(request.at("count").get<int>(), 5);
  EXPECT_EQ(request.at("greeting").get<std::string>(), "生日快乐");
  EXPECT_TRUE(WaitFor([&] { return Answers(static_cast<int32_t>(0x800A000C)) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return Answers(0) == 1 && Notices() == 1; }));
  // The refusal reached the person as a line of the private chat view.
  EXPECT_TRUE(WaitFor([&] {
    return View1().Find(u"800a000c") != -1 || View1().Find(u"不足") != -1;
  })) << platform::Utf16ToUtf8(std::u16string_view(View1().GetString()));
}

// A gift clicked in the room's gift bar before anyone was chosen to receive it: the person is
// told to choose someone (not that the one chosen left), and nothing goes to the site.
TEST_F(GiftDialogsScenario, AGiftWithNobodyChosenAsksForSomeone) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})", "10002", "pass2"));
  CToolWnd& bar = Room()->m_toolWnd;
  ASSERT_LT(bar.targets().GetCurSel(), 0) << "someone is chosen already";
  GiftItem* rose = nullptr;
  for (GiftItem& item : bar.m_gifts)
    if (CString(item.id) == u"101") rose = &item;
  ASSERT_NE(rose, nullptr) << bar.m_gifts.size() << " gifts in the bar";
  bar.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(rose));
  EXPECT_TRUE(WaitFor([&] { return View1().Find(u"请先选择赠送对象") != -1; }))
      << platform::Utf16ToUtf8(std::u16string_view(View1().GetString()));
  EXPECT_EQ(View1().Find(u"不在房间"), -1);
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(GiftDialogsScenario, ChequeFromAGuestHasNoRight) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})", "10001", "pass1"));
  CCheckToolDlg& dialog = Room()->m_checkToolDlg;
  const GiftItem* cheque = Room()->m_toolWnd.FindGift(411, 1);
  ASSERT_NE(cheque, nullptr);
  Room()->SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(cheque));
  ASSERT_TRUE(dialog.IsWindowVisible());
  dialog.amount().SetWindowText(u"3");
  dialog.recipient().SetWindowText(FormatUserId(kFirstMember));
  dialog.recipient_again().SetWindowText(FormatUserId(kFirstMember));
  dialog.SendMessage(WM_COMMAND, CCheckToolDlg::kSendId, 0);
  ASSERT_TRUE(WaitFor([&] { return Requests() == 1; }));
  EXPECT_EQ(SiteSaw({{"dir", "in"}, {"type", 274}})[0].at("count").get<int>(), 3);
  EXPECT_TRUE(WaitFor([&] { return Answers(static_cast<int32_t>(0x80010019)) == 1; }));
  EXPECT_EQ(Notices(), 0u);
}

TEST_F(GiftDialogsScenario, ChequeFromAMemberIsGrantedAndTold) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})", "10002", "pass2"));
  CCheckToolDlg& dialog = Room()->m_checkToolDlg;
  Room()->SendMessage(WM_ROOM_USE_ITEM, 0,
                      reinterpret_cast<LPARAM>(Room()->m_toolWnd.FindGift(411, 1)));
  dialog.amount().SetWindowText(u"3");
  dialog.recipient().SetWindowText(FormatUserId(kFirstMember));
  dialog.recipient_again().SetWindowText(FormatUserId(kFirstMember));
  dialog.SendMessage(WM_COMMAND, CCheckToolDlg::kSendId, 0);
  EXPECT_FALSE(dialog.IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return Answers(0) == 1 && Notices() == 1; }));
  // 3 x 10,000 coins were taken: the site tells the person's own balance.
  EXPECT_TRUE(WaitFor([&] { return Room()->m_pOwnUser->coins == 470000; }))
      << Room()->m_pOwnUser->coins;
}

TEST_F(GiftDialogsScenario, GroupGiftReachesTheSitePaced) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 75}})", "10002", "pass2"));
  CGroupGiftDlg& dialog = Room()->m_groupGiftDlg;
  Room()->ShowGroupGiftDlg();
  ASSERT_TRUE(dialog.IsWindowVisible());
  ASSERT_GE(dialog.page().GetMemberCount(), 75);
  dialog.ToggleSelection(CGroupGiftDlg::kAll);
  const int ticked = dialog.TickedCount();
  dialog.props().SetCurSel(0);  // 玫瑰
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CGroupGiftDlg::kPropId, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(dialog.props().m_hWnd));
  dialog.counts().SetWindowText(u"2");
  dialog.SendMessage(WM_COMMAND, CGroupGiftDlg::kSendId, 0);
  ASSERT_TRUE(WaitFor([&] { return Requests() == 30; }));
  AdvanceWithNetwork(200, 200);
  AdvanceWithNetwork(200, 200);
  ASSERT_TRUE(WaitFor([&] { return Requests() == static_cast<size_t>(ticked); }))
      << Requests() << " of " << ticked;
  for (const auto& request : SiteSaw({{"dir", "in"}, {"type", 274}})) {
    EXPECT_EQ(request.at("count").get<int>(), 2);
    EXPECT_NE(request.at("target_id").get<int64_t>(), 10002);
  }
  EXPECT_TRUE(WaitFor([&] { return Answers(0) == static_cast<size_t>(ticked); }));
}

}  // namespace
