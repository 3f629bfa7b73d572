// The room's requests as its server receives them: each request's record with 64-bit ids, the
// checks that come first with their refusal lines, and the confirmations before costly or
// irreversible requests (the user looked up again after the box).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/ctl/menu.h"
#include "room/core/RoomMessages.h"
#include "tests/room/RoomPeer.h"

namespace {

using room_test::RoomFixture;
using room_test::RoomPeer;

// 4294967301: cut to 32 bits it would become 5, so an id narrowed anywhere on its way to the
// server fails the comparison.
constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;
// 2147483648, one more than a signed 32-bit integer holds; read as one it would turn negative.
constexpr int64_t kOtherId = int64_t{1} << 31;
constexpr int64_t kViewerId = 77;

// The coins are set high enough for the dearest gifts sent here, 2 x 1,000,000, so a refusal for
// lack of coins happens only where a test lowers them.
RoomUser User(int64_t id, const char16_t* nick, int level, int rank) {
  RoomUser u;
  u.idText = FormatUserId(id);
  u.nick = nick;
  u.level = level;
  u.rank = rank;
  u.micState = 0;
  u.coins = 10'000'000;
  return u;
}

// The tests reach the users by position: m_users[0] is the own user, [1] the other and [2] the
// viewer. The own user exists twice, as own_ behind m_pOwnUser and as a copy in the list, so a
// test has to change the one its request reads.
class RoomRequestsTest : public ::testing::Test {
 protected:
  RoomRequestsTest() {
    own_ = OwnUser(User(kOwnId, u"me", 17, 17));
    room().m_pOwnUser = &own_;
    room().m_users = {own_, User(kOtherId, u"other", 12, 12), User(kViewerId, u"viewer", 3, 3)};
    // Stands in for the confirmation box: it keeps the question for the test and returns answer_
    // at once. 1 confirms, 2 declines.
    room().m_confirmBox = [this](const CString& text, HWND) {
      questions_.push_back(text);
      return answer_;
    };
    // A constructor cannot hold a fatal assertion, so the result is kept and each test asserts it
    // first.
    connected_ = room_test::ConnectRoom(f_, peer_);
  }
  // own_ is declared after f_ and so destroyed before it; without this the closing room would
  // still point at a destroyed user.
  ~RoomRequestsTest() override { room().m_pOwnUser = nullptr; }

  CChatRoomWnd& room() { return *f_.room_; }
  // Sends a marker request and waits for it: everything sent before it has arrived.
  void Flush() {
    // The count is taken before sending, so the wait is for this marker and not for one from an
    // earlier Flush. Tests flush before reading peer_, and before claiming that something was not
    // sent.
    const size_t before = peer_.Of(0x11C).size();
    room().SendRoomLookup(424242);
    ASSERT_TRUE(f_.harness_.RunUntil([&] { return peer_.Of(0x11C).size() > before; }, 5000));
  }
  CString ChatView1() { return f_.ViewSource(kChatView1); }
  // Sets only the mike itself. The user's micState in m_users stays as it was, and a test that
  // depends on it sets it separately.
  void PutOnMike(int slot, int64_t id, int state = 0) {
    room().m_mikes[static_cast<size_t>(slot)]->SetUser(FormatUserId(id), u"", slot);
    room().m_mikes[static_cast<size_t>(slot)]->SetState(state, 1);
  }

