// Seals, luck and the gift records against the test site, headless, with the real main window,
// lobby and chat room: a seal clicked in the seal dialog is granted (its stamp shown in the
// room's line), refused as already set and refused as too dear; a luck notification for the own
// user reaches the luck strip; a gift sent through the site lands in the list of given gifts and in
// the summary on leaving. One process per scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/gifts/CGiftStatDlg.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"

namespace {

constexpr char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="2" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" head="3" coins="5000"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
  <gifts><gift id="501" name="生日快乐" price="200"/><gift id="101" name="玫瑰" price="10"/></gifts>
</site>
)";

constexpr int32_t kNoRight = static_cast<int32_t>(0x80010019);
constexpr int32_t kNoCoins = static_cast<int32_t>(0x800A000C);

class GiftRecordsScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario) {
    StartSite(scenario, kSite);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77());
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  CString PublicView() {
    CHtmlCtrl& view = Room()->m_html[kChatView0];
    return view.GetHtmlDocument() != nullptr ? view.GetHtmlDocument()->Source() : CString();
  }
  CString PrivateView() {
    CHtmlCtrl& view = Room()->m_html[kChatView1];
    return view.GetHtmlDocument() != nullptr ? view.GetHtmlDocument()->Source() : CString();
  }
  // Clicks the seal with that id in the seal dialog's grid; false when it is not shown.
  bool ClickSeal(const char16_t* id) {
    CSignDlg& dialog = Room()->m_signDlg;
    for (const CString key : {u"0", u"1", u"2", u"3"}) {
      dialog.ShowGroup(key);
      const std::vector<GiftItem>& items = dialog.page().items();
      for (size_t i = 0; i < items.size(); ++i) {
        if (CString(items[i].id) != CString(id)) continue;
        const CPoint at = dialog.page().GetItemRect(static_cast<int>(i)).CenterPoint();
        dialog.page().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        dialog.page().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        return true;
      }
    }
    return false;
  }
  size_t SealAnswers(int32_t result) const {
    return SiteCount({{"dir", "out"}, {"type", 315}, {"result", result}});
  }
  // The id of a member of the room other than the own user; 0 when there is none.
  static int64_t OtherMember() {
    int64_t other = 0;
    for (const RoomUser& u : Room()->m_users)
      if (u.idText != Room()->m_pOwnUser->idText) other = ParseUserId(u.idText);
    return other;
  }
  // The visit's summary the room hands its host on leaving, here without a main window to run
  // it; null when it handed none.
  static std::unique_ptr<CGiftStatDlg> SummaryOnLeaving() {
    CChatRoomWnd& room = *Room();
    const HWND main_window = room.m_hMainWnd;
    room.m_hMainWnd = nullptr;
    room.ShowGiftStatistics();
    room.m_hMainWnd = main_window;
    MSG msg{};
    if (!PeekMessageW(&msg, room.GetParent()->m_hWnd, WM_HOST_RUN_DIALOG, WM_HOST_RUN_DIALOG,
                      PM_REMOVE))
      return nullptr;
    return std::unique_ptr<CGiftStatDlg>(reinterpret_cast<CGiftStatDlg*>(msg.lParam));
  }
};

