/*
 * Creates and tears down the one main window and serves message boxes on its behalf.
 * CreateMainWindow first chooses between the report dialog and the lobby dialog from the command
 * line; DestroyMainWindow clears the record and the shared handle, and drops the plug-in registry
 * last. The message box handler looks up the recorded dialog at each call, so it answers with a
 * cancel once that is gone.
 */
#include "app/HostFunctions.h"

#include "app/CLobbyDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/CproxyDlg.h"
#include "client/HostMessageBox.h"
#include "client/HostMessages.h"
#include "app/MainWindowRecord.h"
#include "client/MainWindowHandle.h"
#include "app/PluginRegistry.h"
#include "platform/base/command_line.h"
#include "shell/CTextConfig.h"

namespace {

constexpr char kClientVersion[4] = {1, 4, 0, 11};
constexpr int kBoxWidth = 280;
constexpr int kBoxHeight = 165;

int ShowMainWindowMessageBox(const CString& text, HWND parent, int kind) {
  CLobbyDlg* main = TheMainWindowRecord().main_window;
  if (main == nullptr) return CMsgBoxDlg::kCancel;
  CServerDlg& popup = main->status_popup();
  if (popup.m_hWnd != nullptr) popup.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
  CMsgBoxDlg box(text, kind, TRUE, parent != nullptr ? CWnd::FromHandle(parent) : nullptr,
                 kBoxWidth, kBoxHeight);
  return static_cast<int>(box.DoModal());
}

}  // namespace

bool IsProtocolStart(const CString& argument) {
  CString prefix = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  // Without this check an empty brand would leave ":" as the prefix. With the brand "Abc", "abc:1"
  // matches and "Abc" alone does not.
  if (prefix.IsEmpty()) return false;
  prefix += u':';
  return argument.GetLength() >= prefix.GetLength() &&
         argument.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

HWND CreateMainWindow(HWND parent) {
  const std::vector<CString>& args = CommandLineArgs();
  if (args.size() > 1 && !IsProtocolStart(args[1])) {
    CproxyDlg report;
    report.DoModal();
    return nullptr;
  }
  MainWindowRecord& record = TheMainWindowRecord();
  CWnd* parent_wnd = parent != nullptr ? CWnd::FromHandle(parent) : nullptr;
  auto* dialog = new CLobbyDlg;
  // Recorded before Create, so code that runs during the window's creation can already find the
  // dialog; a failed Create takes it back.
  record.main_window = dialog;
  SetHostMessageBoxHandler(ShowMainWindowMessageBox);
  if (!dialog->Create(CLobbyDlg::kTemplateId, parent_wnd)) {
    delete dialog;
    record.main_window = nullptr;
    SetMainWindowHandle(nullptr);
    return nullptr;
  }
  return dialog->m_hWnd;
}

void DestroyMainWindow() {
  MainWindowRecord& record = TheMainWindowRecord();
  if (record.main_window != nullptr) {
    CLobbyDlg* dialog = record.main_window;
    if (dialog->m_hWnd != nullptr) dialog->DestroyWindow();
    delete dialog;
    record.main_window = nullptr;
    SetMainWindowHandle(nullptr);
  }
  // Stands outside the block above because the registry is made on demand and may exist without a
  // main window.
  if (record.registry != nullptr) DestroyPluginRegistry();
}

char* GetClientVersion(char version[4]) {
  for (int i = 0; i < 4; ++i) version[i] = kClientVersion[i];
  return version;
}