  RoomFixture f_;
  RoomPeer peer_;
  OwnUser own_;
  bool connected_ = false;
  std::vector<CString> questions_;
  int answer_ = 1;
};

TEST_F(RoomRequestsTest, EachRequestCarriesItsFieldsWithWholeIds) {
  ASSERT_TRUE(connected_);
  PutOnMike(5, kOtherId);
  // The own user's slot, 8, comes back below in the personal mike request and in the video
  // permission, and the other user's slot, 5, in the private video request.
  PutOnMike(8, kOwnId, 4);
  room().m_currentRoom.welcome = u"welcome";
  room().m_bulletinBarText = u"one";
  room().m_currentRoom.bulletins = {{3, 0, 0, u"b1"}, {7, 0, 0, u"b2"}};
  room().m_filteredPosts = {{1000, 0, 0, u"w"}};
  room().m_adminFieldsLoaded = true;
  room().RequestUserIp(kOtherId);
  room().SendPresence(2);
  // The only call in this list that asks first; the default answer_ of 1 lets it through, and the
  // question is checked at the end.
  room().KickUser(kOtherId, 1);
  room().AppointTempManager(kViewerId);
  room().StartMike(kOtherId, 3);
  room().StopMike(kOtherId);
  room().ToggleRoomMute(kOtherId);
  room().SendPostsRequest();
  room().RequestPrivateVideo(kOtherId);
  room().SendWorldLookup(kOtherId, u"hi");
  room().SendGiftTo(kOtherId, 9, 500);
  // Two viewers but one checked: a single 0x122 has to arrive, for the checked one. SendMessage
  // returns after the handling, so passing the address of a local vector is fine.
  std::vector<MemberItem> viewers(2);
  viewers[0].idText = FormatUserId(kViewerId);
  viewers[0].nick = u"v";
  viewers[0].checked = 1;
  viewers[1].idText = u"88";
  viewers[1].nick = u"w";
  room().SendMessage(WM_ROOM_PERSONAL_MIC_REQUEST, 0, reinterpret_cast<LPARAM>(&viewers));
  room().OnHtmlCommand(1, u"video=1&userid=" + FormatUserId(kViewerId) + u"&");
  Flush();

  EXPECT_EQ(peer_.Of(0x100).at(0).As<gep_msg_256>().user_id, kOtherId);
  EXPECT_EQ(peer_.Of(0x106).at(0).As<gep_msg_262>().update.value2, 2u);
  // The user acted on is in user_id and the one acting in actor_id. The video request below has
  // them the other way round, with the own user in user_id.
  const auto& kick = peer_.Of(0x108).at(0).As<gep_msg_264>();
  EXPECT_EQ(kick.user_id, kOtherId);
  EXPECT_EQ(kick.actor_id, kOwnId);
  EXPECT_EQ(kick.kind, 1u);
  const auto& role = peer_.Of(0x10C).at(0).As<gep_msg_266>();
  EXPECT_EQ(role.user_id, kViewerId);
  EXPECT_EQ(role.value1, 900u);
  const auto& start = peer_.Of(0x116).at(0).As<gep_msg_278>();
  // The outer user_id is the sender, while the user to be put on the mike is inside the window
  // record, with the kind asked for, 3, in value2.
  EXPECT_EQ(start.slot, 13u);
  EXPECT_EQ(start.window.user_id, kOtherId);
  EXPECT_EQ(start.window.value2, 3u);
  EXPECT_EQ(start.window.flags, 4u);
  EXPECT_EQ(start.user_id, kOwnId);
  EXPECT_EQ(peer_.Of(0x118).at(0).As<gep_msg_280>().actor_id, kOwnId);
  const auto& mute = peer_.Of(0x10A).at(0).As<gep_msg_266>();
  EXPECT_EQ(mute.user_id, kOtherId);
  EXPECT_EQ(mute.value1, 0u);
  std::vector<uint32_t> kinds;
  for (const gep_post_item& p : peer_.Of(0x11A).at(0).As<gep_msg_282>().posts)
    kinds.push_back(p.type);
  // Five texts were set up and five posts go out. The filtered one keeps its number 1000, while no
  // post carries the 7 of the second bulletin.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 1, 3, 4, 1000}));
  const auto& video = peer_.Of(0x120).at(0).As<gep_msg_266>();
  EXPECT_EQ(video.user_id, kOwnId);
  EXPECT_EQ(video.actor_id, kOtherId);
  EXPECT_EQ(video.value1, 5u);
  const auto& lookup = peer_.Of(0x24).at(0).As<gep_msg_36>();
  EXPECT_EQ(lookup.value1, kOtherId);
  EXPECT_EQ(lookup.texts, std::vector<gep_text>{u"hi"});
  const auto& gift = peer_.Of(0x112).at(0).As<gep_msg_274>();
  // The 500 handed to SendGiftTo travels as the total; the count field holds 150 whatever amount
  // was asked for here.
  EXPECT_EQ(gift.prop.count, 150u);
  EXPECT_EQ(gift.prop.total, 500u);
  EXPECT_EQ(gift.prop.target_id, kOtherId);
  ASSERT_EQ(peer_.Of(0x122).size(), 1u);
  EXPECT_EQ(peer_.Of(0x122)[0].As<gep_msg_290>().value2, kViewerId);
  EXPECT_EQ(peer_.Of(0x122)[0].As<gep_msg_290>().value3, 8u);
  const auto& permission = peer_.Of(0x12C).at(0).As<gep_msg_300>();
  EXPECT_EQ(permission.user_id, kViewerId);
  EXPECT_EQ(permission.value1, 8u);
  // One question for the whole list: none of the other requests, the gift included, stopped to
  // ask.
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], u"您是否要把 other(2147483648) 踢出房间并拉黑");
}

