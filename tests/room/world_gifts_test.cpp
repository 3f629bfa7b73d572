// The world-prop, world big-gift and short-message dialogs inside a room window without a
// server: reading ids and counts, the cost lines, the local refusals, answers that arrive for
// an earlier target, platform lists replaced between check and send, and sends refused while
// the room has no connection.
#include <gtest/gtest.h>

#include <string>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/WorldTarget.h"
#include "shell/CTextConfig.h"
#include "tests/room/RoomTestSupport.h"

namespace {

using room_test::RoomFixture;
namespace wt = world_target;

// A failure in any of these tables means a plain number or text rule moved; no window or room is
// involved.
TEST(WorldTargetText, IdsCountsAndCostLines) {
  // Spaces around the digits are dropped and leading zeros ignored, so " 123 " and "0123" both
  // read as 123. A space inside, a sign, a letter or a plain zero makes the text malformed.
  // INT64_MAX is the largest id taken; one more is refused, not wrapped.
  const struct {
    const char16_t* text;
    wt::IdText kind;
    int64_t id;
  } ids[] = {{u"", wt::IdText::kEmpty, 0},
             {u"   ", wt::IdText::kEmpty, 0},
             {u" 123 ", wt::IdText::kValid, 123},
             {u"0123", wt::IdText::kValid, 123},
             {u"4294967301", wt::IdText::kValid, 4294967301LL},
             {u"9223372036854775807", wt::IdText::kValid, INT64_MAX},
             {u"9223372036854775808", wt::IdText::kMalformed, 0},
             {u"12a", wt::IdText::kMalformed, 0},
             {u"-5", wt::IdText::kMalformed, 0},
             {u"0", wt::IdText::kMalformed, 0},
             {u"1 2", wt::IdText::kMalformed, 0}};
  for (const auto& c : ids) {
    // Starts at -1 so that the check below also proves ReadId writes 0 for empty and malformed
    // text instead of leaving the output alone.
    int64_t id = -1;
    // A narrow stream cannot print char16_t text, so a failure shows its length.
    EXPECT_EQ(wt::ReadId(c.text, &id), c.kind) << std::u16string(c.text).size();
    EXPECT_EQ(id, c.id);
  }

  // Counts: 1 to 9999 only; anything else is refused (0).
  const struct {
    // 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to 32 bits before the range check.
    const char16_t* text;
    int count;
  } counts[] = {{u"1", 1},     {u" 3 ", 3},        {u"150", 150}, {u"9999", 9999},
                {u"10000", 0}, {u"0", 0},          {u"-5", 0},    {u"x", 0},
                {u"", 0},      {u"4294967297", 0}, {u"3x", 0},    {u"+3", 0}};
  for (const auto& c : counts) EXPECT_EQ(wt::ReadCount(c.text), c.count);

  // Cost lines in units of 10,000, computed in 64 bits.
  const struct {
    // The remainder is dropped: 15000 x 3 = 45000 gives 4, and 5000 x 1 gives 0. A negative price
    // costs 0. INT64_MAX x 2 does not fit in 64 bits, so the product is held at INT64_MAX before
    // the division.
    int64_t price, count, cost;
  } costs[] = {{2000000, 3, 600},
               {50000, 9999, 49995},
               {5000, 1, 0},
               {15000, 3, 4},
               {2000000, 0, 0},
               {-10000, 3, 0},
               {INT32_MAX, 9999, 2147268898},
               {INT64_MAX, 2, INT64_MAX / 10000}};
  for (const auto& c : costs)
    EXPECT_EQ(wt::CostInTenThousands(c.price, c.count), c.cost) << c.price << " x " << c.count;
}

// Answer is told only success or failure, not which id it is for, so the order of the calls
// decides: with two lookups out, the first answer is used up without effect and the second one
// counts.
TEST(WorldTargetState, OnlyTheAnswerToTheLastLookupCounts) {
  WorldTarget t;
  EXPECT_FALSE(t.Answer(true)) << "nothing asked";
  t.Asked(1, u"2001");
  t.Asked(2, u"2001");  // the target changed before the first answer came
  EXPECT_FALSE(t.Answer(true)) << "the first answer is the earlier target's";
  EXPECT_FALSE(t.verified());
  EXPECT_TRUE(t.Answer(true));
  EXPECT_TRUE(t.verified());
  EXPECT_EQ(t.id(), 2);
  t.Asked(3, u"2001");
  t.Clear();  // a local refusal: the lookup on its way no longer counts
  EXPECT_FALSE(t.Answer(true));
  EXPECT_FALSE(t.verified());
}

// The big-gift test gives one item flag 1 and expects it to be left out of the world props, so the
// 2 set here matters to SetWorldProps.
GiftItem Prop(const char16_t* id, int32_t price, const char16_t* name = u"道具") {
  GiftItem item;
  SetGiftText(item.id, id);
  SetGiftText(item.propid, id);
  SetGiftText(item.name, name);
  item.price = price;
  item.flag = 2;
  return item;
}

// Gives the room what a server would have supplied: an own user and a platform list for each
// dialog. Tests then act through window messages and pass answers straight to the room's handlers.
class WorldDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_.idText = u"10001";
    own_.nick = u"me";
    own_.coins = 1000000;
    room().m_pOwnUser = &own_;
    for (CICBMdlg& d : room().m_icbmDlg) d.SetPlatforms(Platforms());
    room().m_wordBigGiftDlg.SetPlatforms(Platforms());
    room().m_worldChatDlg.SetPlatforms(Platforms());
  }
  // The room holds a bare pointer to own_, which is declared after f_ and so destroyed before it.
  // Clearing the pointer keeps the room's teardown from reaching a dead user.
  void TearDown() override { room().m_pOwnUser = nullptr; }
  // The order matters: the first entry is the one Found answers for, and the one named in the note
  // on a failed lookup.
  static std::vector<PlatformItem> Platforms() { return {{u"2001", u"本站"}, {u"2002", u"友站"}}; }
  CChatRoomWnd& room() { return *f_.room_; }
  // kWorldPropIds and m_icbmDlg run in parallel, so the slot of an id is the slot of its dialog.
  // An id in no slot gives the first dialog.
  CICBMdlg& Dialog(int mode) {
    for (size_t i = 0; i < room().m_icbmDlg.size(); ++i)
      if (kWorldPropIds[i] == mode) return room().m_icbmDlg[i];
    return room().m_icbmDlg[0];
  }
  // The text has to be in place before the kill-focus notice, which starts the check. SendMessage
  // returns after the handler has run, so a test can look at the note straight away, and no real
  // focus is needed.
  static void LeaveTarget(CWnd& dialog, CWnd& edit, UINT id, const CString& text) {
    edit.SetWindowText(text);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(edit.m_hWnd));
  }
  static void Click(CWnd& dialog, UINT id) {
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
  // The id goes in twice, as a number and as text. The online value selects the 在线 or 不在线 ending
  // of the short-message note.
  static gep_msg_37 Found(const std::u16string& id, const std::u16string& nick, uint8_t online) {
    gep_msg_37 answer;
    answer.lookups = {{{ParseUserId(CString(id.c_str())), nick, id, 2001, online}}};
    return answer;
  }
  // The tag is a plain number carried in a pointer field, not an address. Tests pass the prop id
  // for a world-prop dialog and 2 for the short-message dialog.
  static SessionMessageRecord Context(intptr_t tag) {
    SessionMessageRecord record;
    record.context = reinterpret_cast<void*>(tag);
    return record;
  }

  RoomFixture f_;
  OwnUser own_;
};

