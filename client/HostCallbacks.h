// The host callbacks the plug-ins receive. Both reach the main window through its handle in
// MainWindowRecord and do nothing while there is none (the message's heap arguments are then
// freed here, as they are when posting fails).
//
// LobbyHostCallback sends WM_HOST_ASK_ENTER (the answer comes back through lParam) and posts
// everything else; RoomHostCallback posts everything. Posting is safe from any thread; the
// synchronous WM_HOST_ASK_ENTER only works on the UI thread.
#pragma once

#include "platform/base/win_types.h"

void LobbyHostCallback(UINT message, WPARAM wparam, LPARAM lparam);
void RoomHostCallback(UINT message, WPARAM wparam, LPARAM lparam);