TEST_F(RoomRequestsTest, MikeStateGoesToTheOwnSlotOrAsksForAnotherMikesVideo) {
  ASSERT_TRUE(connected_);
  PutOnMike(1, kOwnId, 4);
  PutOnMike(6, kOtherId, 0);
  // Marked as running so that the change is visible: switching the own video off must also reset
  // this flag.
  room().m_ownCameraRunning = 1;
  // The mike is passed by address and the new state as a number. The same message takes two ways:
  // on the own mike it reports the state, on another's it asks for that mike's video.
  room().SendMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(room().m_mikes[1].get()), 3);
  room().SendMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(room().m_mikes[6].get()), 2);
  Flush();
  const auto& own = peer_.Of(0x126).at(0).As<gep_msg_266>();
  EXPECT_EQ(own.user_id, kOwnId);
  EXPECT_EQ(own.value1, 1u);
  // The value sent is the state doubled: 3 becomes 6 here, and 2 becomes 4 for the other mike
  // below.
  EXPECT_EQ(own.value2, 6u);  // video and audio off
  EXPECT_EQ(room().m_ownCameraRunning, 0);
  const auto& other = peer_.Of(0x120).at(0).As<gep_msg_266>();
  EXPECT_EQ(other.actor_id, kOtherId);
  EXPECT_EQ(other.value2, 4u);  // audio off
}

TEST_F(RoomRequestsTest, SealNumbersOutsideTheRangeAreNeverSent) {
  ASSERT_TRUE(connected_);
  ASSERT_TRUE(room().m_signDlg.HasWindow());
  // The seal message names no target; it is the user the dialog was last shown for, which is why
  // target_id is checked below.
  room().m_signDlg.ShowForUser(FormatUserId(kOtherId), u"other");
  struct Case {
    const char16_t* id;
    // Both ends of the range are tried with their outer neighbours: 10001 and 50001 are still
    // sent, 10000 and 50002 are not.
    bool sent;
  } cases[] = {{u"10000", false}, {u"10001", true}, {u"50001", true}, {u"50002", false}};
  for (const Case& c : cases) {
    GiftItem seal;
    SetGiftText(seal.id, c.id);
    // Only the low byte is expected on the wire: 0x102 arrives as 0x02.
    seal.flag = 0x102;
    const LRESULT result =
        room().SendMessage(WM_ROOM_SEAL_REQUEST, 0, reinterpret_cast<LPARAM>(&seal));
    // The message's result tells the sender whether the seal went out; a refusal is negative.
    EXPECT_EQ(result >= 0, c.sent) << platform::Utf16ToUtf8(c.id);
  }
  Flush();
  const auto sent = peer_.Of(0x13A);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].As<gep_msg_314>().seal, 10001u);
  EXPECT_EQ(sent[0].As<gep_msg_314>().value1, 0x02);
  EXPECT_EQ(sent[0].As<gep_msg_314>().target_id, kOtherId);
  EXPECT_EQ(sent[1].As<gep_msg_314>().seal, 50001u);
}

