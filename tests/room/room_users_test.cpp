// Filling user records from the server's entries, and the rights questions the room window
// answers about them.
#include <gtest/gtest.h>

#include <cstdint>

#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomRights.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// Checks how a server entry becomes a room user record, and how the room window answers level,
// kick and private-mike questions about such records. Entry builds the input, FillRoomUser on a
// bare CChatRoomWnd converts it, and the assertions read the record back. The own user is shared
// state reached through m_pOwnUser: it has to be set before the fill that should merge with it,
// and before CheckRight or CanOpenPrivateMike, which refuse without it.
gep_room_user Entry(int64_t id, uint32_t level_value, uint32_t rank_value, int16_t head = 3) {
  gep_room_user entry;
  entry.id = id;
  entry.nick = u"小红";
  entry.level_value = level_value;
  entry.role_value = rank_value;
  entry.value1 = 5000000000LL;  // coins beyond 32 bits
  entry.value2 = 12;
  // A negative head such as -3 is stored here as 65533, so the expected index of 1 also proves
  // that the fill does not take the unsigned value at face value.
  entry.value4 = static_cast<uint16_t>(head);
  entry.value5 = 2;
  entry.flags = 0x3;
  entry.value8 = 9;
  return entry;
}

// Level and rank arrive as codes: 301 gives level 5 with levelOdd 1, 900 gives 11 and 1400 gives
// 17. In these rows the raw level value survives for ranks 11 and 15 and is 0 otherwise; the rank
// 15 row uses 1201 against 1200 to show which of the two is kept.
TEST(FillRoomUser, FieldsFromTheEntry) {
  struct Case {
    const char* what;
    int64_t id;
    uint32_t level_value, rank_value;
    int16_t head;
    const char16_t* id_text;
    int level, rank, admin_role, level_value_kept, level_odd, head_index;
  } cases[] = {
      {"plain member", 42, 301, 0, 3, u"42", 5, 0, 0, 0, 1, 3},
      {"rank 11 keeps the raw level value", 43, 900, 900, 3, u"43", 11, 11, 2, 900, 0, 3},
      {"rank 15 keeps the raw level value", 44, 1201, 1200, 3, u"44", 15, 15, 1, 1201, 1, 3},
      {"rank 12 has no role", 45, 1000, 1000, 3, u"45", 12, 12, 0, 0, 0, 3},
      {"rank 14 has no role", 46, 1100, 1100, 3, u"46", 14, 14, 0, 0, 0, 3},
      {"rank 17 owner", 47, 0, 1400, 3, u"47", 0, 17, 4, 0, 0, 3},
      {"head index 0 becomes 1", 48, 0, 0, 0, u"48", 0, 0, 0, 0, 0, 1},
      {"negative head index becomes 1", 49, 0, 0, -3, u"49", 0, 0, 0, 0, 0, 1},
      {"id 2^31 stays positive", 2147483648LL, 0, 0, 3, u"2147483648", 0, 0, 0, 0, 0, 3},
      {"id 2^32 + 5 is not user 5", 4294967301LL, 0, 0, 3, u"4294967301", 0, 0, 0, 0, 0, 3},
  };
  CChatRoomWnd room;
  for (const Case& c : cases) {
    // A fresh record per row keeps one row's values out of the next and lets the micState check
    // see the untouched default.
    RoomUser user;
    room.FillRoomUser(user, Entry(c.id, c.level_value, c.rank_value, c.head));
    EXPECT_EQ(user.idText, CString(c.id_text)) << c.what;
    EXPECT_EQ(user.nick, CString(u"小红")) << c.what;
    EXPECT_EQ(user.level, c.level) << c.what;
    EXPECT_EQ(user.rank, c.rank) << c.what;
    EXPECT_EQ(user.adminRole, c.admin_role) << c.what;
    EXPECT_EQ(user.levelValue, c.level_value_kept) << c.what;
    EXPECT_EQ(user.levelOdd, c.level_odd) << c.what;
    EXPECT_EQ(user.headIndex, c.head_index) << c.what;
    EXPECT_EQ(user.coins, 5000000000LL) << c.what;
    EXPECT_EQ(user.balance2, 12) << c.what;
    EXPECT_EQ(user.kind, 2) << c.what;
    EXPECT_EQ(user.flagBit, 1) << c.what;
    EXPECT_EQ(user.entryFlag, 1) << c.what;
    EXPECT_EQ(user.micState, -1) << c.what << ": untouched until a mike or queue notice";
  }
}

