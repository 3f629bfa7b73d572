/*
 * Enters the chat room's factory in the registry under its type number.
 */
#include "room/RoomPlugin.h"

#include "app/PluginRegistry.h"
#include "room/core/CChatRoom.h"

void RegisterRoomPlugin() { RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin); }
