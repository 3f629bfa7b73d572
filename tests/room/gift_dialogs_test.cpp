// The gift dialogs of the room against a recording room server: the greeting gift, the cheque
// and the group gift send what was chosen as gift requests (0x112) with 64-bit ids, refuse bad
// counts, amounts and ids with their lines or notices, keep what was typed when nothing went
// out, and the group gift paces its requests on a timer (virtual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/UserId.h"
#include "platform/base/codepage.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/GiftCatalogue.h"
#include "room/members/MemberUpdate.h"
#include "shell/CTextConfig.h"
#include "tests/resident_memory.h"
#include "tests/room/RoomPeer.h"
#include "tests/test_patience.h"
#include "ui/CSkinScrollWnd.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
constexpr int64_t kOtherId = int64_t{1} << 31;
constexpr int64_t kViewerId = 77;

std::string Utf8(const CString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
}

RoomUser User(int64_t id, const char16_t* nick, int level) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = level;
  u.coins = 10'000'000;
  return u;
}

MemberItem Member(int64_t id, int level = 1, int managerRole = 0) {
  MemberItem m;
  m.idText = FormatUserId(id);
  m.nick = u"m" + m.idText;
  m.level = level;
  m.managerRole = managerRole;
  return m;
}

CString Text(CWnd& window) {
  CString text;
  window.GetWindowText(text);
  return text;
}

class GiftDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_ = OwnUser(User(kOwnId, u"me", 12));
    room().m_pOwnUser = &own_;
    room().m_users = {own_, User(kOtherId, u"other", 3), User(kViewerId, u"viewer", 2)};
    room().m_confirmBox = [this](const CString& text, HWND) {
      questions_.push_back(text);
      return answer_;
    };
    ASSERT_EQ(room().m_toolWnd.LoadGiftXml(0), 1);
  }
  void TearDown() override { room().m_pOwnUser = nullptr; }

  CChatRoomWnd& room() { return *f_.room_; }
  void Connect() { ASSERT_TRUE(room_test::ConnectRoom(f_, peer_)); }
  // Everything sent before a marker request has arrived once the marker has.
  void Flush() {
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    ASSERT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
  }
  std::vector<gep_msg_274> Gifts() {
    std::vector<gep_msg_274> out;
    for (const RoomPeer::Sent& s : peer_.Of(0x112)) out.push_back(s.As<gep_msg_274>());
    return out;
  }
  CString View1() { return f_.ViewSource(kChatView1); }
  void Command(CWnd& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, id, 0); }
  // Right-click on the member and choose the greeting gift ("发送赠言道具").
  void OpenGreetingGiftFor(int64_t id) {
    int offered = 0;
    room_test::ChooseInMenus(22874, &offered);
    room().SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(id));
    platform::ctl::SetPopupMenuHook({});
    EXPECT_EQ(offered, 1) << "the member menu offers the greeting gift";
  }

  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  std::vector<CString> questions_;
  int answer_ = 1;
};

