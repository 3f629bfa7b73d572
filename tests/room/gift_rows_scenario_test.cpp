// The visit's given gifts against the test site, headless: a person sends every kind of gift the
// room sells through the control a person uses (the gift panel, the greeting gift, the cheque,
// the group gift, the world prop dialogs, the world gift dialog, the seals and the horns), the
// site grants or refuses each, and the list of given gifts holds one row for every gift the site
// charged, none for a refused one, and rows that add up to what the site took. One process per
// scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/dialogs/CBroadOptionDlg.h"
#include "room/gifts/CGiftStatDlg.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/room/RoomTestSupport.h"

namespace {

// 10002 spends; 10003 is the world gifts' receiver, a user of the site's own platform who is not
// in the room. The prices are the client catalogue's: what a row says a piece cost is what the
// site takes.
constexpr char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="场景站" heartbeat="30" randstr="k7Qz" lobby_servers="1" version="1.4.0.11">
  <accounts>
    <account name="10002" password="pass2" id="10002" nick="小红" level="300" coins="1000000"/>
    <account name="10003" password="pass3" id="10003" nick="小刚" level="100" coins="10"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
  <gifts>
    <gift id="101" name="玫瑰" price="10"/>
    <gift id="102" name="蛋糕" price="100"/>
    <gift id="501" name="生日快乐" price="200"/>
    <gift id="2001" name="贺卡" price="100"/>
    <gift id="511" name="许愿" price="500"/>
    <gift id="653" name="烟花" price="2000"/>
    <gift id="654" name="流星雨" price="3000"/>
    <gift id="655" name="彩虹" price="4000"/>
    <gift id="1205" name="跑车" price="50000"/>
    <gift id="1206" name="飞机" price="80000"/>
  </gifts>
</site>
)";
constexpr int64_t kMemberA = 6000000;  // the scenario's scripted members
constexpr int64_t kMemberB = 6000001;
constexpr int64_t kWorldUser = 10003;
constexpr int64_t kRoom = 77;
constexpr UINT kGreetingMenuItem = 22874;
constexpr int32_t kTooPoor = static_cast<int32_t>(0x800A000C);

using Row = std::tuple<std::string, int64_t, int64_t, int64_t>;  // name, party, value, count

class GiftRowsScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario) {
    StartSite(scenario, kSite);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77("10002", "pass2"));
    ASSERT_TRUE(WaitFor([] {
      return Room()->m_platforms.size() == 3 && !Room()->m_toolWnd.m_gifts.empty() &&
             Room()->FindUserById(kMemberB) != nullptr;
    }));
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  // Granted gifts, seals and chat lines (here only horns).
  size_t Granted() const {
    return SiteCount({{"dir", "out"}, {"type", 275}, {"result", 0}}) +
           SiteCount({{"dir", "out"}, {"type", 315}, {"result", 0}}) +
           SiteCount({{"dir", "out"}, {"type", 273}, {"result", 0}});
  }
  // Waits for the site's grant of one more charged request than `before`.
  void WaitGranted(size_t before) {
    ASSERT_TRUE(WaitFor([&] { return Granted() > before; })) << "not granted";
  }
  static void Command(CWnd& dialog, UINT id, UINT code = BN_CLICKED) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0);
  }
  static void ClickIn(CWnd& window, const CRect& cell) {
    const CPoint at = cell.CenterPoint();
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    window.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }
  // The gift panel: `member` named as the recipient (as a double click on the member list
  // does), the count typed, the gift's cell clicked.
  void FromThePanel(int64_t member, const char16_t* gift, const char16_t* count) {
    CToolWnd& panel = Room()->m_toolWnd;
    panel.UpdateTargetList(*Room()->FindUserById(member), 1, 1);
    panel.counts().SetWindowText(count);
    const std::vector<GiftItem>& items = panel.grid().items();
    for (size_t i = 0; i < items.size(); ++i)
      if (CString(items[i].id) == CString(gift))
        return ClickIn(panel.grid(), panel.grid().GetItemRect(static_cast<int>(i)));
    ADD_FAILURE() << "the panel's first tab has no gift " << platform::Utf16ToUtf8(gift);
  }
  // A world prop dialog of `mode`, opened from the grid's item, its target typed and checked
  // by the site, then sent.
  void FromWorldPropDialog(int mode, const char16_t* target, const char16_t* count = nullptr) {
    CICBMdlg* dialog = nullptr;
    for (size_t i = 0; i < Room()->m_icbmDlg.size(); ++i)
      if (kWorldPropIds[i] == mode) dialog = &Room()->m_icbmDlg[i];
    ASSERT_NE(dialog, nullptr);
    Room()->SendMessage(WM_ROOM_USE_ITEM, 0,
                        reinterpret_cast<LPARAM>(Room()->m_toolWnd.FindGift(mode, 1)));
    ASSERT_TRUE(dialog->IsWindowVisible()) << mode << ": the item opened no dialog";
    dialog->target_edit().SetWindowText(target);
    if (mode != 2001) {
      Command(*dialog, CICBMdlg::kTargetId, EN_KILLFOCUS);
      ASSERT_TRUE(WaitFor([&] { return dialog->target().verified(); })) << mode << ": unchecked";
    }
    if (count != nullptr) dialog->count_box().SetWindowText(count);
    Command(*dialog, CICBMdlg::kSendId);
  }
  // Clicks the seal with that id in the seal dialog opened on `member`.
  void Seal(int64_t member, const char16_t* id) {
    Room()->ShowSignDlgForUser(member);
    CSignDlg& dialog = Room()->m_signDlg;
    for (const CString key : {u"0", u"1", u"2", u"3"}) {
      dialog.ShowGroup(key);
      const std::vector<GiftItem>& items = dialog.page().items();
      for (size_t i = 0; i < items.size(); ++i)
        if (CString(items[i].id) == CString(id))
          return ClickIn(dialog.page(), dialog.page().GetItemRect(static_cast<int>(i)));
    }
    ADD_FAILURE() << "no seal " << platform::Utf16ToUtf8(id);
  }
  static std::vector<Row> GivenRows() {
    std::vector<Row> rows;
    for (const GiftDetailEntry& e : Room()->m_giftDetailDlg.entries(CGiftDetailDlg::kGiven))
      rows.emplace_back(platform::Utf16ToUtf8(std::u16string_view(e.name.GetString())), e.partyId,
                        e.value, e.count);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static int64_t Sum(const std::vector<Row>& rows) {
    int64_t sum = 0;
    for (const auto& [name, party, value, count] : rows) sum += value * count;
    return sum;
  }
};

