// The chat room as a plug-in of the program: RegisterRoomPlugin adds its factory (type 1) to
// the plug-in registry. The program's entry function calls it before the main window exists.
#pragma once

void RegisterRoomPlugin();
