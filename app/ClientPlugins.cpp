#include "app/ClientPlugins.h"

#include "lobby/CLobby.h"
#include "options/CMediaDlg.h"
#include "options/COptionDlg.h"
#include "room/core/CChatRoom.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "app/PluginRegistry.h"
#include "platform/wnd/posted_records.h"

namespace {

// Host messages whose heap arguments mean the same for every window they are queued for (the
// room host window passes 1162's texts on to its plug-in as 0).
constexpr UINT kHeapCarryingHostMessages[] = {
    WM_HOST_ENTER_ROOM,    WM_HOST_ENTER_ROOM_RELAY, WM_HOST_MESSAGE_TEXT,    WM_ROOM_STATUS_EVENT,
    WM_LOBBY_CHANGE_SCORE, WM_ROOM_SET_STRING,       WM_ROOM_SHOW_ADMIN_PAGE, WM_HOST_ROOM_REQUEST,
    WM_LOBBY_LAUNCH_TEXT,  WM_HOST_RUN_DIALOG,       WM_HOST_MARQUEE,
};

void FreeQueuedHostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // 1138 also reaches the room window as (0, main window handle): nothing to free then.
  if (message == WM_HOST_ENTER_ROOM_RELAY && wparam == 0) return;
  if (message == WM_LOBBY_LAUNCH_TEXT) {
    FreeMainWindowMessage(WM_HOST_MESSAGE_TEXT, wparam, lparam);
    return;
  }
  FreeMainWindowMessage(message, wparam, lparam);
}

}  // namespace

void RegisterClientPlugins() { RegisterPluginFactory(kLobbyPluginType, CreateLobbyPlugin); }

void RegisterRoomPlugin() { RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin); }

void RegisterClientDialogs() {
  RegisterOptionsDialog();
  RegisterRoomMediaDialog();
}

void RegisterHostRecordFreers() {
  for (UINT message : kHeapCarryingHostMessages)
    platform::wnd::RegisterPostedRecordFreer(message, message, FreeQueuedHostMessage);
}