TEST_F(RoomRequestsTest, RefusalsGoToChatViewOneAndSendNothing) {
  ASSERT_TRUE(connected_);
  struct Case {
    const char* name;
    // A case gets the own user by reference and may spoil it freely, since the loop restores it.
    // Its changes to m_users stay for the cases after it.
    std::function<void(CChatRoomWnd&, RoomUser&)> act;
    const char16_t* line;
  } cases[] = {
      {"hidden kick",
       [](CChatRoomWnd& r, RoomUser& o) {
         // Being hidden is a property of the own user here, not of the target.
         o.visible = 0;
         r.KickUser(kOtherId, 0);
       },
       u"隐身状态不能进行此操作"},
      {"hidden patrol",
       [](CChatRoomWnd& r, RoomUser& o) {
         o.visible = 0;
         // At level 21 the refusal for a hidden user is worded differently from the one in the
         // case before.
         o.level = 21;
         r.StopMike(kOtherId);
       },
       u"穿越状态不能进行此操作"},
      {"deputy from level 12",
       [](CChatRoomWnd& r, RoomUser&) {
         r.m_users[1].level = 12;
         r.SendMessage(WM_ROOM_ADMIN_REQUEST, 2, static_cast<LPARAM>(kOtherId));
       },
       u"不能被设置成副室长"},
      {"same level",
       [](CChatRoomWnd& r, RoomUser&) {
         // The target already has the level that is asked for next, so the request would change
         // nothing.
         r.m_users[1].level = UserLevel::IndexOf(300);
         r.SetUserLevel(kOtherId, 300);
       },
       u"请勿重复设置"},
      {"absent target", [](CChatRoomWnd& r, RoomUser&) { r.SetUserLevel(999, 900); },
       u"没有找到ID为999的用户"},
      {"kick self", [](CChatRoomWnd& r, RoomUser&) { r.KickUser(kOwnId, 0); },
       u"不能对自己进行此操作"},
      {"not on a private mike", [](CChatRoomWnd& r, RoomUser&) { r.RequestPrivateVideo(kOtherId); },
       u"不在私麦上"},
      {"gift to an absent user",
       [](CChatRoomWnd& r, RoomUser&) {
         GiftItem g;
         SetGiftText(g.id, u"9");
         // A valid count leaves the absent target as the reason for the refusal.
         g.count = 1;
         r.SendGift(999, &g, 150, u"", nullptr);
       },
       u"您赠送的对象不在房间"},
      {"gift one coin short",
       [](CChatRoomWnd& r, RoomUser& o) {
         GiftItem g;
         SetGiftText(g.id, u"9");
         // 1001 x 10 is 10010, and the own user has 10009.
         g.price = 1001;
         g.count = 10;
         o.coins = 10009;
         r.SendGift(kOtherId, &g, 150, u"", nullptr);
       },
       u"不足，请充值"},
  };
  for (const Case& c : cases) {
    // Visibility, level and coins would otherwise leak into the next case and refuse it for the
    // wrong reason.
    OwnUser saved = own_;
    c.act(room(), own_);
    EXPECT_NE(ChatView1().Find(c.line), -1) << c.name;
    own_ = saved;
  }
  Flush();
  // The types the refused actions would have sent: kick, role, gift, mike stop and private video.
  // One list checked after the loop covers the cases together.
  for (uint16_t type : {0x108, 0x10C, 0x112, 0x118, 0x120})
    EXPECT_TRUE(peer_.Of(type).empty()) << std::hex << type;
}

