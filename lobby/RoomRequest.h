// A room request of the lobby's pages or a launch link ("roomid=77&roompwd=1&visable=0&type=10&")
// and the room login record built from the site's enter-room answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/RoomEntry.h"
#include "client/RoomUser.h"
#include "platform/base/CString.h"

struct RoomRequest {
  CString roomIdText;        // as the request gave it
  bool askPassword = false;  // "roompwd=1" on a visible entry: the password dialog runs
  int32_t visibleEntry = 1;  // 1 unless "visable=" was non-zero
  int32_t roomType = 0;      // "type="; 10 is the ten-seat room
};

// Reads a request. A parameter counts only when an "&" follows it, so one at the very end
// reads as empty. False when the room id is 0 or missing (nothing is to be done).
bool ParseRoomRequest(const CString& command, RoomRequest* request);

// Host message 1187's kind for a room type: 2 for the ten-seat room, else 1.
int RoomWindowKind(int32_t roomType);

// The room login record for an accepted entry: ids (64-bit), the lobby session id, the room
// key, the proof over them, presence bits and the own level index.
struct RoomGrant {
  const RoomUser* ownUser = nullptr;
  std::vector<uint8_t> sessionId;
  std::vector<uint8_t> roomKey;
  std::string pwdHex;
  CString roomPassword;  // empty when none was typed
  CString roomIdText;
  int32_t visibleEntry = 1;
};
RoomEntry BuildRoomEntry(const RoomGrant& grant);
