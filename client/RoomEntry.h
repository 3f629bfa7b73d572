// RoomEntry: the record a room window logs in to its room server with. The lobby fills the
// ids, keys and proof when the site grants the entry; the room fills its media fields before
// it sends the login. A heap copy travels in the room hand-over message and is owned by
// whoever the message reaches last.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"

struct RoomEntry {
  int64_t userId = 0;
  int64_t roomId = 0;
  std::vector<uint8_t> sessionId;  // 16 bytes of the lobby login
  std::vector<uint8_t> roomKey;    // 16 bytes of the site's room key
  std::vector<uint8_t> proof;      // 16-byte MD5 of the room proof block
  uint8_t presence = 0;            // bit 0 visible entry, bit 1 a room password was typed
  uint8_t hasVideo = 0;
  uint8_t hasAudio = 0;
  int32_t levelIndex = 0;
  uint8_t streamType = 0;
  uint16_t sequence = 0;
  CString address;
  std::vector<uint8_t> extra;
};
