// The lobby window after its first successful zone list: the dialogs of the login phase are
// hidden and the main window shows the lobby.
#include "lobby/CBankDlg.h"
#include "lobby/CLobbyListWnd.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "client/OptionsDialog.h"
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"

namespace {

// Only these levels may choose to open their private mic by hand.
bool MayChooseManualMic(int level) { return level == 12 || level >= 19; }

constexpr UINT kDailyMessageDelayMs = 5000;

}  // namespace

void CLobbyWnd::ShowLobbyAfterLogin() {
  if (m_shownAfterLogin) return;
  m_shownAfterLogin = true;
  if (m_pListWnd) m_pListWnd->CollapseMarkedLinks();

  m_ownUser.sendStreamType = m_settings.sendStreamType;
  m_ownUser.recvStreamType = m_settings.recvStreamType;

  if (m_pOptionDlg && m_pOptionDlg->Window().m_hWnd != nullptr) m_pOptionDlg->Window().ShowWindow(SW_HIDE);
  for (CBankDlg* bank : m_pBankDlg)
    if (bank != nullptr && bank->m_hWnd != nullptr) bank->ShowWindow(SW_HIDE);
  LobbyHostCallback(WM_HOST_STATUS, 0, 2);  // hides the status popup
  if (m_pLoginDlg != nullptr && m_pLoginDlg->m_hWnd != nullptr) {
    m_pLoginDlg->SetRetryMode(0);
    m_pLoginDlg->ShowWindow(SW_HIDE);
  }

  m_settings.manualMic = 2;
  if (MayChooseManualMic(m_ownUser.level)) m_settings.manualMic = ReadManualMic(m_ownUser.idText);

  SetTimer(kLobbyDailyMessageTimer, kDailyMessageDelayMs, nullptr);
  if (CWnd* host = GetParent()) host->ShowWindow(SW_SHOWNORMAL);
}
