// The world-prop, world big-gift and short-message dialogs against the test site, headless:
// lookups answered by the site, gifts to other platforms' users and to a room's groups
// granted, refused for too few coins and for a guest, and what the site then tells the rooms.
// One process per scenario (see LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include "app/PluginRegistry.h"
#include "client/CheckedFormat.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "platform/ctl/CComboBox.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomViews.h"
#include "room/gifts/WorldDialogParts.h"
#include "shell/CTextConfig.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/dialog_fixture.h"

namespace {

using dialog_test::ChildCentre;
using dialog_test::ClickAt;

// 10001 may spend; 10002 has too few coins for the site's price of 654 (6000, while the
// client's catalogue says 3000); 20001 is a guest. Every account is a user of platform 2001.
constexpr char kWorldSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="2" version="1.4.0.11">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="300" head="3" coins="120000"/>
    <account name="10002" password="pass2" id="10002" nick="小红" level="100" head="2" coins="5000"/>
    <account name="20001" password="g1" id="20001" nick="游客" level="0" guest="1" coins="100000"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
  <gifts>
    <gift id="511" name="许愿" price="500"/>
    <gift id="653" name="烟花" price="2000"/>
    <gift id="654" name="流星雨" price="6000"/>
  </gifts>
</site>
)";

constexpr int32_t kNoCoins = static_cast<int32_t>(0x800A000C);
constexpr int32_t kNoRight = static_cast<int32_t>(0x80010019);
constexpr int32_t kNotInRoom = static_cast<int32_t>(0x80140004);

class WorldGiftsScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& account, const std::string& password) {
    StartSite(R"({"room": {"id": 77, "members": 1}})", kWorldSite);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77(account, password));
    // The platform list and the catalogue reach the dialogs after the login.
    ASSERT_TRUE(WaitFor([] {
      return Room()->m_platforms.size() == 3 && Room()->m_toolWnd.FindGift(511, 1) != nullptr;
    }));
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  static CICBMdlg& Dialog(int mode) {
    for (size_t i = 0; i < Room()->m_icbmDlg.size(); ++i)
      if (kWorldPropIds[i] == mode) return Room()->m_icbmDlg[i];
    return Room()->m_icbmDlg[0];
  }
  static void Command(CWnd& dialog, UINT id, UINT code) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
  }
  // Opens the world-prop dialog of `mode` as the gift panel would and checks `target`; true once
  // the site's answer has verified it.
  bool Verified(int mode, const CString& target) {
    CICBMdlg& d = Dialog(mode);
    d.SetProp(*Room()->m_toolWnd.FindGift(mode, 1), mode);
    d.ShowWindow(SW_SHOW);
    d.target_edit().SetWindowText(target);
    Command(d, CICBMdlg::kTargetId, EN_KILLFOCUS);
    return WaitFor([&] { return d.target().verified(); });
  }
  // Opens the short message dialog to user `target` (on platform 1) as the member list would,
  // laid out, and checks the user; true once the site's answer has verified it.
  bool ShortMessageVerified(const char16_t* target) {
    CWorldChatDlg& chat = Room()->m_worldChatDlg;
    chat.SetTargetUser(target, 1);
    chat.ShowWindow(SW_SHOW);
    chat.SendMessage(WM_SIZE, 0, 0);
    Command(chat, CWorldChatDlg::kTargetId, EN_KILLFOCUS);
    return WaitFor([&] { return chat.target().verified(); });
  }
  // Chooses item `index` of a list as a person does: a click on its arrow, then on its row.
  void ChooseInList(CComboBox& box, int index) {
    CRect face;
    box.GetWindowRect(&face);
    harness_.Click(face.right - 5, face.CenterPoint().y);
    HWND drop = platform::ctl::ComboDropList(box.m_hWnd);
    ASSERT_NE(drop, nullptr) << "the list did not drop";
    CRect list;
    ::GetWindowRect(drop, &list);
    const int h = box.GetItemHeight(0);
    harness_.Click(list.left + 5, list.top + 1 + index * h + h / 2);
    ASSERT_FALSE(box.GetDroppedState());
    ASSERT_EQ(box.GetCurSel(), index);
    AdvanceWithNetwork(50, 10);
  }
  std::vector<nlohmann::json> WorldAnswers() const {
    return SiteSaw({{"dir", "out"}, {"type", 275}, {"world", true}});
  }
  CString View(int view) {
    CHtmlCtrl& html = Room()->m_html[view];
    return html.GetHtmlDocument() != nullptr ? html.GetHtmlDocument()->Source() : CString();
  }
};