TEST_F(WorldDialogTest, LocalChecksGiveTheSameNotesInEveryUserMode) {
  // 653 asks for a room instead of a user, hence its own pair of notes: 10430 for empty and 10432
  // for malformed text, against 10429 and 10431 elsewhere. The twenty nines overflow 64 bits and
  // count as malformed.
  const struct {
    int mode;
    const char16_t* typed;
    UINT note;
  } cases[] = {{654, u"", 10429},    {655, u"", 10429},   {654, u" abc", 10431},
               {655, u"12a", 10431}, {1205, u"0", 10431}, {511, u"99999999999999999999", 10431},
               {653, u"", 10430},    {653, u"x1", 10432}};
  for (const auto& c : cases) {
    CICBMdlg& d = Dialog(c.mode);
    d.SetProp(Prop(u"654", 30000), c.mode);
    LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, c.typed);
    EXPECT_EQ(d.note(), LoadResString(c.note)) << c.mode << " " << std::u16string(c.typed).size();
    EXPECT_FALSE(d.target().pending());
    EXPECT_TRUE(d.m_typedIdText.IsEmpty()) << "nothing is asked about";
  }
}

TEST_F(WorldDialogTest, AnAnswerForAnEarlierTargetVerifiesNothing) {
  CICBMdlg& d = Dialog(654);
  d.SetProp(Prop(u"654", 30000), 654);
  // 2^32 + 5: an id cut to 32 bits anywhere on the way would turn into 5.
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"4294967301");
  EXPECT_EQ(d.m_typedIdText, CString(u"4294967301"));
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"0777");
  // The id is kept in its plain form without the leading zero, so that it can match the id in the
  // answer.
  EXPECT_EQ(d.m_typedIdText, CString(u"777"));
  // The first target's answer arrives: it names the first user only.
  room().OnUserLookupAnswer(Found(u"4294967301", u"Eve", 1), Context(654));
  EXPECT_FALSE(d.target().verified());
  EXPECT_TRUE(d.note().IsEmpty());
  room().OnUserLookupAnswer(Found(u"777", u"<b>Bob</b>", 1), Context(654));
  EXPECT_TRUE(d.target().verified());
  EXPECT_EQ(d.target().id(), 777);
  EXPECT_EQ(d.note(), CString(u"用户：<b>Bob</b>")) << "drawn as plain text";

  // A success that lists nobody for the asked id resets the note and verifies nothing.
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"778");
  gep_msg_37 empty;
  empty.lookups = {{}};
  room().OnUserLookupAnswer(empty, Context(654));
  EXPECT_FALSE(d.target().verified());
  EXPECT_TRUE(d.note().IsEmpty());
  // Another dialog's answer is not this one's.
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"779");
  room().OnUserLookupAnswer(Found(u"779", u"Z", 1), Context(655));
  // The id matches, but tag 655 belongs to another dialog, so this target stays unverified.
  EXPECT_FALSE(d.target().verified());
}