TEST_F(GiftDialogsTest, GreetingGiftSendsItsOwnCopyWithCountAndACutGreeting) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  CToolTextDlg& dialog = room().m_toolTextDlg;
  OpenGreetingGiftFor(kOtherId);
  f_.harness_.RunUntilIdle();
  ASSERT_TRUE(dialog.IsWindowVisible());
  EXPECT_EQ(dialog.gifts().size(), room().m_toolWnd.GetGiftVector()->size());
  std::vector<std::string> shown;
  for (const GiftItem& item : dialog.grid().items()) shown.push_back(Utf8(CString(item.id)));
  EXPECT_EQ(shown, (std::vector<std::string>{"2001", "501"}));  // never 511

  Command(dialog, CToolTextDlg::kSendId);  // nothing picked
  EXPECT_NE(View1().Find(u"请选择要赠送的礼物"), -1);

  auto pick = [&](size_t i) {
    dialog.grid().SendMessage(WM_ROOM_USE_ITEM, 0, 0);  // a null record is ignored
    dialog.SendMessage(WM_ROOM_USE_ITEM, 0,
                       reinterpret_cast<LPARAM>(&const_cast<GiftItem&>(dialog.grid().items()[i])));
  };
  dialog.counts().SetCurSel(3);
  pick(0);  // 2001 always goes as one piece
  EXPECT_FALSE(dialog.counts().IsWindowEnabled());
  EXPECT_EQ(Utf8(Text(dialog.counts())), "1");
  pick(1);
  EXPECT_TRUE(dialog.counts().IsWindowEnabled());

  dialog.greeting().ReplaceSel(u"一二三四五六七八九十一二三四五六七八九十abcde");
  EXPECT_EQ(Text(dialog.greeting()).GetLength(), 20);
  dialog.counts().SetWindowText(u"88");
  Command(dialog, CToolTextDlg::kSendId);
  // Counts a record cannot carry are refused with a line and send nothing.
  for (const char16_t* bad : {u"abc", u"0", u"-3", u"99999999999"}) {
    const int lines = room().ViewLineCount(1);
    dialog.counts().SetWindowText(bad);
    Command(dialog, CToolTextDlg::kSendId);
    EXPECT_EQ(room().ViewLineCount(1), lines + 1) << Utf8(bad);
    EXPECT_EQ(Utf8(Text(dialog.counts())), Utf8(bad));
  }
  EXPECT_NE(View1().Find(u"赠送数量必须是大于0的数字"), -1);
  Flush();
  const std::vector<gep_msg_274> sent = Gifts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].prop.target_id, kOtherId);
  EXPECT_EQ(sent[0].prop.prop_id, 501u);
  EXPECT_EQ(sent[0].prop.count, 88u);
  EXPECT_EQ(CString(std::u16string_view(sent[0].prop.message)),
            CString(u"一二三四五六七八九十一二三四五六七八九十"));

  // Opening it for another user keeps the gifts and the picked gift.
  OpenGreetingGiftFor(kViewerId);
  EXPECT_EQ(Utf8(dialog.recipient_nick()), "viewer");
  EXPECT_EQ(dialog.grid().items().size(), 2u);
  EXPECT_EQ(Utf8(CString(dialog.current_gift().id)), "501");
}

TEST_F(GiftDialogsTest, EveryCountPresetGoesOutWholeWithTheShippedConfiguration) {
  // The gift panel hands the room the count chosen in its box; every preset it offers, up to
  // 9999, goes out as one request with that count, the large spends after a confirmation.
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_FALSE(GetConfigText(u"IDS_CHATROOM_SENDGIFTDISPOSABLE").IsEmpty());
  const GiftItem* found = room().m_toolWnd.FindGift(u"101", 0);
  ASSERT_NE(found, nullptr);
  GiftItem rose = *found;
  const std::vector<int32_t> presets = {1, 11, 88, 99, 520, 888, 999, 1314, 3344, 9999};
  for (int32_t count : presets) {
    rose.count = count;
    room().SendMessage(WM_ROOM_USE_ITEM, static_cast<WPARAM>(kOtherId),
                       reinterpret_cast<LPARAM>(&rose));
  }
  EXPECT_EQ(View1().Find(u"一次最多只能赠送"), -1) << Utf8(View1());
  Flush();
  const std::vector<gep_msg_274> sent = Gifts();
  ASSERT_EQ(sent.size(), presets.size());
  for (size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(sent[i].prop.count, static_cast<uint32_t>(presets[i]));
    EXPECT_EQ(sent[i].prop.total, static_cast<uint32_t>(presets[i]));
  }
}

TEST_F(GiftDialogsTest, AGiftThatCannotGoOutKeepsCountAndGreeting) {
  // No connection: the room says so and the dialog keeps what was typed.
  CToolTextDlg& dialog = room().m_toolTextDlg;
  OpenGreetingGiftFor(kOtherId);
  dialog.SendMessage(WM_ROOM_USE_ITEM, 0,
                     reinterpret_cast<LPARAM>(&const_cast<GiftItem&>(dialog.grid().items()[1])));
  dialog.counts().SetWindowText(u"88");
  dialog.greeting().SetWindowText(u"生日快乐");
  Command(dialog, CToolTextDlg::kSendId);
  EXPECT_NE(View1().Find(u"无法连接网络"), -1);
  EXPECT_EQ(Utf8(Text(dialog.counts())), "88");
  EXPECT_EQ(Utf8(Text(dialog.greeting())), "生日快乐");
}

