// The handle of the program's main window, which the lobby, the room's host callbacks and the
// program's dialogs post to. Null while there is no main window. The main window stores it;
// any thread may read it and sees a whole value.
#pragma once

#include "platform/base/win_handles.h"

HWND MainWindowHandle();
void SetMainWindowHandle(HWND main);
