// What the chat renderer works out once per chat line and hands to the renderer of each kind:
// the sender and the addressed user (looked up by their whole 64-bit ids) and the line's time
// text. The user pointers are valid only for the one synchronous call they are passed to.
#pragma once

#include "client/RoomUser.h"
#include "platform/base/CString.h"

struct ChatLineContext {
  RoomUser* sender = nullptr;  // null when not in the room (or hidden and not the own user)
  RoomUser* target = nullptr;  // null when not in the room
  bool ownIsSender = false;
  bool ownIsTarget = false;
  CString timeText;  // "(%H:%M:%S)" of the line's send time, local time
};
