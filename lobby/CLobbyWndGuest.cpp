// The lobby window's background web requests (the guest account) and its layout messages from
// the pages: the left panel and the options dialog's video tool.
#include "lobby/CLobbyWnd.h"
#include "client/OptionsDialog.h"
#include "lobby/GuestLogin.h"
#include "lobby/LobbyMessages.h"
#include "client/LobbyWndMessages.h"

LRESULT CLobbyWnd::OnGuestLogin(WPARAM, LPARAM lparam) {
  if (lparam != 2) return 0;
  const CString address = GuestInfoAddress(m_settings.GetUrl(u"loginurl"));
  if (address.IsEmpty()) return 0;
  RegisterLoginWithFreer();
  m_workers.Open(m_hWnd);
  m_workers.Start([address](WorkerMailbox& mailbox) { RunGuestInfoRequest(address, mailbox); });
  return 0;
}

LRESULT CLobbyWnd::OnLeftPanelShown(WPARAM, LPARAM lparam) {
  m_leftPanelShown = static_cast<int>(lparam);
  LayoutChildren();
  Invalidate();
  return 0;
}

LRESULT CLobbyWnd::OnLaunchVideoTool(WPARAM, LPARAM lparam) {
  if (lparam == 0 || !m_pOptionDlg || m_pOptionDlg->Window().m_hWnd == nullptr) return 0;
  const CString device(reinterpret_cast<const WCHAR*>(lparam));
  if (!device.IsEmpty()) m_pOptionDlg->LaunchVideoTool(device);
  return 0;
}
