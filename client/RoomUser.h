// RoomUser: the client's record of one user, as the room keeps it for each member (the member
// panel reads the room's records; it keeps none of its own). OwnUser: the record of the own
// account, a RoomUser with the fields that only the own account has (login texts, profile, stream
// choices). The lobby owns the one OwnUser and shares it with the room by pointer; the room's
// member list holds plain RoomUser records, so a big room pays only for what every member has.
// Plain values: a copy holds every field, the remark (a text never changed once made) shared
// (copying an OwnUser into a RoomUser keeps the member fields).
#pragma once

#include <cstdint>
#include <deque>

#include "client/SharedText.h"
#include "platform/base/CString.h"

struct RoomUser {
  CString nick;          // nickname
  CString idText;        // the user id as decimal text; the key of every lookup
  SharedText remark;     // third text of the member panel (few members have one)
  int64_t balance2 = 0;  // second balance (score)
  int64_t coins = 0;     // coin balance
  int32_t seal = 0;
  int32_t sealExpiry = 0;
  int32_t levelValue = 0;  // raw level value
  int32_t reserved1 = 0;
  int16_t headIndex = 0;  // head picture number, at least 1 once filled
  uint8_t kind = 0;       // user kind (a byte from the server)
  int8_t visible = 1;     // 1 visible (online), 0 hidden
  int8_t level = 0;       // level index 0..23 of the level value
  int8_t rank = 0;        // level index 0..23 of the room rank value
  int8_t levelOdd = 0;
  int8_t flagBit = 0;    // muted in the room
  int8_t adminRole = 0;  // 0..5, derived from rank
  int8_t entryFlag = 0;
  int8_t micState = -1;  // -1 unknown, 0 none, 2..5 on a mike, 6 queued
  int8_t titleMark = 0;  // 2 mayor, 4 madam
};

// A member costs two strings, a shared text and its numbers, each in the width its values
// need; a field that only the own account needs belongs in OwnUser.
static_assert(sizeof(RoomUser) <= 2 * sizeof(CString) + sizeof(SharedText) + 48,
              "RoomUser is kept once per member: keep own-account fields in OwnUser");

// The room's members, one record each. A deque: a record never moves while the list grows, and
// a list that grows by tens of thousands at once never holds its old and its new storage
// together, as a vector does when it grows.
using RoomUserList = std::deque<RoomUser>;

struct OwnUser : RoomUser {
  OwnUser() = default;
  // The own account's record with the member fields of `member` and the rest at their defaults.
  explicit OwnUser(const RoomUser& member) : RoomUser(member) {}

  CString account;          // the account name typed at login
  CString accountText;      // the second login text (the password)
  CString userDataUrl;      // base address of the user information page
  CString profileText1;     // profile: province
  CString profileText2;     // profile: city
  CString lobbyText;        // folder of saved snapshots
  int64_t lobbyValue6 = 0;  // profile: fan group number
  int sendStreamType = 0;   // 0 automatic, 1 UDP, 2 TCP
  int recvStreamType = 0;
  int lobbyValue1 = 0;  // 1 bars private mikes
  int lobbyValue2 = 0;  // 16-bit value of the login answer (profile year)
  int lobbyValue3 = 0;  // byte of the login answer (profile month)
  int lobbyValue4 = 0;  // byte of the login answer (profile day)
  int lobbyValue5 = 0;
  int loggedIn = 1;  // 0 after a refused room login, a kick or a login elsewhere
};
