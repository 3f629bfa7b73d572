// The host functions through which the client's subsystems reach the main window, and the
// creation and destruction of the main window. UI thread only.
//
// GetLobbyUserIdx (the logged-in user's number, 0 without a main window) is declared in
// shell/LobbyServices.h; the main window keeps it up to date.
#pragma once

#include "platform/base/CString.h"
#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

// Creates the main window, or runs the install-report dialog instead and returns null. A start
// without arguments, or whose first argument is a launch address of this program (it begins
// with the brand name of "IDS_VERSION_BROAD_NAME" and ":", letter case ignored), gets the main
// window; any other argument list is install-report mode. Null also when the window cannot be
// created.
HWND CreateMainWindow(HWND parent);
// Destroys the main window and the plug-in registry; a second call does nothing.
void DestroyMainWindow();
// LobbyMessageBox (client/HostMessageBox.h) shows the skinned message box while the main window
// exists, after hiding the status popup.
// Writes 1, 4, 0, 11 into the caller's four bytes and returns them.
char* GetClientVersion(char version[4]);
// True when `argument` starts a launch address of this program.
bool IsProtocolStart(const CString& argument);
