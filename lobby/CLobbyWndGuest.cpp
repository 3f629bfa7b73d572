// The lobby window's background web requests (the guest account) and its layout messages from
// the pages: the left panel and the options dialog's video tool.
#include "client/LobbyWndMessages.h"
#include "client/OptionsDialog.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/GuestLogin.h"
#include "lobby/LobbyMessages.h"

LRESULT CLobbyWnd::OnGuestLogin(WPARAM, LPARAM lparam) {
  if (lparam != 2) return 0;
  const CString address = GuestInfoAddress(m_settings.GetUrl(u"loginurl"));
  if (address.IsEmpty()) {
    // No guest page: the dialog that asked takes input again.
    if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
    return 0;
  }
  m_workers.Open(m_hWnd);
  const long timeout_ms = m_guestPageTimeoutMs > 0 ? m_guestPageTimeoutMs : kGuestRequestTimeoutMs;
  m_workers.Start([address, timeout_ms](WorkerMailbox& mailbox) {
    RunGuestInfoRequest(address, mailbox, timeout_ms);
  });
  return 0;
}

LRESULT CLobbyWnd::OnLeftPanelShown(WPARAM, LPARAM lparam) {
  m_leftPanelShown = static_cast<int>(lparam);
  LayoutChildren();
  Invalidate();
  return 0;
}

LRESULT CLobbyWnd::OnLaunchVideoTool(WPARAM, LPARAM lparam) {
  if (lparam == 0) return 0;
  const CString device(reinterpret_cast<const WCHAR*>(lparam));
  if (device.IsEmpty()) return 0;
  if (IOptionsDialog* options = OptionsDialogWindow()) options->LaunchVideoTool(device);
  return 0;
}
