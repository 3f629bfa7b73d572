// The lobby window's start: single instance and the hand-over of a launch URL to the copy that
// already runs, the lobby-ready message that shows the login dialog, and the launch and room
// request texts.
#include <cstdio>
#include <cstdlib>

#include "app/CLobbyWnd.h"
#include "app/COptionDlg.h"
#include "app/HostText.h"
#include "kycom/kycom.h"
#include "platform/base/command_line.h"
#include "platform/base/kernel_object.h"
#include "platform/base/named_mutex.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/window.h"
#include "shell/CTextConfig.h"
#include "ui/CHtmlCtrl.h"

namespace {

constexpr UINT kInstanceMutexName = 10003;

// Opens the named mutex; `is_new` tells whether no other handle to the name existed. A mutex
// that cannot be had counts as an existing one.
HANDLE OpenNamedMutex(const CString& name, bool* is_new) {
  HANDLE handle = CreateMutexW(nullptr, FALSE, name.GetString());
  *is_new = handle != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  return handle;
}

// Start-up diagnostics on stderr when PLINOVO_TRACE is set (never the texts themselves).
void StartupTrace(const char* what, int value) {
  static const bool enabled = std::getenv("PLINOVO_TRACE") != nullptr;
  if (enabled) std::fprintf(stderr, "lobby: %s %d\n", what, value);
}

// Posts a room request text to `window` as an HTML command of kind 0.
void PostRoomRequest(CWnd* window, const CString& text) {
  const LPARAM command = NewHtmlMessageText(text);
  if (!window->PostMessage(WM_HTML_COMMAND, 0, command)) FreeHtmlMessageText(command);
}

}  // namespace

CString CLobbyWnd::ExtractLaunchUrl(const CString& command_line, bool* found) {
  const int at = command_line.Find(u"//");
  if (found != nullptr) *found = at >= 0;
  if (at < 0) return CString();
  // The URL runs to the end of the line less its last two characters (the slash and the
  // closing quote of the argument).
  const int length = command_line.GetLength() - at - 4;
  return length > 0 ? command_line.Mid(at + 2, length) : CString();
}

bool CLobbyWnd::RunSingleInstance() {
  kycom_bind(false, GetConfigText(u"IDS_VERSION_BROAD_NAME").GetString());

  bool is_new = false;
  m_hInstanceMutex = OpenNamedMutex(LoadResString(kInstanceMutexName), &is_new);

  bool found = false;
  m_launchUrl = ExtractLaunchUrl(CString(GetCommandLineW()), &found);
  if (!found || is_new) return true;

  // Another copy runs: hand the launch URL to its main window and end this copy.
  const HWND running = FindWindowW(nullptr, GetConfigText(u"IDS_VERSION_CAPTION_NAME").GetString());
  if (running == nullptr) return false;
  COPYDATASTRUCT data{};
  data.dwData = 0;
  data.cbData = static_cast<DWORD>((m_launchUrl.GetLength() + 1) * sizeof(WCHAR));
  data.lpData = const_cast<WCHAR*>(m_launchUrl.GetString());
  SendMessageW(running, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
               reinterpret_cast<LPARAM>(&data));
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE, 0, 0);
  return false;
}

LRESULT CLobbyWnd::OnLobbyReady(WPARAM, LPARAM lparam) {
  if (lparam == 1 && m_pOptionDlg && m_pOptionDlg->m_hWnd != nullptr)
    m_pOptionDlg->ShowWindow(SW_HIDE);
  LoadSaveConfig(1);
  ShowLoginDialog(lparam);
  StartupTrace("ready", static_cast<int>(lparam));

  bool is_new = false;
  if (m_hLoginMutex == nullptr) {
    m_hLoginMutex = OpenNamedMutex(GetConfigText(u"IDS_VERSION_LOGIN_GUID"), &is_new);
  } else {
    // Already ours: the automatic login has had its one chance in this process.
    is_new = false;
  }
  if (is_new && lparam == 0 && m_settings.autoLogin == 1) StartAutoLogin();
  return 0;
}

LRESULT CLobbyWnd::OnLaunchText(WPARAM, LPARAM lparam) {
  if (lparam == 0) return 0;
  const CString text(HostText(lparam));
  FreeHostText(lparam);
  StartupTrace("launch text handed over, characters:", text.GetLength());
  if (!text.IsEmpty()) PostRoomRequest(this, text);
  return 0;
}

LRESULT CLobbyWnd::OnRoomRequest(WPARAM, LPARAM lparam) {
  if (lparam == 0) return 0;
  const CString text(HostText(lparam));
  FreeHostText(lparam);
  PostRoomRequest(this, text);
  return 0;
}

void CLobbyWnd::ShowLoginDialog(LPARAM) {}

void CLobbyWnd::StartAutoLogin() {}

void CLobbyWnd::DeleteLoginDialog() {}