TEST_F(GiftDialogsTest, ChequeChecksItsInputsInOrderAndSendsAnOwnCopy) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  CCheckToolDlg& dialog = room().m_checkToolDlg;
  const GiftItem* panel_cheque = room().m_toolWnd.FindGift(411, 1);
  ASSERT_NE(panel_cheque, nullptr);
  const GiftItem before = *panel_cheque;
  const CString other = FormatUserId(kOtherId);
  struct Case {
    CString amount, first, second;
    const char16_t* notice;  // null: sent, the dialog hides
  };
  const Case cases[] = {
      {u"12a", other, other, u"支票金额只能为数字"},
      {u"", other, other, u"支票金额只能为数字"},
      {u"0", other, other, u"支票不能低于1万，不能高于100万"},
      {u"101", other, other, u"支票不能低于1万，不能高于100万"},
      {u"4294967297", other, other, u"支票不能低于1万，不能高于100万"},  // not 1
      {u"5", u"0", u"0", u"输入对方的IDX号不正确"},
      {u"5", u"abc", u"abc", u"输入对方的IDX号不正确"},
      {u"5", other, u"123", u"两次输入的IDX号不一致"},
      {u" 12 ", other, u"0" + other, nullptr},
      {u"1", other, other, nullptr},
      {u"100", other, other, nullptr},
  };
  std::vector<uint32_t> amounts;
  for (const Case& c : cases) {
    room().SendMessage(WM_ROOM_USE_ITEM, 0,
                       reinterpret_cast<LPARAM>(const_cast<GiftItem*>(panel_cheque)));
    ASSERT_TRUE(dialog.IsWindowVisible());
    dialog.amount().SetWindowText(c.amount);
    dialog.recipient().SetWindowText(c.first);
    dialog.recipient_again().SetWindowText(c.second);
    Command(dialog, CCheckToolDlg::kSendId);
    f_.harness_.RunUntilIdle();
    const std::string what = Utf8(c.amount) + "/" + Utf8(c.first) + "/" + Utf8(c.second);
    if (c.notice != nullptr) {
      EXPECT_NE(dialog.notice().Find(c.notice), -1) << what << ": " << Utf8(dialog.notice());
      EXPECT_TRUE(dialog.IsWindowVisible()) << what;
      EXPECT_EQ(Text(dialog.amount()), c.amount) << what;  // left as typed
    } else {
      EXPECT_FALSE(dialog.IsWindowVisible()) << what;
      amounts.push_back(static_cast<uint32_t>(GiftNumber64(c.amount)));
    }
  }
  Flush();
  const std::vector<gep_msg_274> sent = Gifts();
  ASSERT_EQ(sent.size(), amounts.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].prop.prop_id, 411u);
    EXPECT_EQ(sent[i].prop.target_id, kOtherId);
    EXPECT_EQ(sent[i].prop.count, amounts[i]);
  }
  // The panel's record was never written to.
  EXPECT_EQ(panel_cheque->count, before.count);
  EXPECT_EQ(panel_cheque->price, before.price);

  // A user chosen while the dialog shows fills both ids; cancel empties them and puts "50" back.
  room().SendMessage(WM_ROOM_USE_ITEM, 0,
                     reinterpret_cast<LPARAM>(const_cast<GiftItem*>(panel_cheque)));
  room().SendMessage(WM_ROOM_USER_ACTION, 0, static_cast<LPARAM>(kOtherId));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(Text(dialog.recipient()), other);
  EXPECT_EQ(Text(dialog.recipient_again()), other);
  Command(dialog, CCheckToolDlg::kCancelId);
  f_.harness_.RunUntilIdle();
  EXPECT_FALSE(dialog.IsWindowVisible());
  room().SendMessage(WM_ROOM_USE_ITEM, 0,
                     reinterpret_cast<LPARAM>(const_cast<GiftItem*>(panel_cheque)));
  EXPECT_EQ(Utf8(Text(dialog.amount())), "50");
  EXPECT_TRUE(Text(dialog.recipient()).IsEmpty());
}

