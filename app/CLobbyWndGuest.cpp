// The lobby window's background web requests (the guest account) and its layout messages from
// the pages: the left panel and the options dialog's video tool.
#include "app/CLobbyWnd.h"
#include "app/COptionDlg.h"
#include "app/GuestLogin.h"
#include "app/LobbyMessages.h"
#include "app/LobbyWndMessages.h"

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
  if (lparam == 0 || !m_pOptionDlg || m_pOptionDlg->m_hWnd == nullptr) return 0;
  const CString device(reinterpret_cast<const WCHAR*>(lparam));
  if (!device.IsEmpty()) m_pOptionDlg->LaunchVideoTool(device);
  return 0;
}