TEST_F(RoomRequestsTest, UserMenuMikeItemsTakeOffTheirOwnMikeAndPutOnTheirKind) {
  ASSERT_TRUE(connected_);
  // Each mike item takes the user off when the user is on that item's mike, and otherwise
  // asks for a mike of its kind; the pick items hand the user to the gift or chat target list.
  struct Case {
    // The kinds do not follow the order of the states: state 3 belongs to kind 2 and state 4 to
    // kind 1, so one cannot be computed from the other.
    UINT item;
    int onState;  // the mike state the item takes the user off
    uint32_t kind;
    bool actingRoom;  // the acting mike item is offered in acting rooms only
  } cases[] = {
      {22866, 2, 0, false}, {22898, 3, 2, false}, {22881, 4, 1, false}, {22919, 5, 3, true}};
  UINT choose = 0;
  // The hook reads choose by reference, so it is installed once and each case only changes the
  // item it will pick.
  platform::ctl::SetPopupMenuHook([&](const platform::ctl::PopupRequest&) { return choose; });
  for (const Case& c : cases) {
    choose = c.item;
    room().m_roomFlagActingMike = c.actingRoom;
    // First on the item's own mike, which must take the user off, then on none, which must put the
    // user on. Each item thus yields one stop and one start, and index i below belongs to case i
    // in both lists.
    for (int state : {c.onState, 0}) {
      room().m_users[1].micState = state;
      room().SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(kOtherId));
    }
  }
  room().m_roomFlagActingMike = false;
  choose = 22872;  // the gift target
  room().SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(kOtherId));
  f_.harness_.RunUntilIdle();
  EXPECT_EQ(room().m_toolWnd.SelectedTarget(), kOtherId);
  // Picking a gift target leaves the chat target alone.
  EXPECT_EQ(room().m_toolBar.GetChatTarget(), CToolBarWnd::kEveryone);
  choose = 22873;  // the chat partner
  room().SendMessage(WM_ROOM_USER_MENU, 0, static_cast<LPARAM>(kOtherId));
  f_.harness_.RunUntilIdle();
  // Still one entry: choosing the chat partner adds nothing to the gift targets.
  EXPECT_EQ(room().m_toolWnd.targets().GetCount(), 1);
  EXPECT_EQ(room().m_toolBar.GetChatTarget(), kOtherId);
  // The hook refers to locals of this test, so it must not outlive them.
  platform::ctl::SetPopupMenuHook({});
  Flush();
  const auto stops = peer_.Of(0x118);
  const auto starts = peer_.Of(0x116);
  ASSERT_EQ(stops.size(), std::size(cases));
  ASSERT_EQ(starts.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(stops[i].As<gep_msg_280>().user_id, kOtherId) << cases[i].item;
    EXPECT_EQ(starts[i].As<gep_msg_278>().window.user_id, kOtherId) << cases[i].item;
    EXPECT_EQ(starts[i].As<gep_msg_278>().window.value2, cases[i].kind) << cases[i].item;
  }
}

TEST_F(RoomRequestsTest, CostlyGiftsAskFirstAndUseTheCopiedItem) {
  ASSERT_TRUE(connected_);
  struct Case {
    int32_t price, count;
    int answer;
    // The question depends on price times count, from 2,000,000 on: 1,999,999 goes out unasked,
    // while 2 x 1,000,000 asks although each item is cheaper. A count of 0 neither asks nor sends.
    bool asked, sent;
  } cases[] = {{1999999, 1, 1, false, true},
               {2000000, 1, 2, true, false},
               {1000000, 2, 1, true, true},
               {5, 0, 1, false, false}};
  size_t sent = 0;
  for (const Case& c : cases) {
    questions_.clear();
    answer_ = c.answer;
    GiftItem g;
    SetGiftText(g.id, u"12");
    // The two numbers differ so that the record shows which one it carries: 34, the propid, and
    // not the id 12.
    SetGiftText(g.propid, u"34");
    g.price = c.price;
    g.count = c.count;
    room().SendGift(kOtherId, &g, 150, u"", nullptr);
    EXPECT_EQ(questions_.size(), c.asked ? 1u : 0u) << c.price;
    if (c.sent) ++sent;
  }
  Flush();
  // Two are expected, the first and the third case: the second was declined and the last has no
  // count.
  ASSERT_EQ(peer_.Of(0x112).size(), sent);
  EXPECT_EQ(peer_.Of(0x112)[0].As<gep_msg_274>().prop.prop_id, 34u);
}

