// FlashWindow: drawing the user's attention to a window.
//
// Every call on a live window is counted (tests read the count). When the desktop presenter
// shows our windows it installs a hook that asks the desktop to flash the real window; headless,
// the count is all that happens. UI thread only.
#pragma once

#include "platform/wnd/wnd_structs.h"

// Returns whether the window was the active window before the call; FALSE for a bad handle.
BOOL FlashWindow(HWND hwnd, BOOL invert);

namespace platform::wnd {

using FlashHook = void (*)(HWND hwnd, BOOL invert);
void SetFlashHook(FlashHook hook);  // null removes it

int FlashCountForTests(HWND hwnd);
void ForgetFlashesForTests();

}  // namespace platform::wnd