TEST_F(WorldDialogTest, ASendChecksAgainWhatChangedAndNeedsAConnection) {
  CICBMdlg& d = Dialog(511);
  d.SetProp(Prop(u"511", 2000000), 511);
  // Shown first, because the checks below read a dialog that is still visible as a send that did
  // not go through.
  d.ShowWindow(SW_SHOW);
  d.count_box().SetWindowText(u"3");
  EXPECT_EQ(d.CostLine(), 600);
  d.count_box().SetWindowText(u"x");
  // Text that is no valid count reads as 0, so the cost falls to 0 too.
  EXPECT_EQ(d.CostLine(), 0);

  // Send before any answer: nothing.
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"555");
  Click(d, CICBMdlg::kSendId);
  EXPECT_TRUE(d.IsWindowVisible());
  room().OnUserLookupAnswer(Found(u"555", u"Ann", 1), Context(511));
  ASSERT_TRUE(d.target().verified());

  // The target typed over without leaving the edit: checked again, not sent.
  d.target_edit().SetWindowText(u"abc");
  Click(d, CICBMdlg::kSendId);
  // Send compares the edit with what was verified. "abc" differs, so the check runs again and
  // fails locally.
  EXPECT_FALSE(d.target().verified());
  EXPECT_EQ(d.note(), LoadResString(10431));

  // The platform list replaced since the check: checked again on the new first platform.
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"555");
  room().OnUserLookupAnswer(Found(u"555", u"Ann", 1), Context(511));
  ASSERT_TRUE(d.target().verified());
  d.SetPlatforms({{u"2003", u"新站"}});
  Click(d, CICBMdlg::kSendId);
  EXPECT_FALSE(d.target().verified());
  // 2001 is no longer in the list, so Send starts a new lookup for 555 on 2003 and does not use
  // the old result.
  EXPECT_TRUE(d.target().pending());
  EXPECT_EQ(d.target().code(), CString(u"2003"));

  // Verified, but the room has no connection: a failure note, the text and dialog stay.
  room().OnUserLookupAnswer(Found(u"555", u"Ann", 1), Context(511));
  // Found still carries 2001 although 2003 was asked, and the target is verified all the same:
  // that field is not what ties a user answer to its lookup.
  ASSERT_TRUE(d.target().verified());
  d.count_box().SetWindowText(u"3");
  // Count and text are both filled in, leaving the connection as the one thing that can stop the
  // send.
  d.text_edit().SetWindowText(u"加油");
  Click(d, CICBMdlg::kSendId);
  EXPECT_TRUE(d.IsWindowVisible());
  EXPECT_NE(d.note().Find(u"连接"), -1) << "a failure note";
  CString kept;
  d.text_edit().GetWindowText(kept);
  EXPECT_EQ(kept, CString(u"加油"));
}