TEST_F(RoomRequestsTest, AutoReplyOncePerFiveSecondsAndARefusalRestartsTheWindow) {
  ASSERT_TRUE(connected_);
  CToolBarWnd& bar = room().m_toolBar;
  // The bar may already exist from the room's creation; it is made here only when it does not.
  if (!bar.HasWindow()) {
    ASSERT_TRUE(bar.Create(&room(), 1007));
  }
  // The bar needs a size before the quick reply button's rectangle is asked for and clicked.
  bar.MoveWindow(0, 0, 600, 24);
  // Quick reply on, through the bar's menu: the reply editor's text is the automatic reply.
  platform::ctl::SetPopupMenuHook(
      [](const platform::ctl::PopupRequest&) { return CToolBarWnd::kQuickReplyToggleItem; });
  const CRect quick = bar.quick_reply_rect();
  bar.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(quick.left + 1, quick.top + 1));
  platform::ctl::SetPopupMenuHook({});
  // The replies below use this text, so the toggle must have taken effect before the timing is
  // tested.
  ASSERT_FALSE(bar.GetHostedText().IsEmpty());
  // Counted from here, the calls come at 0, 4999, 9998 and 14998 ms. The third is almost ten
  // seconds after the reply that was sent, yet only 4999 ms after the last refusal, so it is
  // refused too.
  EXPECT_TRUE(room().SendAutoReply(kOtherId, 0));
  f_.harness_.Advance(4999);
  EXPECT_FALSE(room().SendAutoReply(kOtherId, 0));
  f_.harness_.Advance(4999);
  EXPECT_FALSE(room().SendAutoReply(kOtherId, 0));  // the refusal restarted the window
  f_.harness_.Advance(5000);
  EXPECT_TRUE(room().SendAutoReply(kOtherId, 0));
  Flush();
  EXPECT_EQ(peer_.Of(0x110).size(), 2u);
}

// An odd seal is cleared by sending the number after it, 39999 giving 40000; an even one counts as
// cleared already and gets a line in the chat instead. The flag is 1 for the seal below 40000 and
// 0 for the one above.
TEST_F(RoomRequestsTest, ClearingASealSendsTheNextNumberWithItsFlag) {
  ASSERT_TRUE(connected_);
  struct Case {
    int seal;
    bool sent;
    uint8_t flag;
    uint32_t number;
  } cases[] = {{39999, true, 1, 40000}, {40001, true, 0, 40002}, {40000, false, 0, 0}};
  for (const Case& c : cases) {
    room().m_users[1].seal = c.seal;
    room().ClearSeal(kOtherId);
  }
  // The confirmation comes before the seal is examined, so even a request that then sends nothing
  // has asked.
  EXPECT_EQ(questions_.size(), 3u);  // asked each time, the even seal too
  EXPECT_NE(ChatView1().Find(u"此印章已经被清除或者已失效"), -1);
  Flush();
  const auto sent = peer_.Of(0x13A);
  ASSERT_EQ(sent.size(), 2u);
  // The sent cases come first in the table, so the same index serves for both lists.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].As<gep_msg_314>().value1, cases[i].flag);
    EXPECT_EQ(sent[i].As<gep_msg_314>().seal, cases[i].number);
    EXPECT_EQ(sent[i].As<gep_msg_314>().target_id, kOtherId);
  }
}

TEST_F(RoomRequestsTest, SealLinkClearsTheOwnSealWithinTheRange) {
  ASSERT_TRUE(connected_);
  // The link's number matches the seal the list holds for the own user in both tries, so only the
  // range separates them: 49999 leads to 50000, while 50001 would lead to 50002, past the last
  // seal number.
  room().m_users[0].seal = 49999;
  room().OnHtmlCommand(19, u"signid=49999&flag=0&");
  room().m_users[0].seal = 50001;
  room().OnHtmlCommand(19, u"signid=50001&flag=0&");
  Flush();
  const auto sent = peer_.Of(0x13A);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].As<gep_msg_314>().seal, 50000u);
  // Sender and target are the same user here, unlike a seal cleared from someone else.
  EXPECT_EQ(sent[0].As<gep_msg_314>().user_id, kOwnId);
  EXPECT_EQ(sent[0].As<gep_msg_314>().target_id, kOwnId);
}

TEST_F(RoomRequestsTest, SealOnAHiddenTargetNeedsLevelTwentyOne) {
  ASSERT_TRUE(connected_);
  ASSERT_TRUE(room().m_signDlg.HasWindow());
  room().m_signDlg.ShowForUser(FormatUserId(kOtherId), u"other");
  room().m_users[1].visible = 0;
  GiftItem seal;
  SetGiftText(seal.id, u"10003");
  // The level that decides is the hidden target's, not the own user's: at 20 the target is
  // reported as having left, at 21 the same seal goes out.
  room().m_users[1].level = 20;
  EXPECT_EQ(room().SendMessage(WM_ROOM_SEAL_REQUEST, 0, reinterpret_cast<LPARAM>(&seal)), -1);
  EXPECT_NE(ChatView1().Find(u"此用户已经离开房间，不能进行此操作！"), -1);
  room().m_users[1].level = 21;
  EXPECT_GE(room().SendMessage(WM_ROOM_SEAL_REQUEST, 0, reinterpret_cast<LPARAM>(&seal)), 0);
  Flush();
  // The refused attempt must not have reached the server either.
  EXPECT_EQ(peer_.Of(0x13A).size(), 1u);
}