TEST_F(GiftDialogsTest, ChequeThatCannotGoOutStaysOpen) {
  CCheckToolDlg& dialog = room().m_checkToolDlg;
  room().SendMessage(
      WM_ROOM_USE_ITEM, 0,
      reinterpret_cast<LPARAM>(const_cast<GiftItem*>(room().m_toolWnd.FindGift(411, 1))));
  dialog.amount().SetWindowText(u"3");
  dialog.recipient().SetWindowText(FormatUserId(kOtherId));
  dialog.recipient_again().SetWindowText(FormatUserId(kOtherId));
  Command(dialog, CCheckToolDlg::kSendId);
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(dialog.IsWindowVisible());
  EXPECT_EQ(Utf8(Text(dialog.amount())), "3");
  EXPECT_NE(View1().Find(u"无法连接网络"), -1);
}

class GroupGiftTest : public GiftDialogsTest {
 protected:
  void SetUp() override {
    GiftDialogsTest::SetUp();
    dialog().SetGiftList(room().m_toolWnd.groups());
  }
  CGroupGiftDlg& dialog() { return room().m_groupGiftDlg; }
  void Members(int n) {
    std::vector<MemberItem> members{Member(kOwnId)};
    for (int i = 0; i < n; ++i) members.push_back(Member(1000 + i));
    dialog().SetMembers(members, FormatUserId(kOwnId));
  }
  void ChooseProp(int index) {
    dialog().props().SetCurSel(index);
    dialog().SendMessage(WM_COMMAND, MAKEWPARAM(CGroupGiftDlg::kPropId, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(dialog().props().m_hWnd));
  }
  size_t Sent() {
    Flush();
    return peer_.Of(0x112).size();
  }
  // The room shown in its host, as the program shows it.
  void ShowRoom() {
    f_.host_.ShowWindow(SW_SHOW);
    room().ShowWindow(SW_SHOW);
    f_.host_.MoveWindow(0, 0, 1100, 760);
    CRect host_client;
    f_.host_.GetClientRect(&host_client);
    room().MoveWindow(&host_client);
    f_.harness_.RunUntilIdle();
  }
  // The member panel's group gift button clicked, as a person opens the dialog.
  void ClickGroupGiftButton() {
    CWnd* button = room().m_memberWnd.GetDlgItem(CMemberWnd::kGroupGiftId);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsWindowVisible());
    CRect face;
    button->GetWindowRect(&face);
    f_.harness_.Click(face.CenterPoint().x, face.CenterPoint().y);
    f_.harness_.RunUntilIdle();
    ASSERT_TRUE(dialog().IsWindowVisible());
  }
};

// The chosen prop's picture comes from the site's resource pack: it is decoded on a worker, so
// choosing a prop never waits for it, and it shows when the worker is done.
TEST_F(GroupGiftTest, ThePropsPictureIsDecodedOffTheWindowThread) {
  ChooseProp(0);
  EXPECT_EQ(dialog().prop_picture(), nullptr);  // asked for, not decoded here
  ASSERT_TRUE(f_.harness_.RunUntil([&] { return dialog().prop_picture() != nullptr; },
                                   10000 * plinovo_test::Patience()));
  ChooseProp(1);  // the next prop's picture replaces it
  EXPECT_EQ(dialog().prop_picture(), nullptr);
  EXPECT_TRUE(f_.harness_.RunUntil([&] { return dialog().prop_picture() != nullptr; },
                                   10000 * plinovo_test::Patience()));
}

