// RoomUser: the client's record of one user, as the room keeps it for each member and hands
// copies of it to the member panel. OwnUser: the record of the own account, a RoomUser with the
// fields that only the own account has (login texts, profile, stream choices). The lobby owns
// the one OwnUser and shares it with the room by pointer; the room's member list holds plain
// RoomUser records, so a big room pays only for what every member has. Plain values: copies are
// deep, every field is copied (copying an OwnUser into a RoomUser keeps the member fields).
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

struct RoomUser {
  CString nick;          // nickname
  CString idText;        // the user id as decimal text; the key of every lookup
  CString remark;        // third text of the member panel
  int64_t balance2 = 0;  // second balance (score)
  int64_t coins = 0;     // coin balance
  int headIndex = 0;     // head picture number, at least 1 once filled
  int kind = 0;          // user kind (a byte from the server)
  int reserved1 = 0;
  int visible = 1;  // 1 visible (online), 0 hidden
  int seal = 0;
  int sealExpiry = 0;
  int level = 0;       // level index 0..23 of the level value
  int rank = 0;        // level index 0..23 of the room rank value
  int levelValue = 0;  // raw level value
  int badge1 = 0;
  int levelOdd = 0;
  int flagBit = 0;    // muted in the room
  int adminRole = 0;  // 0..5, derived from rank
  int entryFlag = 0;
  int micState = -1;  // -1 unknown, 0 none, 2..5 on a mike, 6 queued
  int titleMark = 0;  // 2 mayor, 4 madam
};

// A member costs three strings and twenty numbers; a field that only the own account needs
// belongs in OwnUser.
static_assert(sizeof(RoomUser) <= 3 * sizeof(CString) + 2 * sizeof(int64_t) + 16 * sizeof(int),
              "RoomUser is kept once per member: keep own-account fields in OwnUser");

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
