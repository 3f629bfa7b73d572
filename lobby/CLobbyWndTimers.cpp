// The lobby window's timers: the connection watch with the update poll and the check for
// resource folders another copy replaced (700), the daily system message (701), a wake for the
// login connection's next try when it falls between two watch passes (702), the resource-pack
// check (705), the site-query retry (706) and the end of a login's wait for the site (707).
#include "client/HostCallbacks.h"
#include "client/HostMessageBox.h"
#include "client/HostMessages.h"
#include "client/LobbyWndMessages.h"
#include "kyupdate/kyupdate.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/LobbyResourceMessages.h"
#include "platform/base/tick_clock.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"

namespace {

// The ready update is offered once per process, whatever the answer and however many lobby
// windows the process makes: the library's state stays "ready" for the life of the process.
bool g_updateOffered = false;

// Said when the user agreed to the update and the system would not start its setup (a setup
// that is no program here, a folder mounted without exec): without it the user waits for an
// update that never comes.
constexpr WCHAR kSetupNotStartedText[] =
    u"更新程序无法启动，本次未能更新。请稍后再试，或从网站下载最新版本安装。";

}  // namespace

void CLobbyWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case kLobbyWatchTimer:
      RunConnectionWatch();
      PollUpdate();
      ReloadReplacedResources();
      break;
    case kLobbyDailyMessageTimer:
      KillTimer(id);
      ShowDailyMessage();
      break;
    case kLobbyReconnectTimer:
      KillTimer(id);
      RunConnectionWatch();
      break;
    case kLobbyResourceTimer:
      // The timer stops while the check runs; a package still missing sets it again.
      if (CheckResourcePack(0, kOnPackMissingRetry)) KillTimer(id);
      break;
    case kLobbySiteQueryTimer:
      KillTimer(id);
      // The first query's wait is over: a login waiting for its answer is told now, before the
      // query is asked again for the logins to come.
      EndSiteWait();
      if (m_servers.empty()) StartSiteQuery();
      RunConnectionWatch();
      PollUpdate();
      break;
    case kLobbySiteWaitTimer:
      KillTimer(id);
      EndSiteWait();
      break;
    default:
      break;
  }
  Default();
}

void CLobbyWnd::RunConnectionWatch() {
  const LoginConnectionState::Pass pass = m_link.Run(GetTickCount());
  const ConnectionWatch::State state = pass.state;
  // Every pass starts from "normal", so a state the host shows is always this pass's.
  LobbyHostCallback(WM_HOST_NET_STATE, 1, ConnectionWatch::kNormal);
  if (state != ConnectionWatch::kNormal) LobbyHostCallback(WM_HOST_NET_STATE, 1, state);
  if (pass.step == LoginConnectionState::Step::kReconnect) {
    ReconnectLoginSession();
  } else if (pass.step == LoginConnectionState::Step::kHello ||
             pass.step == LoginConnectionState::Step::kProbe) {
    ProbeSilentSite();
  } else if (state == ConnectionWatch::kNotStable && m_pLoginSession &&
             m_link.LiveOn(m_pLoginSession->generation())) {
    // Two keep-alive periods without an answer on the logged-in connection: a keep-alive asked
    // now tells by the next pass whether the site answers again, instead of at the library's
    // next one a whole period later.
    const gep_msg_empty probe;
    m_pLoginSession->Send(28, &probe);
  } else if (state < ConnectionWatch::kReconnecting && m_zoneListRetry && !m_sessionId.empty()) {
    const gep_msg_38 list{0};
    SendRequest(38, &list);
  }
  WakeForNextTry();
}

void CLobbyWnd::ReconnectLoginSession() {
  // Only a session that was logged in is brought back; its new login runs as a relogin.
  if (!m_pLoginSession || m_sessionId.empty() || m_ownUser.loggedIn == 0) return;
  m_pLoginSession->Close();
  if (static_cast<size_t>(m_pLoginSession->index()) >= m_pLoginSession->server_count()) {
    m_pLoginSession->SetServers(m_servers);
    m_pLoginSession->set_index(0);
  }
  ConnectLogin(true);
}

void CLobbyWnd::WakeForNextTry() {
  const uint32_t due_in = m_link.DueIn(GetTickCount());
  if (due_in >= kLobbyWatchPeriodMs) return;  // a watch pass comes first, or nothing is due
  KillTimer(kLobbyReconnectTimer);
  SetTimer(kLobbyReconnectTimer, due_in == 0 ? 1 : due_in, nullptr);
}

void CLobbyWnd::ShowDailyMessage() {
  const CString url = m_settings.GetUrl(u"msg");
  CRegisterKey key;
  const bool open =
      key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS) == 0;
  DWORD last = 0;
  const bool haveLast = open && key.ReadDword(u"LastShowHint", last) == 0;
  if (!ShouldShowDailyMessage(url, haveLast, last, m_serverTime)) return;
  if (open) key.WriteDword(u"LastShowHint", m_serverTime);
  ShowSystemMessage(SW_SHOWNA);
}

void CLobbyWnd::PollUpdate() {
  if (g_updateOffered || kyupdate_percent() != KYUPDATE_STATE_READY) return;
  g_updateOffered = true;
  if (LobbyMessageBox(LoadResString(10055), m_hWnd, 2) != 1) return;
  const CString product = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  if (product.IsEmpty()) return;
  // A started setup ends the process here; one that did not start is told.
  if (kyupdate_check(product.GetString()) == KYUPDATE_SETUP_NOT_STARTED)
    LobbyMessageBox(kSetupNotStartedText, m_hWnd, 1);
}