TEST_F(GroupGiftTest, OffersFlaggedPropsOnlyAndTicksByTheQuickSelections) {
  // Groups "0", "1" and "5" hold props for group gifts; the others none.
  std::vector<std::string> groups;
  for (int i = 0; i < dialog().groups().GetCount(); ++i) {
    CString text;
    dialog().groups().GetLBText(i, text);
    groups.push_back(Utf8(text));
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"热门", "浪漫", "祝福"}));
  EXPECT_EQ(dialog().props().GetCount(), 3);
  // A second catalogue replaces the entries.
  dialog().SetGiftList(room().m_toolWnd.groups());
  EXPECT_EQ(dialog().groups().GetCount(), 3);

  // level, manager role -> ticked by VIP and up, managers, hosts
  dialog().SetMembers({Member(kOwnId, 12), Member(1, 1), Member(2, 2), Member(3, 6),
                       Member(4, 1, 1), Member(5, 1, 2), Member(6, 11)},
                      FormatUserId(kOwnId));
  auto ticked = [&] {
    std::string ids;
    for (int i = 0; i < dialog().page().GetMemberCount(); ++i)
      if (dialog().page().GetItemAt(i)->checked) ids += Utf8(dialog().page().GetItemAt(i)->idText);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(dialog().page().GetMemberCount(), 6);  // never the own user
  dialog().ToggleSelection(CGroupGiftDlg::kVip);
  EXPECT_EQ(ticked(), "236");
  dialog().ToggleSelection(CGroupGiftDlg::kVip);
  dialog().ToggleSelection(CGroupGiftDlg::kManagers);
  EXPECT_EQ(ticked(), "4");  // a temporary manager is not one
  dialog().ToggleSelection(CGroupGiftDlg::kHosts);
  EXPECT_EQ(ticked(), "34");
  dialog().ToggleSelection(CGroupGiftDlg::kAll);
  EXPECT_EQ(ticked(), "123456");
  dialog().ToggleSelection(CGroupGiftDlg::kAll);
  EXPECT_EQ(ticked(), "34");
  ChooseProp(0);  // 玫瑰, 10 coins
  dialog().counts().SetWindowText(u"99");
  dialog().SendMessage(WM_COMMAND, MAKEWPARAM(CGroupGiftDlg::kCountId, CBN_EDITCHANGE),
                       reinterpret_cast<LPARAM>(dialog().counts().m_hWnd));
  EXPECT_EQ(dialog().Total(), 99 * 2 * 10);
}

TEST_F(GroupGiftTest, MemberPanelButtonShowsTheMembersAndEachTicksByItself) {
  // The room's members reach the panel; its group gift button opens the dialog.
  for (int i = 0; i < 3; ++i) room().AddRoomUser(User(2000 + i, u"guest", 1));
  std::vector<RoomUser> users(room().m_users.begin(), room().m_users.end());
  room().m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD,
                                 reinterpret_cast<LPARAM>(&users));
  ShowRoom();
  ASSERT_NO_FATAL_FAILURE(ClickGroupGiftButton());

  // The list shows, in its scroll frame, every member but the own user.
  CMemberPage& page = dialog().page();
  CSkinScrollWnd* frame = CSkinScrollWnd::FromControl(page.m_hWnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_TRUE(page.IsWindowVisible());
  ASSERT_EQ(page.GetMemberCount(), 5);
  CRect shown;
  page.GetClientRect(&shown);
  EXPECT_GE(shown.Height(), 5 * 20) << "room for the five rows";

  // A click on a row's tick box ticks that member alone; a second click unticks it.
  auto click_tick = [&](int row) {
    POINT p{10, row * 20 + 10};
    page.ClientToScreen(&p);
    f_.harness_.Click(p.x, p.y);
    f_.harness_.RunUntilIdle();
  };
  auto ticked = [&] {
    std::string rows;
    for (int i = 0; i < page.GetMemberCount(); ++i) rows += page.GetItemAt(i)->checked ? '1' : '0';
    return rows;
  };
  click_tick(1);
  EXPECT_EQ(ticked(), "01000");
  click_tick(3);
  EXPECT_EQ(ticked(), "01010");
  EXPECT_EQ(page.GetCheckedCount(), 2);
  click_tick(1);
  EXPECT_EQ(ticked(), "00010");
}