TEST(FillRoomUser, TwoIdsEqualInTheirLow32BitsStayTwoUsers) {
  CChatRoomWnd room;
  // Sized before references are taken, since growing the list later could move the records and
  // spoil the address comparison below.
  room.m_users.resize(2);
  room.FillRoomUser(room.m_users[0], Entry(5, 0, 0));
  // This id is 2^32 + 5, so a cast to 32 bits would turn it into 5 and make both records answer to
  // the same id.
  room.FillRoomUser(room.m_users[1], Entry(4294967301LL, 0, 0));
  ASSERT_NE(room.FindUserById(5), nullptr);
  ASSERT_NE(room.FindUserById(4294967301LL), nullptr);
  EXPECT_NE(room.FindUserById(5), room.FindUserById(4294967301LL));
  EXPECT_EQ(room.FindUserByIdText(u"4294967301"), &room.m_users[1]);
  EXPECT_EQ(room.FindUserById(0), nullptr);
  EXPECT_EQ(room.FindUserById(6), nullptr);
}

TEST(FillRoomUser, TheOwnEntryUpdatesTheSharedRecordAndKeepsItsLobbyFields) {
  OwnUser own;
  own.idText = u"77";
  own.visible = 0;
  own.headIndex = 9;
  own.lobbyValue1 = 4;
  own.userDataUrl = u"http://127.0.0.1/user?id=";
  own.lobbyText = u"kept";
  own.accountText = u"secret";
  own.recvStreamType = 2;
  CChatRoomWnd room;
  room.m_pOwnUser = &own;
  RoomUser user;
  // Data flows both ways: codes 500 and 1300 reach the own record as level 7 and rank 16, while
  // visible 0 and head 9 go from the own record to the room user, overriding the entry's head 2.
  room.FillRoomUser(user, Entry(77, 500, 1300, 2));
  EXPECT_EQ(user.visible, 0);
  EXPECT_EQ(user.headIndex, 9);
  EXPECT_EQ(own.level, 7);
  EXPECT_EQ(own.rank, 16);
  EXPECT_EQ(own.accountText, CString(u"secret")) << "the own record keeps its credentials";
  EXPECT_EQ(own.recvStreamType, 2);
  EXPECT_EQ(own.lobbyValue1, 4);
  EXPECT_EQ(own.userDataUrl, CString(u"http://127.0.0.1/user?id="));
  EXPECT_EQ(own.lobbyText, CString(u"kept"));
  EXPECT_EQ(own.visible, 0);
}

// In these rows a role is a floor that lifts a lower level and leaves a higher one alone: level 3
// with role 1 gives 15, level 20 stays 20. Level 10 counts as 11 even without a role.
TEST(RoomWndRights, EffectiveLevelOfRoles) {
  struct Case {
    int level, role, expected;
  } cases[] = {{10, 0, 11}, {20, 1, 20}, {3, 1, 15},  {10, 2, 11}, {12, 2, 12}, {5, 3, 16},
               {16, 4, 17}, {19, 5, 19}, {17, 5, 18}, {0, 0, 0},   {23, 0, 23}};
  CChatRoomWnd room;
  for (const Case& c : cases) {
    RoomUser user;
    user.level = c.level;
    user.adminRole = c.role;
    EXPECT_EQ(room.GetEffectiveLevel(&user), c.expected) << c.level << " role " << c.role;
  }
  EXPECT_EQ(room.GetEffectiveLevel(nullptr), 0);
}

TEST(RoomWndRights, CheckRightAndPrivateMikeNeedTheOwnUser) {
  CChatRoomWnd room;
  RoomUser target;
  target.level = 3;
  EXPECT_FALSE(room.CheckRight(RoomRights::kKick, &target));
  EXPECT_FALSE(room.CanOpenPrivateMike());

  OwnUser own;
  own.level = 17;
  own.rank = 17;
  room.m_pOwnUser = &own;
  EXPECT_TRUE(room.CheckRight(RoomRights::kKick, &target));
  EXPECT_FALSE(room.CheckRight(RoomRights::kKick, nullptr));
  // Level 13 is still below the own user's 17, so this refusal comes from the target's protection,
  // not from comparing levels.
  target.level = 13;
  EXPECT_FALSE(room.CheckRight(RoomRights::kKick, &target)) << "consultants are protected";
  EXPECT_TRUE(room.CanOpenPrivateMike());
  own.lobbyValue1 = 1;
  EXPECT_FALSE(room.CanOpenPrivateMike());
  // Put back first, so that the next refusal can be laid to the rank alone.
  own.lobbyValue1 = 0;
  own.rank = 1;
  EXPECT_FALSE(room.CanOpenPrivateMike());
}

}  // namespace
