/*
 * Carries plug-in messages to the main window, posted except for the one question that needs its
 * answer at once.
 */
#include "client/HostCallbacks.h"

#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/MainWindowHandle.h"
#include "platform/wnd/message_loop.h"

namespace {

void PostToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) {
  PostHostMessage(MainWindowHandle(), message, wparam, lparam);
}

}  // namespace

void LobbyHostCallback(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOST_ASK_ENTER) {
    const HWND main = MainWindowHandle();
    // Without a main window the answer behind lParam is not written and keeps the value the caller
    // gave it.
    if (main != nullptr) SendMessageW(main, message, wparam, lparam);
    return;
  }
  PostToMainWindow(message, wparam, lparam);
}

void RoomHostCallback(UINT message, WPARAM wparam, LPARAM lparam) {
  PostToMainWindow(message, wparam, lparam);
}