TEST_F(RoomRequestsTest, ColourWordGreetingsArePacedAndMarkTheFirstOfTheDay) {
  ASSERT_TRUE(connected_);
  room().m_colourWords = {{7, u"red", CString()}};
  own_.level = 2;
  PutOnMike(3, kOtherId);
  const WPARAM button = 3;
  const auto mike = reinterpret_cast<LPARAM>(room().m_mikes[3].get());
  // The pause is measured on the harness clock against a time that may survive from another test,
  // so the clock is moved on first.
  f_.harness_.Advance(200000);  // well past any earlier greeting of this process
  room().SendMessage(WM_AV_MIKE_BUTTON, button, mike);
  f_.harness_.Advance(9999);
  room().SendMessage(WM_AV_MIKE_BUTTON, button, mike);
  EXPECT_NE(ChatView1().Find(u"您刷得太快啦"), -1);
  // 9999 + 1 ms makes ten seconds since the greeting that was sent. The refusal in between did not
  // restart the pause, unlike the automatic reply's.
  f_.harness_.Advance(1);
  room().SendMessage(WM_AV_MIKE_BUTTON, button, mike);
  Flush();
  const auto sent = peer_.Of(0x110);
  ASSERT_EQ(sent.size(), 2u);
  const auto first = sent[0].As<gep_msg_272>();
  EXPECT_EQ(first.message.target_id, kOtherId);
  ASSERT_EQ(first.extensions.size(), 2u);
  // The first extension tells the day's first greeting, 9, from a later one, 1; the second carries
  // the number of the colour word, 7.
  EXPECT_EQ(first.extensions[0].value, u"9");
  EXPECT_EQ(first.extensions[1].value, u"7");
  EXPECT_EQ(sent[1].As<gep_msg_272>().extensions[0].value, u"1");
  // Greeting oneself is refused.
  PutOnMike(4, kOwnId);
  room().SendMessage(WM_AV_MIKE_BUTTON, button, reinterpret_cast<LPARAM>(room().m_mikes[4].get()));
  EXPECT_NE(ChatView1().Find(u"无法对自己使用此功能"), -1);
}

TEST_F(RoomRequestsTest, RoomSettingsKeepTheServersBitsAndMarkASettingsText) {
  ASSERT_TRUE(connected_);
  room().m_currentRoom.name = u"room";
  // 0x200, 0x8000 and 0x1 make 0x8201, which has to come back unchanged in the first request.
  room().m_currentRoom.flags = 0x200 | 0x8000 | 0x1;
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  // With a settings text present the flags gain 0x40, from 0x8201 to 0x8241, and the text travels
  // in rpasswd.
  room().m_roomSettingsText = u"secret";
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 3, 0);
  Flush();
  const auto sent = peer_.Of(0x124);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].As<gep_msg_292>().setroom.value1, 0x8201u);
  // The own user's id is what goes out in room_id.
  EXPECT_EQ(sent[0].As<gep_msg_292>().room_id, kOwnId);
  EXPECT_EQ(sent[0].As<gep_msg_292>().setroom.text, u"room");
  EXPECT_EQ(sent[1].As<gep_msg_292>().setroom.value1, 0x8241u);
  EXPECT_EQ(sent[1].As<gep_msg_292>().setroom.rpasswd, u"secret");
}

