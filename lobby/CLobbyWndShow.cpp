// The lobby window after a successful login's zone list: the dialogs of the login phase are
// hidden and the main window shows the lobby.
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "client/OptionsDialog.h"
#include "lobby/CBankDlg.h"
#include "lobby/CLobbyListWnd.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"

namespace {

// Only these levels may choose to open their private mic by hand.
bool MayChooseManualMic(int level) { return level == 12 || level >= 19; }

constexpr UINT kDailyMessageDelayMs = 5000;

}  // namespace

void CLobbyWnd::ShowLobbyAfterLogin() {
  // The link tree is collapsed at the window's first showing only; everything that ends a login
  // (the login dialog closed, the lobby shown, the new user's settings) happens after every
  // successful login, so a login under another name does not leave the user at a disabled
  // login dialog over a hidden main window.
  const bool first = !m_shownAfterLogin;
  // A connection brought back by itself changes nothing the user sees (the main window may be
  // minimised under a room).
  if (!first && m_link.relogin()) return;
  m_shownAfterLogin = true;
  m_link.EndUserAttempt();
  if (first && m_pListWnd) m_pListWnd->CollapseMarkedLinks();

  m_ownUser.sendStreamType = m_settings.sendStreamType;
  m_ownUser.recvStreamType = m_settings.recvStreamType;

  if (m_pOptionDlg && m_pOptionDlg->Window().m_hWnd != nullptr)
    m_pOptionDlg->Window().ShowWindow(SW_HIDE);
  for (CBankDlg* bank : m_pBankDlg)
    if (bank != nullptr && bank->m_hWnd != nullptr) bank->ShowWindow(SW_HIDE);
  LobbyHostCallback(WM_HOST_STATUS, 0, 2);  // hides the status popup
  if (m_pLoginDlg != nullptr && m_pLoginDlg->m_hWnd != nullptr) {
    m_pLoginDlg->SetRetryMode(0);
    m_pLoginDlg->ShowWindow(SW_HIDE);
  }

  m_settings.manualMic = 2;
  if (MayChooseManualMic(m_ownUser.level)) m_settings.manualMic = ReadManualMic(m_ownUser.idText);

  // Asked after every login; the day's message itself shows once a day.
  SetTimer(kLobbyDailyMessageTimer, kDailyMessageDelayMs, nullptr);
  if (CWnd* host = GetParent()) host->ShowWindow(SW_SHOWNORMAL);
}
