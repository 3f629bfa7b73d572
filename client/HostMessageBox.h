// LobbyMessageBox: the program's skinned message box as the lobby and the room ask for it. The
// main window installs the box while it exists; without one the answer is 2 (cancel) at once.
// UI thread only.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"

// Modal; `kind` picks the buttons (1 OK, 2 OK and cancel). 1 for OK, 2 for cancel.
int LobbyMessageBox(const CString& text, HWND parent, int kind);

using HostMessageBoxHandler = int (*)(const CString& text, HWND parent, int kind);
// Null removes the box: every later call answers 2.
void SetHostMessageBoxHandler(HostMessageBoxHandler handler);
