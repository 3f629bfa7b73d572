// The plug-ins compiled into the program, registered by the entry function before the main
// window exists: the lobby (type 0). The chat room (type 1) lives in its own library and the
// entry function registers it as well (RegisterRoomPlugin, room/RoomPlugin.h).
#pragma once

void RegisterClientPlugins();
// Frees the heap records of host messages still queued for a window that was destroyed.
void RegisterHostRecordFreers();
