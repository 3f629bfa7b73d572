// The room window's messages to itself about server notifications.
#pragma once

#include "platform/base/win_types.h"

// (kick kind, heap text made by NewHostText): the kicked user's notice. Posted by the kick
// notification so that the box never runs inside a server-message handler; the room frees the
// text (posted with FreeQueuedHostText: the queue frees one still waiting when the window goes).
constexpr UINT WM_ROOM_KICKED_BOX = 0x4D1;

// (generation, 0): apply the next slice of the room login answer's members. Posted by the room
// to itself between slices with PostWhenIdle, so that input, paint and timers get their turn
// during a big login.
constexpr UINT WM_ROOM_LOGIN_SLICE = 0x4D2;

// (0, 0): free the next part of the member lists a login replaced (m_leftovers). Posted by the
// room to itself with PostWhenIdle while any are left.
constexpr UINT WM_ROOM_RELEASE_SLICE = 0x4D3;

// (0, 0): hand the member changes that waited to the member panel at once (FlushMemberChanges).
// Posted by the room to itself with the first change of a batch.
constexpr UINT WM_ROOM_MEMBER_CHANGES = 0x4D4;