TEST_F(WorldDialogTest, RoomGroupPropTakesTheAnsweredPlatformAndAGroup) {
  CICBMdlg& d = Dialog(653);
  d.SetProp(Prop(u"653", 5000), 653);
  d.SendMessage(WM_SIZE, 0, 0);
  EXPECT_EQ(d.CostLine(), 0);
  LeaveTarget(d, d.target_edit(), CICBMdlg::kTargetId, u"77");
  // Room answers come with an empty record here, without a tag, so the room id alone tells whether
  // the answer belongs to the target.
  gep_msg_285 other;
  other.rooms.resize(1);
  other.rooms[0].room_id = 78;
  other.rooms[0].text = u"2002";
  room().OnRoomLookupAnswer(other, SessionMessageRecord());
  EXPECT_FALSE(d.target().verified()) << "an answer about another room";
  gep_msg_285 found = other;
  found.rooms[0].room_id = 77;
  room().OnRoomLookupAnswer(found, SessionMessageRecord());
  EXPECT_TRUE(d.target().verified());
  // The platform comes from the answer: the code changes to 2002, the second entry, and the note
  // shows that entry's name.
  EXPECT_EQ(d.target().code(), CString(u"2002"));
  EXPECT_EQ(d.note(), CString(u"此房间在 友站 平台中！"));
  // option_rect counts from 0 and group_option from 1, so the rectangle at index 2 selects group
  // 3.
  const CRect third = d.option_rect(2);
  d.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(third.left + 2, third.top + 2));
  EXPECT_EQ(d.group_option(), 3);
}

TEST_F(WorldDialogTest, InRoomPropTakesTheClickedMember) {
  CICBMdlg& d = Dialog(2001);
  d.SetProp(Prop(u"2001", 100), 2001);
  // The member's id travels in LPARAM, which must be 64 bits wide to carry this value whole.
  d.SendMessage(WM_ROOM_USER_ACTION, 0, static_cast<LPARAM>(4294967301LL));
  CString typed;
  d.target_edit().GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"4294967301"));
  CRect window;
  d.GetWindowRect(&window);
  EXPECT_EQ(window.Height(), CICBMdlg::kShortHeight);
  d.target_edit().SetWindowText(u" ");
  Click(d, CICBMdlg::kSendId);
  EXPECT_EQ(d.note(), LoadResString(10429));
}

