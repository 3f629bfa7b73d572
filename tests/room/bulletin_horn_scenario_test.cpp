// The temporary bulletin and the horns through the test site, headless: the real main window,
// lobby and chat room, the site in this process. A manager with 3,000 coins submits a hostile
// bulletin from the dialog, which comes back into the private chat view escaped; a small horn
// is granted and shown in the broadcast view; a world horn passes the room's coin rule but the
// site finds him too poor. What the site answered is read from its exchange log.
#include <gtest/gtest.h>

#include <string>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/dialogs/CAdviceDlg.h"
#include "room/dialogs/CBroadOptionDlg.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/room/MarkupShape.h"

namespace {

constexpr int32_t kNoCoins = static_cast<int32_t>(0x800A000C);

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="2" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1000" head="3"
             coins="3000"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
</site>
)";

std::string U8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }

class BulletinHornScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start() {
    StartSite(R"({"room": {"id": 77, "members": 2}})", kSite);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77());
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  static CString ViewSource(int view) {
    CHtmlCtrl& html = Room()->m_html[view];
    return html.GetHtmlDocument() != nullptr ? html.GetHtmlDocument()->Source() : CString();
  }
  size_t ChatAnswers(int32_t result) const {
    return SiteCount({{"dir", "out"}, {"type", 273}, {"result", result}});
  }
  bool WaitWithNetwork(const std::function<bool()>& done) {
    return WaitFor(
        [&] {
          AdvanceWithNetwork(20, 10);
          return done();
        },
        10000);
  }
};

TEST_F(BulletinHornScenario, BulletinAndHornsTravelThroughTheSite) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CChatRoomWnd& room = *Room();

  CAdviceDlg& bulletin = room.m_adviceDlg;
  ASSERT_TRUE(bulletin.HasWindow());
  bulletin.editor().SetWindowText(u"<img src=x onerror=alert(1)>\"公告\" & <script>x</script>");
  bulletin.link_field().SetWindowText(u"example.com/a\"onclick=b");
  bulletin.SendMessage(WM_COMMAND, MAKEWPARAM(CAdviceDlg::kSubmitId, BN_CLICKED), 0);
  ASSERT_TRUE(WaitWithNetwork([] { return ViewSource(kChatView1).Find(u"公告") >= 0; }));
  EXPECT_EQ(ChatAnswers(0), 1u);
  CString text;
  bulletin.editor().GetWindowText(text);
  EXPECT_TRUE(text.IsEmpty());
  const std::string view = U8(ViewSource(kChatView1));
  EXPECT_NE(view.find("&lt;img"), std::string::npos) << view;
  for (const std::string& element : room_test::MarkupShape(view)) {
    EXPECT_EQ(element.find("onerror"), std::string::npos) << element;
    EXPECT_EQ(element.find("onclick"), std::string::npos) << element;
    EXPECT_NE(element.rfind("script", 0), 0u) << element;
  }
  EXPECT_TRUE(room_test::ForeignLinks(view).empty());
  EXPECT_NE(view.find("?link=http://example.com/a&quot;onclick=b&"), std::string::npos) << view;

  // A small horn (1,000 coins at the site) goes out and comes back to the broadcast view.
  CBroadOptionDlg& horn = room.m_broadOptionDlg;
  room.PostMessage(WM_ROOM_SHOW_HORN_DLG, 0, 0);
  ASSERT_TRUE(WaitWithNetwork([&] { return horn.IsWindowVisible() != FALSE; }));
  horn.editor().SetWindowText(u"小喇叭<b>来了</b>");
  horn.SendMessage(WM_COMMAND, MAKEWPARAM(CBroadOptionDlg::kSendId, BN_CLICKED), 0);
  ASSERT_TRUE(WaitWithNetwork([] { return ViewSource(kView2).Find(u"来了") >= 0; }));
  EXPECT_EQ(ChatAnswers(0), 2u);
  EXPECT_NE(ViewSource(kView2).Find(u"&lt;b&gt;"), -1);

  // A world horn: 3,000 coins pass the room's rule, the site wants 5,000.
  room.PostMessage(WM_ROOM_SHOW_HORN_DLG, 0, 0);
  ASSERT_TRUE(WaitWithNetwork([&] { return horn.IsWindowVisible() != FALSE; }));
  const CRect world = horn.world_horn_area();
  horn.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(world.left + 5, world.top + 5));
  ASSERT_EQ(horn.kind(), CBroadOptionDlg::kWorldHorn);
  horn.editor().SetWindowText(u"世界");
  horn.SendMessage(WM_COMMAND, MAKEWPARAM(CBroadOptionDlg::kSendId, BN_CLICKED), 0);
  ASSERT_TRUE(WaitWithNetwork([&] { return ChatAnswers(kNoCoins) == 1; }));
  const std::vector<nlohmann::json> sent = SiteSaw({{"dir", "in"}, {"type", 272}});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].at("kind"), 3);
  EXPECT_EQ(sent[1].at("kind"), 2);
  EXPECT_EQ(sent[2].at("kind"), 5);
}

}  // namespace