TEST_F(GiftRowsScenario, EveryGiftTheSiteChargedHasItsRowOnce) {
  // The site refuses the first gift request as too poor: it was not charged.
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2},
      "answers": [{"server": "room", "type": 274, "result": "0x800A000C", "times": 1}]})"));
  CChatRoomWnd& room = *Room();
  const int64_t coins_at_entry = room.m_pOwnUser->coins;

  // The gift panel: refused, then granted.
  FromThePanel(kMemberA, u"102", u"3");
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 275}, {"result", kTooPoor}}) == 1;
  }));
  size_t granted = Granted();
  FromThePanel(kMemberA, u"102", u"3");
  ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));

  // The greeting gift, from the member's menu.
  granted = Granted();
  int offered = 0;
  room_test::ChooseInMenus(kGreetingMenuItem, &offered);
  room.SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(kMemberA));
  platform::ctl::SetPopupMenuHook({});
  ASSERT_EQ(offered, 1);
  CToolTextDlg& greeting = room.m_toolTextDlg;
  for (const GiftItem& item : greeting.grid().items())
    if (CString(item.id) == u"501")
      greeting.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&item));
  greeting.counts().SetWindowText(u"5");
  greeting.SendMessage(WM_COMMAND, CToolTextDlg::kSendId, 0);
  ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));

  // The cheque, from its item.
  granted = Granted();
  room.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(room.m_toolWnd.FindGift(411, 1)));
  CCheckToolDlg& cheque = room.m_checkToolDlg;
  cheque.amount().SetWindowText(u"2");
  cheque.recipient().SetWindowText(FormatUserId(kMemberA));
  cheque.recipient_again().SetWindowText(FormatUserId(kMemberA));
  cheque.SendMessage(WM_COMMAND, CCheckToolDlg::kSendId, 0);
  ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));

  // The group gift: two roses to each member.
  granted = Granted();
  room.ShowGroupGiftDlg();
  CGroupGiftDlg& group = room.m_groupGiftDlg;
  ASSERT_TRUE(group.IsWindowVisible());
  group.ToggleSelection(CGroupGiftDlg::kAll);
  ASSERT_EQ(group.TickedCount(), 2);
  group.props().SetCurSel(0);  // 玫瑰
  group.SendMessage(WM_COMMAND, MAKEWPARAM(CGroupGiftDlg::kPropId, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(group.props().m_hWnd));
  group.counts().SetWindowText(u"2");
  group.SendMessage(WM_COMMAND, CGroupGiftDlg::kSendId, 0);
  ASSERT_TRUE(WaitFor([&] { return Granted() == granted + 2; }));

  // The world props, each from its dialog: to a user of the site's platform, and 烟花 to the
  // room's hosts.
  const struct {
    int mode;
    const char16_t* target;
    const char16_t* count;
  } world[] = {{2001, u"6000000", nullptr}, {654, u"10003", nullptr},  {511, u"10003", u"3"},
               {1205, u"10003", nullptr},   {1206, u"10003", nullptr}, {653, u"77", nullptr}};
  for (const auto& w : world) {
    SCOPED_TRACE(w.mode);
    granted = Granted();
    ASSERT_NO_FATAL_FAILURE(FromWorldPropDialog(w.mode, w.target, w.count));
    ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));
  }

  // The world gift dialog, opened on the user, with 彩虹 chosen from its grid.
  granted = Granted();
  CWordBigGiftDlg& big = room.m_wordBigGiftDlg;
  ASSERT_TRUE(big.CheckWorldProps(u"10003", u"小刚", kRoom));
  big.ShowWindow(SW_SHOW);
  GiftItem rainbow = *room.m_toolWnd.FindGift(655, 1);
  big.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&rainbow));
  Command(big, CWordBigGiftDlg::kTargetId, EN_KILLFOCUS);
  ASSERT_TRUE(WaitFor([&] { return big.target().verified(); }));
  Command(big, CWordBigGiftDlg::kSendId);
  ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));

  // A seal on a member.
  granted = Granted();
  Seal(kMemberA, u"10001");
  ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));

  // The horns, from the horn dialog: a small one, then a world one.
  CBroadOptionDlg& horn = room.m_broadOptionDlg;
  for (const bool world_horn : {false, true}) {
    granted = Granted();
    room.PostMessage(WM_ROOM_SHOW_HORN_DLG, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return horn.IsWindowVisible() != FALSE; }));
    if (world_horn) {
      const CRect world = horn.world_horn_area();
      horn.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(world.left + 5, world.top + 5));
      ASSERT_EQ(horn.kind(), CBroadOptionDlg::kWorldHorn);
    }
    horn.editor().SetWindowText(u"大家好");
    Command(horn, CBroadOptionDlg::kSendId);
    ASSERT_NO_FATAL_FAILURE(WaitGranted(granted));
  }

  const std::vector<Row> expected = [] {
    std::vector<Row> rows = {{"蛋糕", kMemberA, 100, 3},      {"生日快乐", kMemberA, 200, 5},
                             {"支票", kMemberA, 20000, 1},    {"玫瑰", kMemberA, 10, 2},
                             {"玫瑰", kMemberB, 10, 2},       {"贺卡", kMemberA, 100, 1},
                             {"流星雨", kWorldUser, 3000, 1}, {"许愿", kWorldUser, 500, 3},
                             {"跑车", kWorldUser, 50000, 1},  {"飞机", kWorldUser, 80000, 1},
                             {"烟花", kRoom, 2000, 1},        {"彩虹", kWorldUser, 4000, 1},
                             {"猪头", kMemberA, 1000, 1},     {"小喇叭", 0, 1000, 1},
                             {"世界喇叭", 0, 5000, 1}};
    std::sort(rows.begin(), rows.end());
    return rows;
  }();
  // The site tells the balance after each charge: once it has told the last, the room knows
  // everything the visit spent.
  ASSERT_TRUE(WaitFor([&] { return room.visitCoinsSpent == Sum(expected); }))
      << "spent " << room.visitCoinsSpent << " of " << Sum(expected);
  // Every notice of the gifts has come and gone meanwhile: still one row each.
  harness_.RunUntilIdle();
  EXPECT_EQ(GivenRows(), expected);
  EXPECT_EQ(coins_at_entry - room.m_pOwnUser->coins, Sum(expected));

  // Leaving: the summary lists them and its total of what was spent is theirs.
  const HWND main_window = room.m_hMainWnd;
  room.m_hMainWnd = nullptr;
  room.ShowGiftStatistics();
  room.m_hMainWnd = main_window;
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, room.GetParent()->m_hWnd, WM_HOST_RUN_DIALOG, WM_HOST_RUN_DIALOG,
                           PM_REMOVE));
  const std::unique_ptr<CGiftStatDlg> summary(reinterpret_cast<CGiftStatDlg*>(msg.lParam));
  int64_t listed = 0;
  for (const auto& row : summary->rows())
    if (row.kind == CGiftDetailDlg::kGiven) listed += row.value * row.count;
  EXPECT_EQ(listed, Sum(expected));
  EXPECT_EQ(summary->m_coinsSpent, Sum(expected));
}

}  // namespace