TEST_F(RoomRequestsTest, DialogLookupsGoOutForTheAskingWorldPropDialogs) {
  ASSERT_TRUE(connected_);
  const char16_t* text = u"who";
  for (size_t i = 0; i < room().m_icbmDlg.size(); ++i) {
    // Each dialog gets an id of its own, kOtherId plus its index, so a received id tells which
    // dialog asked.
    room().m_icbmDlg[i].m_typedIdText = FormatUserId(kOtherId + static_cast<int64_t>(i));
    room().SendMessage(WM_ROOM_DIALOG_LOOKUP, reinterpret_cast<WPARAM>(&room().m_icbmDlg[i]),
                       reinterpret_cast<LPARAM>(text));
  }
  Flush();
  // 654, 511, 655, 513, 1206 and 1205 ask; 653 and 2001 do not.
  std::vector<int64_t> asked;
  for (const auto& sent : peer_.Of(0x24)) asked.push_back(sent.As<gep_msg_36>().value1);
  std::vector<int64_t> expected;
  // Built in the dialogs' order, so the comparison covers the order of the requests as well as
  // which dialogs asked.
  for (size_t i = 0; i < room().m_icbmDlg.size(); ++i)
    if (kWorldPropIds[i] != 653 && kWorldPropIds[i] != 2001)
      expected.push_back(kOtherId + static_cast<int64_t>(i));
  EXPECT_EQ(asked, expected);
}

}  // namespace

namespace {

TEST_F(RoomRequestsTest, TheMikeMenusQueueItemAsksForTheQueue) {
  ASSERT_TRUE(connected_);
  // Set before the menu is opened, so that the queue item can be offered.
  room().m_roomFlagMikeQueue = 1;
  int offered = 0;
  room_test::ChooseInMenus(22934, &offered);
  room().SendMessage(WM_ROOM_MIC_MENU, 0, 0);
  platform::ctl::SetPopupMenuHook({});
  // Checked before the request, so that a menu without the item is not mistaken for an item that
  // sends nothing.
  ASSERT_EQ(offered, 1);
  Flush();
  ASSERT_EQ(peer_.Of(0x12A).size(), 1u);
  EXPECT_EQ(peer_.Of(0x12A)[0].As<gep_msg_298>().user_id, kOwnId);
}

TEST_F(RoomRequestsTest, GiftLineLinksRebroadcastAndOpenThePayPage) {
  ASSERT_TRUE(connected_);
  room_test::RecorderWnd main;
  main.CreateEx(0, nullptr, u"main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), nullptr, 0);
  // A bare handle to a window local to this test; it is cleared at the end, before that window
  // goes away and while the room still lives.
  room().m_hMainWnd = main.m_hWnd;
  // The command is posted, not sent, so the text goes in a message copy of its own. Running until
  // idle after each click keeps the commands apart and in order.
  auto click = [&](int index, const CString& text) {
    ASSERT_TRUE(room().PostMessage(WM_HTML_COMMAND, index, NewHtmlMessageText(text)));
    f_.harness_.RunUntilIdle();
  };
  // The no-coins and upgrade lines' "money=" link opens the pay page, as the pay button does.
  click(8, u"money=1&");
  EXPECT_EQ(main.Count(WM_ROOM_OPEN_PAGE, 1), 1u);
  // The rebroadcast link of a gift line sends its text as a temporary bulletin, marked as a
  // rebroadcast when its value is 1.
  click(15, u"replay=1&Bob(2147483648)送给您:1个蛋糕&");
  click(15, u"replay=0&plain&");
  // Three rebroadcast clicks, of which the two with a text may arrive.
  click(15, u"replay=1&");  // no text: nothing
  Flush();
  std::vector<std::u16string> sent;
  for (const RoomPeer::Sent& s : peer_.Of(0x110)) {
    const gep_msg_272 chat = s.As<gep_msg_272>();
    // Mode 3 is expected for the temporary bulletins, with or without the rebroadcast mark.
    EXPECT_EQ(chat.message.mode, 3u);
    sent.push_back(chat.message.message);
  }
  ASSERT_EQ(sent.size(), 2u);
  // The mark is the braced prefix directly before the text. The link's own "replay=1&" is not part
  // of what is searched for, and the second bulletin must lack the prefix.
  EXPECT_NE(sent[0].find(u"{BCA7E800-1F9F-4E82-8703-8E22DFB811DF}Bob(2147483648)送给您:1个蛋糕"),
            std::u16string::npos);
  EXPECT_NE(sent[1].find(u"plain"), std::u16string::npos);
  EXPECT_EQ(sent[1].find(u"{BCA7E800"), std::u16string::npos);
  room().m_hMainWnd = nullptr;
}

}  // namespace
