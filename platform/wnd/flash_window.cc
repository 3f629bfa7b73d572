/*
 * Checks the handle, counts the flash for that window and passes it to the hook if one is
 * installed. The count goes up before the hook runs, and entries stay until the test reset clears
 * them, so a destroyed window keeps its count.
 */
#include "platform/wnd/flash_window.h"

#include <unordered_map>

#include "platform/wnd/input.h"
#include "platform/wnd/window.h"

namespace {

platform::wnd::FlashHook g_flash_hook = nullptr;

std::unordered_map<HWND, int>& Flashes() {
  static auto* flashes = new std::unordered_map<HWND, int>;
  return *flashes;
}

}  // namespace

BOOL FlashWindow(HWND hwnd, BOOL invert) {
  if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const BOOL was_active = GetActiveWindow() == hwnd ? TRUE : FALSE;
  ++Flashes()[hwnd];
  if (g_flash_hook) g_flash_hook(hwnd, invert);
  return was_active;
}

namespace platform::wnd {

void SetFlashHook(FlashHook hook) { g_flash_hook = hook; }

int FlashCountForTests(HWND hwnd) {
  auto it = Flashes().find(hwnd);
  return it == Flashes().end() ? 0 : it->second;
}

void ForgetFlashesForTests() { Flashes().clear(); }

}  // namespace platform::wnd
