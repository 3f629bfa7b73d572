// The lobby window's start: single instance and the hand-over of a launch URL to the copy that
// already runs, the lobby-ready message that shows the login dialog, and the launch and room
// request texts.
#include <cstdio>
#include <cstdlib>

#include "client/HostText.h"
#include "client/OptionsDialog.h"
#include "kycom/kycom.h"
#include "lobby/CBankDlg.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "platform/base/command_line.h"
#include "platform/base/kernel_object.h"
#include "platform/base/named_mutex.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/window.h"
#include "shell/CTextConfig.h"
#include "ui/CHtmlCtrl.h"
#include "ui/CKtvBaseDlg.h"

namespace {

constexpr UINT kInstanceMutexName = 10003;
constexpr UINT kBankCaptionId = 10580;  // "银行"

// The named mutexes are kept open for the life of the process (a process-wide handle, opened
// once). `is_new` tells whether this opening made it: no other process held the name and this
// process had not opened it before. A mutex that cannot be had counts as an existing one.
HANDLE g_instance_mutex = nullptr;
HANDLE g_login_mutex = nullptr;

HANDLE KeepProcessMutex(HANDLE* kept, const CString& name, bool* is_new) {
  *is_new = false;
  if (*kept != nullptr) return *kept;
  *kept = CreateMutexW(nullptr, FALSE, name.GetString());
  *is_new = *kept != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  return *kept;
}

// Start-up diagnostics on stderr when PLINOVO_TRACE is set (never the texts themselves).
void StartupTrace(const char* what, int value) {
  static const bool enabled = std::getenv("PLINOVO_TRACE") != nullptr;
  if (enabled) std::fprintf(stderr, "lobby: %s %d\n", what, value);
}

// Posts a room request text to `window` as an HTML command of kind 0.
void PostRoomRequest(CWnd* window, const CString& text) {
  platform::wnd::PostRecordMessage(window->m_hWnd, WM_HTML_COMMAND, 0, NewHtmlMessageText(text),
                                   &FreeQueuedHtmlMessageText);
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
  bool is_new = false;
  m_hInstanceMutex =
      KeepProcessMutex(&g_instance_mutex, LoadResString(kInstanceMutexName), &is_new);

  bool found = false;
  m_launchUrl = ExtractLaunchUrl(CString(GetCommandLineW()), &found);
  if (!found || is_new) {
    // Nothing on the screen needs the scheme: on a first run its registration writes and
    // flushes several files, which waits until the first window is painted.
    if (!platform::wnd::PostWhenIdle(m_hWnd, WM_LOBBY_BIND_SCHEME, 0, 0)) OnBindScheme(0, 0);
    return true;
  }

  // Another copy runs: hand the launch URL to its main window and end this copy (registered
  // from here first, so a copy started from another place still takes the scheme).
  OnBindScheme(0, 0);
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

void CLobbyWnd::ResetAutoLoginChanceForTests() {
  if (g_login_mutex != nullptr) CloseHandle(g_login_mutex);
  g_login_mutex = nullptr;
}

LRESULT CLobbyWnd::OnBindScheme(WPARAM, LPARAM) {
  kycom_bind(false, GetConfigText(u"IDS_VERSION_BROAD_NAME").GetString());
  return 0;
}

LRESULT CLobbyWnd::OnLobbyReady(WPARAM, LPARAM lparam) {
  ShowLoginDialog(lparam);
  StartupTrace("ready", static_cast<int>(lparam));

  // The login mutex stays open, so the automatic login has one chance per process, and none in
  // a second process while the first runs.
  bool is_new = false;
  m_hLoginMutex =
      KeepProcessMutex(&g_login_mutex, GetConfigText(u"IDS_VERSION_LOGIN_GUID"), &is_new);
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

void CLobbyWnd::CreateDialogs() {
  // Only the objects: start-up shows none of these dialogs, and making their windows (pages,
  // web views, the mixer's watch) would delay the first painted window and hold memory that a
  // session which never opens them does not need. The bank and privilege pages are made
  // whole when first opened: their buttons' pictures would be decoded before the first paint.
  m_pOptionDlg = CreateOptionsDialog();
  if (m_pOptionDlg) {
    m_pOptionDlg->SetSettings(&m_settings);
    m_pOptionDlg->SetHeadImages(&m_headImages);
  }
  m_pSysMsgDlg = new CSysMsgDlg(nullptr);
}

IOptionsDialog* CLobbyWnd::OptionsDialogWindow() {
  if (!m_pOptionDlg) return nullptr;
  if (m_pOptionDlg->Window().m_hWnd == nullptr && !m_pOptionDlg->CreateHidden(this)) return nullptr;
  return m_pOptionDlg.get();
}

CBankDlg* CLobbyWnd::BankDialogWindow(int index) {
  if (index < 0 || index > 1) return nullptr;
  CBankDlg*& dialog = m_pBankDlg[index];
  if (dialog == nullptr)
    dialog = index == 0 ? new CBankDlg(this, 350, 186, LoadResString(kBankCaptionId))
                        : new CBankDlg(this, 465, 520, kRightsButtonCaption);
  if (dialog->m_hWnd == nullptr && !dialog->Create(CKtvBaseDlg::kTemplateId, this)) return nullptr;
  return dialog;
}

CSysMsgDlg* CLobbyWnd::SysMsgDialogWindow() {
  if (m_pSysMsgDlg == nullptr) return nullptr;
  if (m_pSysMsgDlg->m_hWnd == nullptr) {
    if (!m_pSysMsgDlg->Create(CKtvBaseDlg::kTemplateId, nullptr)) return nullptr;
    PlaceSysMsgDialog();
  }
  return m_pSysMsgDlg;
}

void CLobbyWnd::DeleteDialogs() {
  auto destroy = [](CWnd* dialog) {
    if (dialog != nullptr && dialog->m_hWnd != nullptr) dialog->DestroyWindow();
    delete dialog;
  };
  destroy(m_pLoginDlg);
  m_pLoginDlg = nullptr;
  destroy(m_pSysMsgDlg);
  m_pSysMsgDlg = nullptr;
  m_sysMsgPlaced = false;
  for (CBankDlg*& bank : m_pBankDlg) {
    destroy(bank);
    bank = nullptr;
  }
  m_pOptionDlg.reset();
}

void CLobbyWnd::HideSessionWindows() {
  if (m_pOptionDlg && m_pOptionDlg->Window().m_hWnd != nullptr)
    m_pOptionDlg->Window().ShowWindow(SW_HIDE);
  for (CBankDlg* bank : m_pBankDlg)
    if (bank != nullptr && bank->m_hWnd != nullptr) bank->ShowWindow(SW_HIDE);
  // The popup has no owner: nothing else takes it off the screen with the lobby.
  if (m_pSysMsgDlg != nullptr && m_pSysMsgDlg->m_hWnd != nullptr) m_pSysMsgDlg->ShowWindow(SW_HIDE);
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.Pop();
  m_sessionOnScreen = false;
  EndSessionWork();
}

void CLobbyWnd::ShowLoginDialog(LPARAM lparam) {
  if (lparam == 1) HideSessionWindows();
  if (m_link.login_under_way()) {
    // The dialog comes back over a login that had no answer (the main window gave up waiting
    // for it): that attempt is over, and its connection goes before the next one starts.
    m_link.EndUserLogin();
    if (m_pLoginSession && m_sessionId.empty()) m_pLoginSession->Close();
  }
  if (m_pLoginDlg == nullptr) m_pLoginDlg = new CLoginDlg(this);
  if (m_pLoginDlg->m_hWnd == nullptr) m_pLoginDlg->Create(CKtvBaseDlg::kTemplateId, this);
  m_pLoginDlg->SetHintText(LoadResString(kLoginHintText));
  m_pLoginDlg->EnableInput(TRUE);
  LoadSaveConfig(1);
  m_pLoginDlg->SetLoginInfo(m_settings.GetUrl(u"reg"), m_settings.GetUrl(u"pwd"),
                            m_settings.bannerUrl);
  m_pLoginDlg->SetAutoLogin(m_settings.autoLogin == 1 ? 1 : 0);
  m_pLoginDlg->ShowWindow(SW_SHOW);
  m_pLoginDlg->PostMessage(WM_SIZE, 0, 0);
}

void CLobbyWnd::StartAutoLogin() {
  if (m_pLoginDlg == nullptr || m_pLoginDlg->m_hWnd == nullptr) return;
  // No password kept for the account shown: the dialog waits for one, without a box each start.
  if (m_pLoginDlg->GetPasswordBoxText().IsEmpty()) {
    std::fprintf(stderr, "lobby: no password is kept for the automatic login; the dialog waits\n");
    return;
  }
  StartupTrace("automatic login", 1);
  m_pLoginDlg->PostMessage(WM_COMMAND, kLoginButtonId, 0);
}
