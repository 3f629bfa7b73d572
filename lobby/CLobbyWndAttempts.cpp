// What a time-out leaves behind: a login or room entry the user was told had timed out ends
// there (nothing of it completes later), a session's own work ends with the session, and a
// login connection whose site fell silent keeps asking on the connection it has.
#include <cstdio>

#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbyWndMessages.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/MacAddress.h"
#include "platform/base/tick_clock.h"
#include "shell/CTextConfig.h"

namespace {

// The status popup's modes (the main window's CServerDlg).
constexpr LPARAM kPopupLobbyLogin = 1;
constexpr LPARAM kPopupRoomEntry = 2;

constexpr char16_t kSiteUnreachableText[] = u"无法连接到服务器，请检查网络后再试。";

}  // namespace

LRESULT CLobbyWnd::OnStatusTimeout(WPARAM, LPARAM mode) {
  if (mode == kPopupLobbyLogin) {
    if (!AbandonLoginAttempt()) return 0;
    // Told the way every failed login is: the main window's box over the login dialog, which
    // takes input again.
    LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0,
                      NewHostText(GetConfigText(u"IDS_KTVAPP_LOBBYLOGINLOBBYTIMEOUT")));
    if (m_pLoginDlg == nullptr || m_pLoginDlg->m_hWnd == nullptr || !m_pLoginDlg->IsWindowVisible())
      ShowLoginDialog(0);
  } else if (mode == kPopupRoomEntry) {
    // The user was told: that entry's answer opens no room. The room's re-entry request is
    // not the user's wait and goes on (SendReentry).
    m_link.entry().GiveUp();
  }
  return 0;
}

bool CLobbyWnd::AbandonLoginAttempt() {
  if (!m_link.attempt_under_way()) return false;
  // Closing the connection drops its pending requests; records it already posted are no longer
  // current and are freed unread.
  if (m_pLoginSession) m_pLoginSession->Close();
  m_link.EndUserLogin();
  KillTimer(kLobbyReconnectTimer);
  if (m_pLoginDlg) {
    m_pLoginDlg->SetRetryMode(0);
    m_pLoginDlg->EnableInput(TRUE);
  }
  // The attempt may have replaced the connection of whoever was logged in before, or have
  // logged in without its lobby yet: either way nobody is logged in now.
  ShowLoginRefused();
  return true;
}

void CLobbyWnd::TellSiteUnreachable() {
  if (!AbandonLoginAttempt()) return;
  LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(CString(kSiteUnreachableText)));
  if (m_pLoginDlg == nullptr || m_pLoginDlg->m_hWnd == nullptr || !m_pLoginDlg->IsWindowVisible())
    ShowLoginDialog(0);
}

void CLobbyWnd::EndSessionWork() {
  KillTimer(kLobbyDailyMessageTimer);
  m_workers.EndSession();
  m_link.entry().SessionEnded();
  m_reentry = RoomReentry{};
  // The session's room went with it: a lost-connection notice it posted before it went enters
  // no room for the next user.
  m_roomIdText.Empty();
}

void CLobbyWnd::ProbeSilentSite() {
  // Only a session that was logged in is brought back this way; a login the user started has
  // the main window's time-out.
  KyComSession* session = m_pLoginSession.get();
  if (session == nullptr || session->connection() == nullptr) return;
  if (m_sessionId.empty() || m_ownUser.loggedIn == 0 || m_link.attempt_under_way()) return;
  if (m_link.MayHello(session->generation(), GetTickCount())) {
    SendHello(session);
    return;
  }
  const uintptr_t hello = m_link.hello_out();
  if (hello == 0) return;  // the login went out, or the connection is not up
  // A hello is out: a keep-alive behind it, carrying its number, tells whether the site that
  // answers again dropped it (OnKeepAliveAnswer).
  const gep_msg_empty probe;
  session->Send(28, &probe, reinterpret_cast<void*>(hello));
}

void CLobbyWnd::SendHello(KyComSession* session) {
  const gep_msg_16 hello = BuildHelloRequest(session->name(), GetMacAddressText());
  if (session != m_pLoginSession.get()) {
    session->Send(16, &hello);
    return;
  }
  // One hello at a time on the login connection: a second beside one the site may still answer
  // would make the first answer stale, and a thread slower than the watch would never catch up.
  const uintptr_t number = m_link.TakeHelloTurn(session->generation(), GetTickCount());
  if (number == 0) return;
  session->Send(16, &hello, reinterpret_cast<void*>(number));
}

void CLobbyWnd::EndSiteWait() {
  // A login waits for the site's answer when it has no server at all, or when its connection
  // closed before the login was answered (the answer may bring other servers).
  if (!m_link.attempt_under_way() || !m_pLoginSession || !m_sessionId.empty()) return;
  if (m_pLoginSession->server_count() != 0 && m_link.login_under_way()) return;
  std::fprintf(stderr,
               "lobby: the site's query went unanswered; the login has nothing to connect to\n");
  TellSiteUnreachable();
}

void CLobbyWnd::AwaitSiteForLogin() {
  const DWORD waited = GetTickCount() - m_siteQueryAskedTick;
  const UINT rest = waited < kLobbySiteQueryDelayMs ? kLobbySiteQueryDelayMs - waited : 1;
  SetTimer(kLobbySiteWaitTimer, rest, nullptr);
}
