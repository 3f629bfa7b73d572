/*
 * Works out from a message's number and arguments which heap objects it owns, and frees them.
 * PostHostMessage sends that rule along as FreeQueuedHostMessage, which settles two forms itself
 * and leaves the others to FreeMainWindowMessage.
 */
#include "client/HostPayloads.h"

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/RoomEntry.h"
#include "client/ServerEntry.h"
#include "platform/wnd/CDialog.h"
#include "platform/wnd/posted_records.h"

void FreeEnterRoomEntries(WPARAM server_entry, LPARAM room_entry) {
  delete reinterpret_cast<ServerEntry*>(server_entry);
  delete reinterpret_cast<RoomEntry*>(room_entry);
}

bool RoomStatusKindCarriesText(WPARAM kind) { return kind == 0 || kind == 2; }

void FreeMainWindowMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_HOST_ENTER_ROOM:
    case WM_HOST_ENTER_ROOM_RELAY:
      FreeEnterRoomEntries(wparam, lparam);
      break;
    case WM_HOST_MESSAGE_TEXT:
    case WM_LOBBY_CHANGE_SCORE:
    case WM_ROOM_SET_STRING:
    case WM_ROOM_SHOW_ADMIN_PAGE:
    case WM_HOST_ROOM_REQUEST:
    case WM_HOST_MARQUEE:
      FreeHostText(lparam);
      break;
    case WM_ROOM_STATUS_EVENT:
      if (RoomStatusKindCarriesText(wparam)) FreeHostText(lparam);
      break;
    case WM_HOST_RUN_DIALOG:
      delete reinterpret_cast<CDialog*>(lparam);
      break;
    // A new message with heap arguments needs its own case above, or they leak when it is not
    // delivered.
    default:
      break;
  }
}

// The relay check has to come first: the general rules would delete the window handle in lParam as
// a RoomEntry.
void FreeQueuedHostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // 1138 also reaches the room window as (0, main window handle): nothing to free then.
  if (message == WM_HOST_ENTER_ROOM_RELAY && wparam == 0) return;
  if (message == WM_LOBBY_LAUNCH_TEXT) {
    FreeHostText(lparam);
    return;
  }
  FreeMainWindowMessage(message, wparam, lparam);
}

bool PostHostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd == nullptr) {
    // Freed here too, so the caller gives up the records whatever the result.
    FreeQueuedHostMessage(message, wparam, lparam);
    return false;
  }
  return platform::wnd::PostRecordMessage(hwnd, message, wparam, lparam, &FreeQueuedHostMessage);
}
