// A window of one part shown for another part's window: the lobby's options dialog, asked for
// from a room, is owned by the room while it shows for it. A window manager keeps a dialog with
// its owner (it brings a minimised owner back with the dialog), so a dialog owned by the lobby
// would bring the lobby over the room that asked for it.
//
// ShowFor makes `window` owned by the top-level window the asker belongs to, or by `home` (its
// own owner) when there is no other; the window is meant to be hidden then (a window manager
// reads the owner when a window shows). An owner takes the windows it owns along when it is
// destroyed: ReturnLentWindows gives every window lent to `borrower` back to its home, and a
// window that may borrow others calls it before it goes.
//
// Threads: UI thread.
#pragma once

#include "platform/base/win_handles.h"

void ShowFor(HWND window, HWND home, HWND asker);
void ReturnLentWindows(HWND borrower);
