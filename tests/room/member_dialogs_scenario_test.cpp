// The member dialogs against the test site, headless: the person takes a private mike and cuts
// two viewers off it (the site confirms one and refuses the other, who is not in the room),
// exchanges points through the lobby's exchange page, and opens a member's information page
// from the member menu. One process per scenario (see
// LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/room/RoomTestSupport.h"

namespace {

constexpr int64_t kViewerId = 6000000;  // the site's first scripted member
constexpr int64_t kAbsentId = 777;

class MemberDialogsScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario) {
    kydec_test::SetSoundOutput(false);
    StartSite(scenario);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77());
  }
  void TearDown() override {
    kydec_test::SetSoundOutput(true);
    app_test::LobbyScenarioTest::TearDown();
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  MemberItem Viewer(int64_t id) {
    MemberItem item;
    item.idText = FormatUserId(id);
    item.nick = u"viewer";
    item.checked = 1;
    return item;
  }
};

TEST_F(MemberDialogsScenario, ACutViewerGoesOnlyWhenTheSiteConfirms) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  CChatRoomWnd& room = *Room();
  ASSERT_NE(room.FindUserById(kViewerId), nullptr);
  room.StartMike(room.OwnId(), 1);
  ASSERT_TRUE(WaitFor([&] { return room.FindMikeWindow(room.OwnId()) != nullptr; }, 10000))
      << "the own private mike did not start";

  CPersonalMicDlg& dialog = room.m_personalMicDlg;
  MemberItem present;
  room.m_memberWnd.FillMemberItem(*room.FindUserById(kViewerId), present);
  present.checked = 1;
  dialog.AddViewer(present);
  dialog.AddViewer(Viewer(kAbsentId));
  dialog.SendMessage(WM_COMMAND, CPersonalMicDlg::kCutId, 0);

  // The site confirms the viewer in the room and refuses the absent one: only the first row
  // goes, and the refusal is shown.
  ASSERT_TRUE(WaitFor([&] { return !dialog.HasViewer(kViewerId); }, 10000))
      << SiteCount({{"dir", "in"}, {"type", 290}}) << " cut requests at the site";
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 291}}) == 2;
  })) << "the site did not answer both cuts";
  harness_.RunUntilIdle();
  EXPECT_TRUE(dialog.HasViewer(kAbsentId));
  EXPECT_EQ(dialog.list().GetMemberCount(), 1);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 290}}), 2u);
}

TEST_F(MemberDialogsScenario, UserInformationFromTheMemberMenuShowsTheSitesUserPage) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  CChatRoomWnd& room = *Room();
  int offered = 0;
  room_test::ChooseInMenus(22875, &offered);  // "用户信息"
  room.SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(room.OwnId()));
  harness_.RunUntilIdle();
  platform::ctl::SetPopupMenuHook({});
  ASSERT_EQ(offered, 1);
  CUserInfoDlg& dialog = room.m_userInfoDlg;
  EXPECT_TRUE(dialog.IsWindowVisible());
  // The page the site serves for the user arrives and is shown, not taken for a link command.
  const auto shown = [&] {
    const auto* page = dialog.view().GetHtmlDocument();
    return page != nullptr ? page->Source() : CString();
  };
  ASSERT_TRUE(WaitFor([&] { return shown().Find(u"小明") >= 0; }, 10000))
      << platform::Utf16ToUtf8(dialog.view().GetLocationURL().view()) << "\n"
      << platform::Utf16ToUtf8(shown().view());
  EXPECT_GE(shown().Find(u"10001"), 0);
}

TEST_F(MemberDialogsScenario, AnExchangeReachesTheSitesExchangePageAsTyped) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77}})"));
  CChatRoomWnd& room = *Room();
  room.SendMessage(WM_COMMAND, kChargeButtonId, 0);
  harness_.RunUntilIdle();
  CChargeDlg& dialog = room.m_chargeDlg;
  ASSERT_TRUE(dialog.IsWindowVisible());
  auto exchange = [&](const char16_t* amount) {
    dialog.amount_field().SetWindowText(amount);
    dialog.SendMessage(WM_COMMAND, CChargeDlg::kExchangeId, 0);
  };
  auto asked = [&](const std::string& score) {
    size_t n = 0;
    for (const nlohmann::json& line : SiteSaw({{"dir", "http"}, {"path", "/changescore.aspx"}}))
      n += line.at("query").get<std::string>().find("score=" + score) != std::string::npos;
    return n;
  };
  // Refused in the dialog: nothing reaches the site.
  exchange(u"0999");
  harness_.RunUntilIdle();
  EXPECT_TRUE(dialog.IsWindowVisible());
  exchange(u"01000");
  EXPECT_FALSE(dialog.IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return asked("01000") == 1; }, 10000)) << "the site was not asked";
  EXPECT_EQ(asked("0999"), 0u);
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/changescore.aspx"}}), 1u);
}

}  // namespace
