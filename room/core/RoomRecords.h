// Plain records the room window keeps: its view options ("room.dat"), the room it shows and
// the room it entered, and the server's text record. Values, copied whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi.h"

// The room's view options, saved per user in "room.dat" section Room: the record that is
// loaded and saved (the live switches are RoomViewState). The constructor gives the defaults;
// the face is the system's menu font face (empty when the system gives none).
struct RoomSettings {
  RoomSettings();
  int bChatScroll = 0;   // non-zero: the upper chat views hold their place
  int bChatPublic = 0;   // public chat lines are not shown
  int bChatPrivate = 0;  // private chat lines are not shown
  int bChatComeIn = 0;   // enter and leave lines are not shown
  int bChatTool = 0;     // prop lines are not shown
  int bChatMagic = 0;    // gift animations are played
  int bChatBroad = 1;    // the broadcast view follows new horn lines
  int bLuckGiftTip = 0;  // luck-prop win tips are not shown
  COLORREF rgb = 0;
  int lfHeight = 14;
  int lfWeight = 400;
  int lfItalic = 0;
  int lfUnderline = 0;
  CString lfFaceName;
};

// The chat font a record describes (DEFAULT_CHARSET, the face cut to LF_FACESIZE - 1).
LOGFONTW ChatFontOf(const RoomSettings& settings);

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

// The room's live view switches, taken from the view options after login (their own
// starting values differ: gift animations start shown). Luck tips and the world-prop sound are
// kept by the room window itself (m_hideLuckTips, m_worldPropSoundOff).
struct RoomViewState {
  int scroll = 0;  // chat scroll: non-zero holds the upper chat views
  int chatPublic = 0;
  int chatPrivate = 0;
  int comeIn = 0;
  int tool = 0;
  int magic = 1;
  int hornScroll = 1;  // the broadcast view follows new horn lines
  int broad = 1;       // temporary bulletins are shown (not saved)
};
