// MainWindowRecord: the host's process-wide values: the one main window and the plug-in
// registry. All empty at start. The main window's handle, which workers may read, is kept apart
// (client/MainWindowHandle.h).
//
// The bitmap pool named with these values lives in its own singleton
// (Singleton<BitmapPool>::Instance(), under its own lock); the main window deletes it when it
// is destroyed. UI thread only.
#pragma once

class CLobbyDlg;
class PluginRegistry;

struct MainWindowRecord {
  CLobbyDlg* main_window = nullptr;
  PluginRegistry* registry = nullptr;
};

MainWindowRecord& TheMainWindowRecord();