TEST_F(GiftRecordsScenario, SealsGrantedAlreadySetAndTooDear) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  CChatRoomWnd& room = *Room();
  const RoomUser* other = nullptr;
  for (const RoomUser& u : room.m_users)
    if (u.idText != room.m_pOwnUser->idText) other = &u;
  ASSERT_NE(other, nullptr);
  const CString other_id = other->idText;
  ASSERT_TRUE(room.m_signDlg.HasWindow());
  ASSERT_GE(room.m_signDlg.groups().size(), 4u) << "the site's seal.xml";
  room.ShowSignDlgForUser(ParseUserId(other_id));

  // Granted: the site takes the price and tells the room, which marks the member.
  ASSERT_TRUE(ClickSeal(u"10001"));
  ASSERT_TRUE(WaitFor([&] {
    const RoomUser* target = room.FindUserByIdText(other_id);
    return target != nullptr && target->seal == 10001;
  }));
  EXPECT_EQ(SealAnswers(0), 1u);
  const std::vector<nlohmann::json> sent = SiteSaw({{"dir", "in"}, {"type", 314}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("seal"), 10001);
  // The room's line ends with the seal's stamp, a picture the skin generator drew into the
  // skin's seal folder, and the member's row carries the stamp (the picture of the room goes to
  // the test output).
  ASSERT_TRUE(WaitFor([&] { return PublicView().Find(u"10001_a.png") >= 0; }));
  const CString line = PublicView();
  const CString lead = u"印章：<img src=\"file://";
  const int at = line.Find(lead);
  ASSERT_GE(at, 0) << "the line names no local stamp";
  const int start = at + lead.GetLength();
  // The room writes the skin folder with back slashes; the file system reads "/".
  std::string stamp = platform::Utf16ToUtf8(line.Mid(start, line.Find(u'"', start) - start).view());
  std::replace(stamp.begin(), stamp.end(), '\\', '/');
  std::ifstream picture(stamp, std::ios::binary);
  std::string head(8, '\0');
  picture.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << stamp;
  room.m_memberWnd.Invalidate();
  harness_.SavePng(room.m_hWnd, std::string(PLINOVO_TEST_OUTPUT_DIR) + "/room_sealed_member.png");

  // The same member again: refused by the site as already sealed.
  ASSERT_TRUE(ClickSeal(u"10003"));
  ASSERT_TRUE(WaitFor([&] { return SealAnswers(kNoRight) == 1; }));
  EXPECT_TRUE(WaitFor([&] { return PrivateView().Find(u"该用户已被加盖了平台印章") >= 0; }));

  // A platform seal costs more than the own coins: the site refuses it and nothing changes.
  RoomUser& own = *room.m_pOwnUser;
  own.coins = 200000000;  // the room believes it can pay; the site knows better
  room.m_signDlg.ShowForUser(own.idText, own.nick);
  ASSERT_TRUE(ClickSeal(u"40001"));
  ASSERT_TRUE(WaitFor([&] { return SealAnswers(kNoCoins) == 1; }));
  EXPECT_EQ(room.FindUserByIdText(own.idText)->seal, 0);
}

TEST_F(GiftRecordsScenario, LuckAndTheGiftsOfTheVisit) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2},
    "pushes": [
      {"server": "room", "at": 0.5, "type": 296, "key": "luck",
       "value": "propid=501;uid=10001;realuid=10001;rate=600;coin=120000;propname=生日快乐;srcnick=小明;"}
    ]})"));
  CChatRoomWnd& room = *Room();
  ASSERT_TRUE(WaitFor([&] { return room.m_luckWnd.entry_count() == 1; }));
  EXPECT_EQ(room.m_luckWnd.BodyText(), CString(u"送出生日快乐后行得到600倍奖金共计120000币!"));
  EXPECT_TRUE(room.m_luckWnd.enabled());

  // A gift to another member comes back from the site into the list of given gifts, and the
  // site's new balance into the visit's spending.
  const int64_t other = OtherMember();
  ASSERT_NE(other, 0);
  room.SendGiftTo(other, 501, 2);
  ASSERT_TRUE(WaitFor([&] { return room.m_giftDetailDlg.GetCount(0) == 1; }));
  const GiftDetailEntry& given = room.m_giftDetailDlg.entries(0)[0];
  EXPECT_EQ(given.name, CString(u"生日快乐"));
  EXPECT_EQ(given.partyId, other);
  EXPECT_EQ(given.value, 200);
  EXPECT_EQ(given.count, 2);
  ASSERT_TRUE(WaitFor([&] { return room.visitCoinsSpent == 400; }));

  // Leaving: the summary goes to the room's host here (the main window would run it).
  const std::unique_ptr<CGiftStatDlg> summary = SummaryOnLeaving();
  ASSERT_TRUE(summary != nullptr);
  EXPECT_EQ(summary->view(), CGiftStatDlg::kSpendingView);
  ASSERT_EQ(summary->rows().size(), 1u);
  EXPECT_EQ(summary->rows()[0].kind, 0);
  EXPECT_EQ(summary->m_coinsSpent, 400);
}

