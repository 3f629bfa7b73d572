// The room owner's administration against the test site, headless: the real main window, lobby
// and chat room, the site in this process. The owner opens "房间管理", edits the bulletins and
// presses OK; the site stores exactly the expected posts and tells the room. A role taken away
// while the dialog is open sends nothing; the settings request is answered and refused. One
// process per scenario (see LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "lobby/CLobbyWnd.h"
#include "room/admin/CRoomAdminDlg.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tools/sitesim/room_server.h"

namespace {

// The room record of the scenarios: the own account 10001 owns room 77 (room rank 1400).
constexpr char kOwnedRoom[] = R"("room": {"id": 77, "members": 3, "ranks": {"10001": 1400},
    "welcome": {"from": 10001, "text": "欢迎光临"},
    "bulletins": [{"kind": 3, "text": "旧公告"}, {"kind": 1000, "text": "广告"}]})";

class RoomAdminScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& rest = "") {
    StartSite("{" + std::string(kOwnedRoom) + rest + "}");
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77());
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  CRoomAdminDlg& Dialog() { return Room()->m_roomAdminDlg; }
  void Press(CWnd& parent, UINT id) {
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(parent.GetDlgItem(static_cast<int>(id))->m_hWnd));
    harness_.RunUntilIdle();
  }
  size_t PostsAtSite() const { return SiteCount({{"dir", "in"}, {"type", 282}}); }
};

TEST_F(RoomAdminScenario, TheSiteStoresExactlyTheOwnersPosts) {
  // The site refuses the first settings request as it refuses a user without the right.
  ASSERT_NO_FATAL_FAILURE(Start(R"(, "answers": [{"server": "room", "type": 292,
      "result": "0x80010019", "times": 1}])"));
  CChatRoomWnd& room = *Room();
  // The login answer filled the administration fields.
  ASSERT_TRUE(room.m_adminFieldsLoaded);
  EXPECT_EQ(room.BulletinTexts(), std::vector<CString>{u"旧公告"});
  EXPECT_EQ(room.FilteredWords(), std::vector<CString>{u"广告"});

  room.SendMessage(WM_COMMAND, 22828, 0);
  harness_.RunUntilIdle();
  ASSERT_TRUE(Dialog().IsWindowVisible());
  Press(Dialog(), CRoomAdminDlg::kBulletinTabId);
  CBulletinList& list = Dialog().bulletin_page().list();
  ASSERT_EQ(list.items(), std::vector<CString>{u"旧公告"});
  const CString marker = CBulletinList::AutoDisplayMarker();
  list.AddItem(u"新公告" + marker);
  list.Relayout();
  Press(Dialog(), CRoomAdminDlg::kOkId);
  EXPECT_FALSE(Dialog().IsWindowVisible());

  ASSERT_TRUE(WaitFor([&] { return PostsAtSite() == 1; }));
  // The site logs the request as it arrives and stores the posts after that.
  std::optional<sitesim::RoomModel> model;
  ASSERT_TRUE(WaitFor([&] {
    model = site_->room_server().Snapshot(77);
    return model.has_value() && std::any_of(model->posts.begin(), model->posts.end(),
                                            [](const sitesim::RoomPost& p) { return p.kind == 4; });
  }));
  std::vector<std::pair<uint32_t, std::u16string>> stored;
  for (const sitesim::RoomPost& p : model->posts) {
    stored.emplace_back(p.kind, p.text);
    EXPECT_EQ(p.sender, 10001);
  }
  const std::u16string marked = u"新公告" + std::u16string(marker.GetString());
  EXPECT_EQ(stored, (std::vector<std::pair<uint32_t, std::u16string>>{
                        {0, u"欢迎光临"}, {1, u""}, {3, u"旧公告"}, {4, marked}, {1000, u"广告"}}));
  // The room hears the new posts back.
  EXPECT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 282}}) >= 1; }));
  harness_.RunUntilIdle();
  EXPECT_EQ(room.BulletinTexts(), (std::vector<CString>{u"旧公告", CString(marked.c_str())}));

  // Settings: the refused request leaves the room's name, the granted one renames the room.
  const std::u16string old_name = site_->room_server().Snapshot(77)->name;
  room.m_currentRoom.name = u"新房名";
  room.SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 293}}) == 1; }));
  EXPECT_EQ(site_->room_server().Snapshot(77)->name, old_name);
  room.SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 293}}) == 2; }));
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 293}, {"result", 0}}), 1u);
  EXPECT_EQ(site_->room_server().Snapshot(77)->name, u"新房名");
  EXPECT_EQ(PostsAtSite(), 1u);
}

TEST_F(RoomAdminScenario, ARoleTakenAwayWhileTheDialogIsOpenSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CChatRoomWnd& room = *Room();
  room.SendMessage(WM_COMMAND, 22828, 0);
  harness_.RunUntilIdle();
  ASSERT_TRUE(Dialog().IsWindowVisible());
  Dialog().bulletin_page().list().AddItem(u"迟到的公告");
  // Once the dialog is open, a manager takes the owner's role away.
  site_->room_server().SetRole(77, 10001, 900, 6000000);
  ASSERT_TRUE(WaitFor([&] { return !room.MayAdministerRoom(); }, 20000)) << "no role notice";
  Press(Dialog(), CRoomAdminDlg::kOkId);
  room.SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  // A presence request after them: once the site has it, anything sent before has arrived.
  const size_t presences = SiteCount({{"dir", "in"}, {"type", 262}});
  room.SendPresence(0);
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "in"}, {"type", 262}}) > presences; }));
  EXPECT_EQ(PostsAtSite(), 0u);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 292}}), 0u);
  EXPECT_EQ(room.BulletinTexts(), std::vector<CString>{u"旧公告"});
  EXPECT_FALSE(Dialog().IsWindowVisible());
}

}  // namespace