TEST_F(WorldGiftsScenario, WorldPropsReachTheSiteWithTheCountsTheCostLinesShow) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  CChatRoomWnd& room = *Room();
  // The count sent is the count typed. Counts outside 1..9999 are refused by the dialog with a
  // note; the shipped configuration sends a count above 150 whole.
  const struct {
    const char16_t* typed;
    int sent;  // 0: refused
    bool bad_text;
  } counts[] = {{u"3", 3, false}, {u"0", 0, true},     {u"x", 0, true},
                {u"-5", 0, true}, {u"10000", 0, true}, {u"200", 200, false}};
  CICBMdlg& missile = Dialog(511);
  for (const auto& c : counts) {
    ASSERT_TRUE(Verified(511, u"10002")) << "the site did not find 10002";
    EXPECT_EQ(missile.note(), CString(u"用户：小红"));
    const size_t before = WorldAnswers().size();
    missile.count_box().SetWindowText(c.typed);
    missile.text_edit().SetWindowText(CString(std::u16string(60, u'长').c_str()));
    Command(missile, CICBMdlg::kSendId, BN_CLICKED);
    if (c.sent == 0) {
      if (c.bad_text) {
        EXPECT_EQ(missile.note(), BadCountNote());
        EXPECT_TRUE(missile.IsWindowVisible());
      }
      AdvanceWithNetwork(200, 100);
      EXPECT_EQ(WorldAnswers().size(), before) << "nothing went out";
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == before + 1; }));
    const nlohmann::json answer = WorldAnswers().back();
    EXPECT_EQ(answer.at("result"), 0);
    EXPECT_EQ(answer.at("count"), c.sent);
    EXPECT_EQ(answer.at("to"), 10002);
    EXPECT_EQ(answer.at("platform"), "2001");
    EXPECT_FALSE(missile.IsWindowVisible()) << "handed over and closed";
  }
  // The site tells every room; the line names the prop, and the greeting went cut to 20.
  ASSERT_TRUE(WaitFor([&] { return View(kChatView1).Find(u"许愿") != -1; }));
  // Both ends are on the site's own platform, named as the room knows its own platform.
  EXPECT_EQ(room.m_ownPlatformText, CString(u"场景站"));
  EXPECT_NE(View(kChatView1).Find(u"场景站 小明(10001)"), -1);
  EXPECT_NE(View(kChatView1).Find(u"场景站 小红(10002)"), -1);
  EXPECT_EQ(View(kChatView1).Find(u"2001"), -1) << "no platform code shown as a name";
  EXPECT_NE(View(kChatView1).Find(CString(std::u16string(20, u'长').c_str())), -1);
  EXPECT_EQ(View(kChatView1).Find(CString(std::u16string(21, u'长').c_str())), -1);

  // The in-room prop goes to a member of this room.
  CICBMdlg& card = Dialog(2001);
  card.SetProp(*room.m_toolWnd.FindGift(2001, 1), 2001);
  card.target_edit().SetWindowText(u" 6000000 ");
  const size_t answers = SiteCount({{"dir", "out"}, {"type", 275}, {"result", 0}});
  Command(card, CICBMdlg::kSendId, BN_CLICKED);
  EXPECT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 275}, {"result", 0}}) == answers + 1;
  }));
}

