/*
 * Keeps one process-wide function pointer through which message box requests reach the handler
 * installed last.
 */
#include "client/HostMessageBox.h"

namespace {
constexpr int kCancel = 2;
HostMessageBoxHandler g_handler = nullptr;
}  // namespace

int LobbyMessageBox(const CString& text, HWND parent, int kind) {
  return g_handler != nullptr ? g_handler(text, parent, kind) : kCancel;
}

void SetHostMessageBoxHandler(HostMessageBoxHandler handler) { g_handler = handler; }