// In a room of 100,000 members the dialog reads the room's records: opening it and ticking
// through its own controls (a quick selection's mark, a row's tick box) grows the process by a
// few megabytes, not an item a member. A ticked member who leaves while it is open drops out of
// the count, and neither he nor one who leaves while his request waits in the queue is sent to.
// The lucky picker over the same room reads the records as well.
TEST_F(GroupGiftTest, ARoomOfAHundredThousandMembersOpensItWithinAFewMegabytes) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ShowRoom();
  // Shown once before: the skin's pictures and fonts are not what is measured.
  ASSERT_NO_FATAL_FAILURE(ClickGroupGiftButton());
  dialog().ShowWindow(SW_HIDE);
  f_.harness_.RunUntilIdle();

  // One member in a thousand is a host (level 6), the others guests.
  constexpr int kMembers = 100000, kFirst = 100000;
  for (int i = 0; i < kMembers; ++i)
    room().AddRoomUser(User(kFirst + i, u"客人", i % 1000 == 0 ? 6 : 1));
  {
    std::vector<RoomUser> users(room().m_users.begin(), room().m_users.end());
    room().m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD,
                                   reinterpret_cast<LPARAM>(&users));
  }
  f_.harness_.RunUntilIdle();
  const int listed = room().m_memberWnd.m_content.members.MemberCount();
  ASSERT_EQ(listed, kMembers + 3);

  plinovo_test::ResetPeakResident();
  const long before = plinovo_test::ResidentKb();
  ASSERT_NO_FATAL_FAILURE(ClickGroupGiftButton());
  CMemberPage& page = dialog().page();
  ASSERT_EQ(page.GetMemberCount(), listed - 1) << "every member but the own user";
  const auto click = [&](CWnd& window, int x, int y) {
    POINT p{x, y};
    window.ClientToScreen(&p);
    f_.harness_.Click(p.x, p.y);
    f_.harness_.RunUntilIdle();
  };
  click(dialog(), 150, 40);  // the hosts' mark
  EXPECT_TRUE(dialog().Selected(CGroupGiftDlg::kHosts));
  EXPECT_EQ(dialog().TickedCount(), kMembers / 1000);
  const int first = page.List().PositionOfRow(0);
  const bool was_ticked = page.List().Checked(first);
  click(page, 10, 10);  // the first row's tick box
  EXPECT_NE(page.List().Checked(first), was_ticked);
  EXPECT_EQ(page.GetItemAt(first)->checked == 1, !was_ticked) << "the row shows its tick";
  const long peak = plinovo_test::PeakResidentKb();
  std::printf("opening and ticking in a room of %d members: resident +%ld KB at most\n", kMembers,
              peak - before);
  EXPECT_LT(peak - before, 8 * 1024) << "a few bytes a member, not an item";
  EXPECT_LE(page.List().ShownItems(), 256u) << "items for the rows shown only";

  // A ticked host leaves while the dialog is open.
  const auto leave = [&](int64_t id) {
    gep_room_user user;
    user.id = id;
    gep_msg_276 notice;
    notice.event = 2;
    notice.user_lists = {{user}};
    room().OnUserEnterLeave(notice, SessionMessageRecord{});
    f_.harness_.RunUntilIdle();
  };
  const int ticked = dialog().TickedCount();
  const int64_t gone = kFirst + 5000;
  ASSERT_TRUE(page.List().Checked(page.List().PositionOf(FormatUserId(gone))));
  leave(gone);
  EXPECT_EQ(page.GetMemberCount(), listed - 2);
  EXPECT_EQ(dialog().TickedCount(), ticked - 1);

  // Sent: 30 at once, the rest queued; a member whose request waits leaves before its turn.
  ChooseProp(0);
  dialog().counts().SetWindowText(u"1");
  Command(dialog(), CGroupGiftDlg::kSendId);
  ASSERT_EQ(dialog().queue().size(), static_cast<size_t>(ticked - 1 - 30));
  const int64_t waiting = dialog().queue().back().target;
  leave(waiting);
  f_.harness_.Advance(2000);
  EXPECT_TRUE(dialog().queue().empty());
  EXPECT_EQ(Sent(), static_cast<size_t>(ticked - 2));
  for (const gep_msg_274& g : Gifts()) {
    EXPECT_NE(g.prop.target_id, gone);
    EXPECT_NE(g.prop.target_id, waiting);
    EXPECT_NE(g.prop.target_id, kOwnId);
  }

  // The lucky picker given everyone of the room costs as little, and its winner's line is made
  // of the room's record.
  plinovo_test::ResetPeakResident();
  const long picker_before = plinovo_test::ResidentKb();
  room().m_checkWnd.SetCandidatesFrom(room().m_memberWnd.m_content, 0);
  EXPECT_EQ(room().m_checkWnd.CandidateCount(), listed - 2);
  EXPECT_LT(plinovo_test::PeakResidentKb() - picker_before, 4 * 1024);
  const int last = room().m_checkWnd.CandidateCount() - 1;
  EXPECT_EQ(room().m_checkWnd.Candidate(last).nick,
            room().FindUserById(ParseId64(room().m_checkWnd.Candidate(last).idText))->nick);
}

