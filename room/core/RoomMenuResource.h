// The room's menu resource 22003: its sub-menus are the mike, user, chat settings, view,
// owner, mike window, horn, quick reply, user group and task menus, in that order.
#pragma once

#include "platform/base/win_types.h"

constexpr UINT kRoomMenuId = 22003;

// Registers menu 22003 for LoadMenuW (once; later calls do nothing). UI thread only.
void RegisterRoomMenuResource();
