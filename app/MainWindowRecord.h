// MainWindowRecord: the host's process-wide values: the one main window, its handle as an
// atomic value (the host callbacks read it, and workers of the lobby may call them), and the
// plug-in registry. All empty at start.
//
// The bitmap pool named with these values lives in its own singleton
// (Singleton<BitmapPool>::Instance(), under its own lock); the main window deletes it when it
// is destroyed. UI thread writes everything; main_hwnd may be read from any thread.
#pragma once

#include <atomic>

#include "platform/base/win_handles.h"

class CLobbyDlg;
class PluginRegistry;

struct MainWindowRecord {
  CLobbyDlg* main_window = nullptr;
  std::atomic<HWND> main_hwnd{nullptr};
  PluginRegistry* registry = nullptr;
};

MainWindowRecord& TheMainWindowRecord();
// The main window's handle, or null; any thread.
HWND MainWindowHandle();
