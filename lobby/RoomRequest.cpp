/*
 * Reads a room request's text into a RoomRequest, and turns a grant into the room login record,
 * with its key material sized before the proof is made over it.
 */
#include "lobby/RoomRequest.h"

#include "lobby/LobbyProof.h"
#include "client/UserId.h"
#include "shell/TextUtil.h"

namespace {
int32_t IntParam(const CString& command, const char16_t* key) {
  return static_cast<int32_t>(ParseUserId(GetUrlParam(command, key)));
}
}  // namespace

bool ParseRoomRequest(const CString& command, RoomRequest* request) {
  // Filled apart from the output, so a refused request leaves the caller's record unchanged.
  RoomRequest parsed;
  parsed.roomIdText = GetUrlParam(command, u"roomid=");
  if (ParseUserId(parsed.roomIdText) == 0) return false;
  parsed.visibleEntry = IntParam(command, u"visable=") == 0 ? 1 : 0;
  parsed.roomType = IntParam(command, u"type=");
  // Needs visibleEntry from above: "roompwd=1&visable=1&" asks for no password.
  parsed.askPassword = IntParam(command, u"roompwd=") == 1 && parsed.visibleEntry == 1;
  *request = parsed;
  return true;
}

int RoomWindowKind(int32_t roomType) { return roomType == 10 ? 2 : 1; }

RoomEntry BuildRoomEntry(const RoomGrant& grant) {
  RoomEntry entry;
  if (grant.ownUser) {
    entry.userId = ParseUserId(grant.ownUser->idText);
    entry.levelIndex = grant.ownUser->level;
  }
  entry.roomId = ParseUserId(grant.roomIdText);
  entry.sessionId = grant.sessionId;
  // Zero-padded or cut to 16 bytes before RoomProof, so the proof covers exactly the bytes the
  // record carries.
  entry.sessionId.resize(16, 0);
  entry.roomKey = grant.roomKey;
  entry.roomKey.resize(16, 0);
  const Md5Digest proof =
      RoomProof(entry.roomKey, entry.sessionId, grant.pwdHex, grant.roomPassword, grant.roomIdText);
  entry.proof.assign(proof.begin(), proof.end());
  // Bit 0 is a visible entry, bit 1 a typed password: visible with a password gives 3.
  entry.presence = static_cast<uint8_t>((grant.visibleEntry == 1 ? 1 : 0) |
                                        (grant.roomPassword.IsEmpty() ? 0 : 2));
  return entry;
}