TEST_F(WorldDialogTest, BigGiftProposesKeepsBothIdsAndReplacesItsProps) {
  CWordBigGiftDlg& d = room().m_wordBigGiftDlg;
  // With no props loaded the call refuses and writes a line to the chat view instead of opening
  // the dialog.
  EXPECT_FALSE(d.CheckWorldProps(u"10002", u"Ann", 77));
  EXPECT_NE(f_.ViewSource(kChatView1).Find(u"系统不能获取世界道具列表"), -1);

  std::vector<GiftItem> catalogue = {Prop(u"101", 10), Prop(u"653", 5000, u"烟花"),
                                     Prop(u"511", 2000000, u"许愿"), Prop(u"654", 30000)};
  catalogue[0].flag = 1;
  d.SetWorldProps(catalogue);
  d.SetWorldProps(catalogue);  // a catalogue read again
  // Item 101 is left out and the second call replaces the first list, so there are three entries,
  // not six.
  EXPECT_EQ(d.world_props().size(), 3u);
  EXPECT_EQ(d.grid().items().size(), 3u);

  ASSERT_TRUE(d.CheckWorldProps(u"10002", u"Ann", 77));
  EXPECT_EQ(d.chosen_id(), 511) << "511 the first time";
  // The index is in the filtered list 653, 511, 654, not in the catalogue, where 511 stands at 2.
  EXPECT_EQ(d.grid().selected(), 1);
  CString typed;
  d.target_edit().GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"10002"));
  EXPECT_EQ(d.m_typedIdText, CString(u"10002")) << "asked at once";
  d.count_box().SetWindowText(u"3");
  EXPECT_EQ(d.CostLine(), 600);

  GiftItem rocket = d.world_props()[0];
  // The item is passed by address; the local copy outlives the handler because SendMessage waits
  // for it.
  d.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&rocket));
  EXPECT_EQ(d.chosen_id(), 653);
  d.target_edit().GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"77")) << "the room id for the room prop";
  // With the 3 typed above, 5000 each would give 1. The 0 shows that this count is not applied to
  // the room prop.
  EXPECT_EQ(d.CostLine(), 0);
  GiftItem empty;
  d.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&empty));
  EXPECT_EQ(d.chosen_id(), 653) << "an item without an id changes nothing";
  GiftItem missile = d.world_props()[1];
  d.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&missile));
  d.target_edit().GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"10002")) << "the user id was kept";
}

TEST_F(WorldDialogTest, BigGiftFromTheMemberMenuShowsItsFieldsUncoveredAndRealCosts) {
  CWordBigGiftDlg& d = room().m_wordBigGiftDlg;
  d.SetWorldProps({Prop(u"653", 2000, u"烟花"), Prop(u"511", 2000000, u"许愿")});
  RoomUser other;
  other.idText = u"10002";
  other.nick = u"Ann";
  room().m_users = {own_, other};
  int offered = 0;
  // Stands in for the user's choice of command 22945 and counts how often a menu offered it.
  room_test::ChooseInMenus(22945, &offered);
  room().SendMessage(WM_ROOM_USER_MENU, 0, 10002);
  // The hook must go before the test ends, since it would act on later menus and write to the
  // local counter.
  platform::ctl::SetPopupMenuHook({});
  ASSERT_EQ(offered, 1) << "the member menu offers 发送世界道具";
  f_.harness_.RunUntilIdle();
  ASSERT_TRUE(d.IsWindowVisible());
  ASSERT_EQ(d.chosen_id(), 511);

  // Each box is as tall as its field; what it was given beyond that is its list's.
  auto rect = [&](CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    d.ScreenToClient(&r);
    return r;
  };
  const CRect platform = rect(d.platform_box()), count = rect(d.count_box());
  const CRect target = rect(d.target_edit()), text = rect(d.text_edit());
  for (const CRect& box : {platform, count}) {
    EXPECT_LE(box.Height(), 24);
    for (const CRect& edit : {target, text}) {
      CRect both;
      EXPECT_FALSE(both.IntersectRect(&box, &edit)) << box.top << " " << edit.top;
    }
  }
  d.count_box().ShowDropDown(TRUE);
  CRect list;
  ::GetWindowRect(platform::ctl::ComboDropList(d.count_box().m_hWnd), &list);
  d.count_box().ShowDropDown(FALSE);
  EXPECT_GE(list.Height(), 60) << "the 80 extra pixels hold the dropped presets";

  // Costs: whole ten-thousands in 万, anything else in coins, never a free-looking 0.
  d.count_box().SetWindowText(u"3");
  EXPECT_EQ(d.CostText(), CString(u"600万币"));
  GiftItem fireworks = d.world_props()[0];
  d.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&fireworks));
  EXPECT_EQ(d.chosen_id(), 653);
  // 2000 is less than one unit of 10,000, so the text changes to coins. The typed 3 is again not
  // applied, or it would read 6000.
  EXPECT_EQ(d.CostText(), CString(u"2000币"));
}

