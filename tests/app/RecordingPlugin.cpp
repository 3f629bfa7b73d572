/*
 * Stands in for the lobby and room plug-ins and keeps one shared log of what the host does with
 * them. The factory enters each new plug-in in the log and its destructor takes it out again.
 * SendCommand either refuses a message, leaving its heap arguments to the host, or frees them and
 * records the call.
 */
#include "tests/app/RecordingPlugin.h"

#include "app/PluginRegistry.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"

namespace app_test {

namespace {

const char* Name(int type) { return type == 0 ? "lobby" : "room"; }

bool CarriesText(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_LOBBY_CHANGE_SCORE:
    case WM_ROOM_SET_STRING:
    case WM_ROOM_SHOW_ADMIN_PAGE:
    case WM_HOST_ROOM_REQUEST:
    case WM_LOBBY_LAUNCH_TEXT:
      return true;
    case WM_ROOM_STATUS_EVENT:
      return RoomStatusKindCarriesText(wparam);
    default:
      return false;
  }
}

IplugIns* MakePlugin(int type, CWnd*) {
  auto* plugin = new RecordingPlugin(type);
  Plugins().events.push_back(std::string("create ") + Name(type));
  (type == 0 ? Plugins().lobby : Plugins().room) = plugin;
  // Copied at creation, so changing the log's switch later affects only plug-ins made afterwards.
  plugin->refuse = type == 0 ? Plugins().refuse_lobby : Plugins().refuse_room;
  return plugin;
}

}  // namespace

RecordingPlugin::~RecordingPlugin() {
  Plugins().events.push_back(std::string("delete ") + Name(type_));
  // Cleared only if it still points here, since a newer plug-in may have taken the place.
  if (Plugins().lobby == this) Plugins().lobby = nullptr;
  if (Plugins().room == this) Plugins().room = nullptr;
}

void RecordingPlugin::Destroy() {
  Plugins().events.push_back(std::string("destroy ") + Name(type_));
}

LRESULT RecordingPlugin::SendCommand(UINT message, WPARAM wparam, LPARAM lparam) {
  PluginCall call{message, wparam, lparam, CString()};
  if (refuse) {
    calls.push_back(call);
    return 0;
  }
  if (CarriesText(message, wparam) && lparam != 0) {
    call.text = HostText(lparam);
    FreeHostText(lparam);
  }
  // The recorded wparam and lparam of this message are dead pointers from here on; use them for
  // comparison only.
  if (message == WM_HOST_ENTER_ROOM) FreeEnterRoomEntries(wparam, lparam);
  calls.push_back(call);
  if (on_command) on_command(call);
  return 1;
}

PluginLog& Plugins() {
  static PluginLog log;
  return log;
}

void RegisterRecordingPlugins(bool with_room) {
  ClearPluginFactoriesForTests();
  Plugins() = PluginLog();
  RegisterPluginFactory(kLobbyPluginType, MakePlugin);
  if (with_room) RegisterPluginFactory(kChatRoomPluginType, MakePlugin);
}

}  // namespace app_test
