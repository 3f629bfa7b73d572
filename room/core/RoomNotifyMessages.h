// The room window's messages to itself about server notifications.
#pragma once

#include "platform/base/win_types.h"

// (kick kind, heap text made by NewHostText): the kicked user's notice. Posted by the kick
// notification so that the box never runs inside a server-message handler; the room frees the
// text (the queue frees one still waiting when the window goes: RegisterRoomMessageFreers).
constexpr UINT WM_ROOM_KICKED_BOX = 0x4D1;
