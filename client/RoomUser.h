// RoomUser: the client's record of one user. The lobby owns the record of the own account and
// shares it with the room by pointer; the room keeps one record per member and hands copies to
// the member panel. A plain value: copies are deep, every field is copied.
//
// Fields marked "own" are set by the lobby for the own account only; other records keep their
// initial values there.
#pragma once

#include <cstdint>

#include "platform/base/CString.h"

struct RoomUser {
  CString account;         // own: the account name typed at login
  CString nick;            // nickname
  CString accountText;     // own: the second login text (the password)
  CString idText;          // the user id as decimal text; the key of every lookup
  CString remark;          // third text of the member panel
  CString userDataUrl;     // own: base address of the user information page
  int sendStreamType = 0;  // own: 0 automatic, 1 UDP, 2 TCP
  int recvStreamType = 0;  // own
  int lobbyValue1 = 0;     // own
  int headIndex = 0;       // head picture number, at least 1 once filled
  int kind = 0;            // user kind (a byte from the server)
  int lobbyValue2 = 0;     // own: 16-bit value of the login answer
  int lobbyValue3 = 0;     // own: byte of the login answer
  int lobbyValue4 = 0;     // own: byte of the login answer
  int lobbyValue5 = 0;     // own
  int reserved1 = 0;
  int visible = 1;          // 1 visible (online), 0 hidden
  CString profileText1;     // own
  CString profileText2;     // own
  int64_t balance2 = 0;     // second balance (score)
  int64_t coins = 0;        // coin balance
  int64_t lobbyValue6 = 0;  // own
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
  int loggedIn = 1;   // own: 0 after a refused room login, a kick or a login elsewhere
  CString lobbyText;  // own
};