// The site goes away in the middle of a visit and comes back: the lobby and the room log in
// again, and leaving still shows the whole visit's summary, with what was given before.
TEST_F(GiftRecordsScenario, AVisitThatSurvivedARestartEndsWithItsSummary) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  const int64_t other = OtherMember();
  ASSERT_NE(other, 0);
  Room()->SendGiftTo(other, 501, 2);
  ASSERT_TRUE(WaitFor([&] { return Room()->m_giftDetailDlg.GetCount(0) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return Room()->visitCoinsSpent == 400; }));

  StopSite();
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  ASSERT_NO_FATAL_FAILURE(RestartSite());
  auto room_logins = [&] { return SiteCount({{"dir", "out"}, {"type", 261}, {"result", 0}}); };
  bool back = false;
  for (int second = 0; second < 300 && !back; ++second) {
    AdvanceWithNetwork(1000, 250);
    back = room_logins() >= 2 && Room() != nullptr && Room()->session_ready();
  }
  ASSERT_TRUE(back) << "the room did not log in to the restarted site";

  CChatRoomWnd& room = *Room();
  const std::unique_ptr<CGiftStatDlg> summary = SummaryOnLeaving();
  ASSERT_TRUE(summary != nullptr) << "no summary: start " << room.m_startCoins << ", now "
                                  << room.m_pOwnUser->coins << ", "
                                  << room.m_giftDetailDlg.GetCount(0) << " given";
  ASSERT_EQ(summary->rows().size(), 1u);
  EXPECT_EQ(summary->rows()[0].name, CString(u"生日快乐"));
  EXPECT_EQ(summary->m_coinsSpent, 400);
  EXPECT_EQ(room.m_visitSummary.coins, -400);
}

TEST_F(GiftRecordsScenario, ElevenRosesPlayElevenLinesNumberedOneToEleven) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  CChatRoomWnd& room = *Room();
  const int64_t other = OtherMember();
  ASSERT_NE(other, 0);
  // Every line of the animation, in all views, as "<count> 朵 ... 共 <number> 朵".
  auto numbers = [&] {
    std::vector<int> out;
    for (int view = 0; view < 4; ++view) {
      CHtmlCtrl& html = room.m_html[view];
      if (html.GetHtmlDocument() == nullptr) continue;
      const CString source = html.GetHtmlDocument()->Source();
      for (int at = source.Find(u"玫瑰, 共 "); at >= 0; at = source.Find(u"玫瑰, 共 ", at + 1))
        out.push_back(
            static_cast<int>(ParseUserId(source.Mid(at + 6).SpanIncluding(u"0123456789"))));
      if (!out.empty()) return out;  // one view is enough: the same lines go to each
    }
    return out;
  };
  auto played = [](int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
  };
  // The animation steps on the room's timer (virtual clock) once the site's notice is queued.
  auto play = [&](size_t lines) {
    EXPECT_TRUE(WaitFor([&] { return !room.m_giftQueue.empty() || numbers().size() >= lines; }));
    for (int i = 0; i < 400 && (numbers().size() < lines || !room.m_giftQueue.empty()); ++i)
      AdvanceWithNetwork(25, 25);
  };
  room.SendGiftTo(other, 101, 11);
  play(11);
  EXPECT_EQ(numbers(), played(1, 11));
  // The next gift of the series goes on counting.
  room.SendGiftTo(other, 101, 11);
  play(22);
  EXPECT_EQ(numbers(), played(1, 22));
}

}  // namespace