TEST_F(GroupGiftTest, PacesSeventyFiveRequestsOnTheTimerAndRefusesASecondSend) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Members(75);
  dialog().ToggleSelection(CGroupGiftDlg::kAll);
  ChooseProp(0);
  dialog().counts().SetWindowText(u"200");
  Command(dialog(), CGroupGiftDlg::kSendId);
  EXPECT_EQ(Sent(), 30u);
  EXPECT_EQ(dialog().queue().size(), 45u);
  // A second send while the first drains adds nothing.
  Command(dialog(), CGroupGiftDlg::kSendId);
  EXPECT_EQ(dialog().queue().size(), 45u);
  f_.harness_.Advance(199);
  EXPECT_EQ(Sent(), 30u);
  f_.harness_.Advance(1);
  EXPECT_EQ(Sent(), 75u);
  f_.harness_.Advance(400);
  EXPECT_EQ(Sent(), 75u);
  // The room said why the second send added nothing (its line waited its turn meanwhile).
  EXPECT_NE(View1().Find(u"还在发送中"), -1);
  std::vector<int64_t> targets;
  for (const gep_msg_274& g : Gifts()) {
    EXPECT_EQ(g.prop.count, 150u);  // cut to 150 on the wire, the full count beside it
    EXPECT_EQ(g.prop.total, 200u);
    EXPECT_EQ(g.prop.prop_id, 101u);
    EXPECT_NE(g.prop.target_id, kOwnId);
    targets.push_back(g.prop.target_id);
  }
  EXPECT_EQ(targets.front(), 1000);
  // Counts the record cannot carry queue nothing.
  for (const char16_t* bad : {u"x", u"0", u"-5"}) {
    dialog().counts().SetWindowText(bad);
    Command(dialog(), CGroupGiftDlg::kSendId);
    EXPECT_TRUE(dialog().queue().empty()) << Utf8(bad);
  }
  EXPECT_EQ(Sent(), 75u);
}

TEST_F(GroupGiftTest, CostChecksComeBeforeAnyRequest) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Members(1);
  dialog().ToggleSelection(CGroupGiftDlg::kAll);
  ChooseProp(1);  // 蛋糕, 100 coins
  struct Case {
    const char16_t* count;
    int64_t coins;
    int visible, level, answer;
    bool asked;
    const char16_t* line;  // null: sent
  };
  const Case cases[] = {
      {u"19999", 10'000'000, 1, 12, 1, false, nullptr},
      {u"20000", 10'000'000, 1, 12, 2, true, u""},  // declined: nothing, no line
      {u"20000", 10'000'000, 1, 12, 1, true, nullptr},
      {u"20000", 1'999'999, 1, 12, 1, false, u"不足，请充值"},
      {u"20000", 10'000'000, 0, 20, 1, true, u"隐身状态不能进行此操作"},
      {u"5", 10'000'000, 0, 21, 1, false, nullptr},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    questions_.clear();
    answer_ = c.answer;
    own_.coins = c.coins;
    own_.visible = c.visible;
    own_.level = c.level;
    const int lines = room().ViewLineCount(1);
    dialog().counts().SetWindowText(c.count);
    Command(dialog(), CGroupGiftDlg::kSendId);
    f_.harness_.Advance(400);
    EXPECT_EQ(questions_.size(), c.asked ? 1u : 0u) << Utf8(c.count);
    if (c.line == nullptr) ++sent;
    if (c.line != nullptr && c.line[0] != 0) {
      EXPECT_NE(View1().Find(c.line), -1) << Utf8(c.count);
    }
    if (c.line != nullptr && c.line[0] == 0) {
      EXPECT_EQ(room().ViewLineCount(1), lines);
    }
    EXPECT_EQ(Sent(), sent) << Utf8(c.count) << " " << c.coins;
  }
}

}  // namespace
