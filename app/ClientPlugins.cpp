/*
 * Fills the plug-in factory table; a type has to be registered before it is first loaded, because
 * the registry remembers a missing factory.
 */
#include "app/ClientPlugins.h"

#include "app/PluginRegistry.h"
#include "lobby/CLobby.h"
#include "options/CMediaDlg.h"
#include "options/COptionDlg.h"
#include "room/core/CChatRoom.h"

void RegisterClientPlugins() { RegisterPluginFactory(kLobbyPluginType, CreateLobbyPlugin); }

void RegisterRoomPlugin() { RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin); }

void RegisterClientDialogs() {
  RegisterOptionsDialog();
  RegisterRoomMediaDialog();
}
