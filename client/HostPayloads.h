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
//
// Every window a host message is posted to (the main window, the room host window, the lobby
// and room plug-ins it is relayed to) reads it by these rules, so every post of one that
// carries records, relays included, goes through PostHostMessage: the records travel with
// their freer, and the queue frees them when the message never reaches its window
// (platform/wnd/posted_records.h).
#pragma once

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

void FreeMainWindowMessage(UINT message, WPARAM wparam, LPARAM lparam);
// The queue's freer of a posted host message: FreeMainWindowMessage's rules, and 1138's
// (0, main window) form to the room and 1178's launch text to the lobby, which carry nothing
// and a host text.
void FreeQueuedHostMessage(UINT message, WPARAM wparam, LPARAM lparam);
// Posts a host message with FreeQueuedHostMessage as its freer. False when refused (the window
// is gone or null, the queue is full): what it carried is freed then.
bool PostHostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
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