TEST_F(WorldGiftsScenario, BigGiftStaysOpenAndReachesAUserAndARoomGroup) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  CChatRoomWnd& room = *Room();
  CWordBigGiftDlg& d = room.m_wordBigGiftDlg;
  ASSERT_TRUE(d.HasWorldProps());
  ASSERT_TRUE(d.CheckWorldProps(u"10002", u"小红", 77));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); }));
  d.count_box().SetWindowText(u"2");
  Command(d, CWordBigGiftDlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 1; }));
  EXPECT_EQ(WorldAnswers()[0].at("count"), 2);
  EXPECT_EQ(WorldAnswers()[0].at("result"), 0);
  EXPECT_TRUE(d.IsWindowVisible()) << "it stays open";
  EXPECT_EQ(ComboTextOf(d.count_box()), CString(u"1"));
  // Sent again without leaving the target edit: the same verification.
  Command(d, CWordBigGiftDlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 2; }));
  EXPECT_EQ(WorldAnswers()[1].at("count"), 1);

  // The room prop to the VIP users of room 77.
  GiftItem fireworks = *room.m_toolWnd.FindGift(653, 1);
  d.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&fireworks));
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); })) << "the room lookup";
  EXPECT_EQ(d.note(), CString(u"此房间在 场景站 平台中！"));
  d.SendMessage(WM_SIZE, 0, 0);
  const CRect vip = d.option_rect(2);
  d.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(vip.left + 3, vip.top + 3));
  Command(d, CWordBigGiftDlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 3; }));
  const nlohmann::json group = WorldAnswers()[2];
  EXPECT_EQ(group.at("result"), 0);
  EXPECT_EQ(group.at("to"), 77);
  EXPECT_EQ(group.at("flags"), 16);
  EXPECT_EQ(group.at("platform"), "2001");
}

// 许愿 through its controls: a refusal of the dialog's own goes once a send went out; a platform
// chosen in its list is checked there at once, so the note names it; and one 发送 sends once
// the check passes, whether the check was already answered or still on its way.
TEST_F(WorldGiftsScenario, BigGiftFollowsThePlatformListAndOnePressSends) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  CWordBigGiftDlg& d = Room()->m_wordBigGiftDlg;
  ASSERT_TRUE(d.CheckWorldProps(u"10002", u"小红", 77));
  d.ShowWindow(SW_SHOW);
  d.SendMessage(WM_SIZE, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); }));
  const CString found = u"用户：小红";
  ASSERT_EQ(d.note(), found);
  auto press_send = [&] {
    ClickAt(d.m_hWnd, ChildCentre(d.m_hWnd, CWordBigGiftDlg::kSendId));
    AdvanceWithNetwork(50, 10);
  };

  // The count is typed in its box, which takes the keyboard from the 用户ID field.
  d.count_box().SetFocus();
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); }));
  d.count_box().SetWindowText(u"0");
  press_send();
  EXPECT_EQ(d.note(), BadCountNote());
  d.count_box().SetWindowText(u"2");
  press_send();
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 1; }));
  EXPECT_EQ(d.note(), found) << "the count note outlived the send it refused";

  // Another platform: the note says at once that the user is not there, in red.
  const CString other = Room()->m_platforms[1].name;
  ChooseInList(d.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return d.note() == FormatChecked(LoadResString(10433), {other}); }))
      << "the note did not follow the platform list";
  EXPECT_FALSE(d.target().verified());
  EXPECT_EQ(d.NoteColour(), RGB(255, 0, 0)) << "a refusal drawn as a confirmation";
  press_send();
  ASSERT_TRUE(WaitFor([&] { return !d.target().pending(); }));
  EXPECT_EQ(WorldAnswers().size(), 1u) << "a gift went to a user who is not there";
  // Back to the site's own platform: the note follows, and one press sends.
  ChooseInList(d.platform_box(), 0);
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); }))
      << "the list's choice was not checked";
  EXPECT_EQ(d.note(), found);
  EXPECT_NE(d.NoteColour(), RGB(255, 0, 0));
  press_send();
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 2; })) << "one press did not send";
  EXPECT_EQ(WorldAnswers()[1].at("platform"), "2001");
  EXPECT_EQ(WorldAnswers()[1].at("to"), 10002);

  // A press while the check of a changed platform is still on its way sends once it passes,
  // and only once.
  ChooseInList(d.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return !d.target().pending(); }));
  d.platform_box().SetCurSel(0);  // chosen without the list: 发送 notices it and checks
  press_send();
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 3; }))
      << "the press made while checking was lost";
  AdvanceWithNetwork(500, 50);
  EXPECT_EQ(WorldAnswers().size(), 3u) << "one press sent twice";
}