TEST_F(WorldDialogTest, ShortMessageChecksItsTarget) {
  CWorldChatDlg& d = room().m_worldChatDlg;
  // With 0 the target is fixed and its fields are locked; the later call with 1 leaves them open
  // for typing.
  d.SetTargetUser(u"4294967301", 0);
  EXPECT_FALSE(d.target_edit().IsWindowEnabled());
  EXPECT_FALSE(d.platform_box().IsWindowEnabled());
  EXPECT_TRUE(d.target().pending()) << "asked at once for a fixed target";
  room().OnUserLookupAnswer(Found(u"4294967301", u"Eve<i>", 0), Context(2));
  EXPECT_TRUE(d.target().verified());
  EXPECT_EQ(d.note(), CString(u"用户：Eve<i>  不在线"));
  EXPECT_EQ(d.m_targetNick, CString(u"Eve<i>"));
  // The price comes from the text configuration, with 1000 when the entry is empty.
  EXPECT_EQ(d.Cost(), GetConfigText(u"IDS_CHATROOM_MESSAGEVAULE").IsEmpty()
                          ? 1000
                          : ParseUserId(GetConfigText(u"IDS_CHATROOM_MESSAGEVAULE")));

  // Typed over after the check: nothing is sent, the target is checked again.
  d.SetTargetUser(u"10002", 1);
  EXPECT_TRUE(d.target_edit().IsWindowEnabled());
  LeaveTarget(d, d.target_edit(), CWorldChatDlg::kTargetId, u"10002");
  room().OnUserLookupAnswer(Found(u"10002", u"Ann", 1), Context(2));
  EXPECT_EQ(d.note(), CString(u"用户：Ann  在线"));
  d.target_edit().SetWindowText(u"12a");
  Click(d, CWorldChatDlg::kSendId);
  EXPECT_FALSE(d.target().verified());
  EXPECT_EQ(d.note(), LoadResString(10431));

  // One's own id, written "010001": refused by the dialog.
  LeaveTarget(d, d.target_edit(), CWorldChatDlg::kTargetId, u"010001");
  room().OnUserLookupAnswer(Found(u"10001", u"me", 1), Context(2));
  // The lookup accepts one's own id, so the refusal comes at Send. It compares the number read,
  // 10001, and the extra zero does not hide it.
  ASSERT_TRUE(d.target().verified());
  Click(d, CWorldChatDlg::kSendId);
  EXPECT_EQ(d.note(), LoadResString(10530));

  // A failed lookup names the platform.
  LeaveTarget(d, d.target_edit(), CWorldChatDlg::kTargetId, u"10003");
  gep_msg_37 unknown;
  // The value has its top bit set and does not fit a signed 32-bit field, hence the cast; the
  // result is negative.
  unknown.result = static_cast<int32_t>(0x80010013u);
  room().OnUserLookupAnswer(unknown, Context(2));
  EXPECT_EQ(d.note(), CString(u"注：此用户不在本站"));
}

}  // namespace
