// What the host messages addressed to the main window carry on the heap, and how to free it
// when a message never reaches the window that would take it (posting failed, the window was
// destroyed with the message queued, or the receiver the router passes it to is missing).
//
//   1125, 1138  wParam ServerEntry*, lParam RoomEntry*        (both freed)
//   1153, 1176, 1180, 1182, 1189, 1208   lParam host text      (FreeHostText)
//   1162        kinds 0 and 2: lParam host text
//   1204        lParam a heap dialog (deleted through its virtual destructor)
// Every other host message carries values, or pointers its sender keeps (1140, 1168).
// UI thread, or any thread for a message that never reached a queue.
#pragma once

#include "platform/base/win_types.h"

void FreeMainWindowMessage(UINT message, WPARAM wparam, LPARAM lparam);
// The two hand-over entries of 1125 / 1138 (either may be null).
void FreeEnterRoomEntries(WPARAM server_entry, LPARAM room_entry);
// The 1162 kinds whose value is a heap text.
bool RoomStatusKindCarriesText(WPARAM kind);

// 1162 kind 1: the reign holder's name and the reign start time (decimal seconds since 1970),
// sent synchronously; both texts belong to the sender.
struct RoomReignTexts {
  const WCHAR* holder;
  const WCHAR* start;
};
