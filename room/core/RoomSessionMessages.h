// The room window's messages to itself about its session.
#pragma once

#include "platform/base/win_types.h"

// (0, 0): the server closed the room; shows the notice, then closes the room host window.
// Posted by the member notice so that the box never runs inside a server-message handler.
constexpr UINT WM_ROOM_CLOSED_BY_SERVER = 0x4D0;
