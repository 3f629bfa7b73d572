// The plug-ins compiled into the program, registered by the entry function before the main
// window exists: the lobby (type 0) and the chat room (type 1).
#pragma once

void RegisterClientPlugins();
// The chat room's factory (type 1).
void RegisterRoomPlugin();
// The dialogs the lobby and the rooms open without knowing them: the options dialog and the
// room's media dialog ("高级设置").
void RegisterClientDialogs();