// The world-prop dialog and the short message follow their platform lists the same way, and
// one press sends once the check passes.
TEST_F(WorldGiftsScenario, WorldPropAndShortMessageFollowThePlatformListAndOnePressSends) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  const CString other_note = FormatChecked(LoadResString(10433), {Room()->m_platforms[1].name});
  CICBMdlg& prop = Dialog(654);
  prop.SetProp(*Room()->m_toolWnd.FindGift(654, 1), 654);
  prop.ShowWindow(SW_SHOW);
  prop.SendMessage(WM_SIZE, 0, 0);
  prop.target_edit().SetWindowText(u"10002");
  Command(prop, CICBMdlg::kTargetId, EN_KILLFOCUS);
  ASSERT_TRUE(WaitFor([&] { return prop.target().verified(); }));
  ChooseInList(prop.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return prop.note() == other_note; }))
      << "the note did not follow the platform list";
  ChooseInList(prop.platform_box(), 0);
  ASSERT_TRUE(WaitFor([&] { return prop.target().verified(); }));
  EXPECT_EQ(prop.note(), CString(u"用户：小红"));
  EXPECT_TRUE(WorldAnswers().empty()) << "a check is not a send";
  ClickAt(prop.m_hWnd, ChildCentre(prop.m_hWnd, CICBMdlg::kSendId));
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 1; })) << "one press did not send";

  ASSERT_TRUE(ShortMessageVerified(u"10002"));
  CWorldChatDlg& chat = Room()->m_worldChatDlg;
  ChooseInList(chat.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return !chat.target().pending() && !chat.target().verified(); }))
      << "the short message did not check the chosen platform";
  ChooseInList(chat.platform_box(), 0);
  EXPECT_TRUE(WaitFor([&] { return chat.target().verified(); }));
}

// Every dialog that checks a target draws what the site found apart from a refusal: 许愿 opened
// from the gift grid, the room group prop, and the short message.
TEST_F(WorldGiftsScenario, FoundTargetsAreDrawnApartFromRefusals) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  const COLORREF red = RGB(255, 0, 0);
  // The grid hands the room the item a person picked.
  Room()->SendMessage(WM_ROOM_USE_ITEM, 0,
                      reinterpret_cast<LPARAM>(Room()->m_toolWnd.FindGift(511, 1)));
  CICBMdlg& wish = Dialog(511);
  ASSERT_TRUE(wish.IsWindowVisible()) << "the grid's 许愿 did not open its dialog";
  wish.target_edit().SetWindowText(u"10002");
  Command(wish, CICBMdlg::kTargetId, EN_KILLFOCUS);
  ASSERT_TRUE(WaitFor([&] { return wish.target().verified(); }));
  EXPECT_EQ(wish.note(), CString(u"用户：小红"));
  EXPECT_NE(wish.note_colour(), red) << "a found user drawn as a refusal";
  ChooseInList(wish.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return !wish.target().pending() && !wish.note().IsEmpty(); }));
  EXPECT_FALSE(wish.target().verified());
  EXPECT_EQ(wish.note_colour(), red);

  CICBMdlg& group = Dialog(653);
  group.SetProp(*Room()->m_toolWnd.FindGift(653, 1), 653);
  group.ShowWindow(SW_SHOW);
  for (const auto& [room, found] : {std::pair{"77", true}, std::pair{"4242", false}}) {
    group.target_edit().SetWindowText(CString(platform::Utf8ToUtf16(room).c_str()));
    Command(group, CICBMdlg::kTargetId, EN_KILLFOCUS);
    ASSERT_TRUE(WaitFor([&] { return !group.target().pending() && !group.note().IsEmpty(); }));
    EXPECT_EQ(group.target().verified(), found);
    EXPECT_EQ(group.note_colour() == red, !found) << room;
  }

  ASSERT_TRUE(ShortMessageVerified(u"10002"));
  CWorldChatDlg& chat = Room()->m_worldChatDlg;
  EXPECT_NE(chat.note_colour(), red);
  ChooseInList(chat.platform_box(), 1);
  ASSERT_TRUE(WaitFor([&] { return !chat.target().pending() && !chat.target().verified(); }));
  EXPECT_EQ(chat.note_colour(), red);
}

