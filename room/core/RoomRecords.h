// Plain records the room window keeps: its view options ("room.dat"), the room it shows and
// the room it entered, and the server's text record. Values, copied whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

// The room's view options, saved per user in "room.dat" section Room.
struct RoomSettings {
  int bChatScroll = 1;
  int bChatPublic = 1;
  int bChatPrivate = 1;
  int bChatComeIn = 1;
  int bChatTool = 1;
  int bChatMagic = 1;
  int bChatBroad = 1;
  int bLuckGiftTip = 1;
  COLORREF rgb = 0;
  int lfHeight = 14;
  int lfWeight = 400;
  int lfItalic = 0;
  int lfUnderline = 0;
  CString lfFaceName;
};

// One bulletin of a room record (kinds 0, 1, 3 and on; 1000 and on are filtered words).
struct RoomBulletin {
  int32_t kind = 0;
  int64_t senderId = 0;
  int32_t skip = 0;
  CString text;
};

// A room as the room login answer and the posts describe it.
struct RoomInfoRecord {
  int64_t number = 0;
  CString name;
  uint32_t flags = 0;
  CString welcome;
  std::vector<RoomBulletin> bulletins;
};

// The server's text record of the room login answer: a number and five texts.
struct ServerTextRecord {
  int32_t value = 0;
  CString texts[5];
};

// The view flags copied from the view options at login; magic and broadcast start shown.
struct RoomViewState {
  int scroll = 0;
  int chatPublic = 0;
  int chatPrivate = 0;
  int comeIn = 0;
  int tool = 0;
  int magic = 1;
  int broad = 1;
  int luckTip = 0;
};