TEST_F(WorldGiftsScenario, TheSiteRefusesTooFewCoins) {
  ASSERT_NO_FATAL_FAILURE(Start("10002", "pass2"));
  ASSERT_TRUE(Verified(654, u"10001"));
  Command(Dialog(654), CICBMdlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 1; }));
  EXPECT_EQ(WorldAnswers()[0].at("result"), kNoCoins);
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 296}, {"key", "kpar"}}), 0u) << "nobody told";
  // Another platform has no such user.
  CICBMdlg& d = Dialog(654);
  d.SetProp(*Room()->m_toolWnd.FindGift(654, 1), 654);
  d.platform_box().SetCurSel(1);
  d.target_edit().SetWindowText(u"10001");
  Command(d, CICBMdlg::kTargetId, EN_KILLFOCUS);
  ASSERT_TRUE(WaitFor([&] { return !d.target().pending(); }));
  EXPECT_FALSE(d.target().verified());
  EXPECT_EQ(d.note(), FormatChecked(LoadResString(10433), {Room()->m_platforms[1].name}));
}

TEST_F(WorldGiftsScenario, TheSiteRefusesAGuest) {
  ASSERT_NO_FATAL_FAILURE(Start("20001", "g1"));
  ASSERT_TRUE(Verified(655, u"10001"));
  Command(Dialog(655), CICBMdlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return WorldAnswers().size() == 1; }));
  EXPECT_EQ(WorldAnswers()[0].at("result"), kNoRight);
}

TEST_F(WorldGiftsScenario, ShortMessagesGoToTheVerifiedUserAndKeepRefusedText) {
  ASSERT_NO_FATAL_FAILURE(Start("10001", "pass1"));
  CWorldChatDlg& d = Room()->m_worldChatDlg;
  d.SetTargetUser(u"10002", 1);
  d.ShowWindow(SW_SHOW);
  Command(d, CWorldChatDlg::kTargetId, EN_KILLFOCUS);
  ASSERT_TRUE(WaitFor([&] { return d.target().verified(); }));
  EXPECT_EQ(d.note(), CString(u"用户：小红  不在线")) << "an offline user may still be written to";

  // Longer than the sender takes: refused in the chat, the text stays.
  const CString long_text(std::u16string(501, u'a').c_str());
  d.editor().SetWindowText(long_text);
  Command(d, CWorldChatDlg::kSendId, BN_CLICKED);
  CString kept;
  d.editor().GetWindowText(kept);
  EXPECT_EQ(kept, long_text);
  EXPECT_TRUE(d.IsWindowVisible());
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 272}}), 0u);

  // Markup in the message reaches the site as text and never shows as markup.
  d.editor().SetWindowText(u"<b>hi</b>&<script>");
  Command(d, CWorldChatDlg::kSendId, BN_CLICKED);
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "in"}, {"type", 272}, {"kind", 6}}) == 1; }));
  const nlohmann::json sent = SiteSaw({{"dir", "in"}, {"type", 272}, {"kind", 6}})[0];
  EXPECT_EQ(sent.at("target_id"), 10002);
  EXPECT_FALSE(d.IsWindowVisible()) << "handed over: emptied and hidden";
  // The site refuses it: 10002 is not online anywhere.
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 273}, {"result", kNotInRoom}}) == 1;
  }));
  harness_.RunUntilIdle();
  for (int view : {kChatView0, kChatView1, kView2, kView3}) {
    EXPECT_EQ(View(view).Find(u"<b>hi"), -1);
    EXPECT_EQ(View(view).Find(u"<script>"), -1);
  }
}

}  // namespace
