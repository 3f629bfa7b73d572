// The lobby window's net handler: every record a session posts (WM_SESSION_BASE + type) is
// checked against the live sessions and the session's current attempt, handed to one small
// handler per type, and freed on every path.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "client/HostCallbacks.h"
#include "client/HostMessageBox.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "client/MainWindowHandle.h"
#include "client/OptionsDialog.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "kycom/msg/gep_msg_records.h"
#include "kyupdate/kyupdate.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyProof.h"
#include "lobby/LobbyProtocol.h"
#include "lobby/MacAddress.h"
#include "platform/base/tick_clock.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "shell/TextUtil.h"

namespace {

struct RecordFreer {
  void operator()(SessionMessageRecord* record) const { FreeSessionRecord(record); }
};

CString FromText(const gep_text& text) { return CString(std::u16string_view(text)); }

CStringA ToAnsi(const CString& text) { return ToAnsiString(text); }

CString WholeSessionIdHex(const std::vector<uint8_t>& id) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  CString hex;
  if (id.size() != 16) return hex;
  for (uint8_t b : id) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The update check starts once per process, whatever the number of hello answers.
bool g_updateStarted = false;

}  // namespace

LRESULT CLobbyWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= WM_SESSION_BASE && message <= kLastSessionMessage) {
    OnSessionMessage(message, wparam, lparam);
  }
  return CWnd::DefWindowProc(message, wparam, lparam);
}

void CLobbyWnd::OnSessionMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  std::unique_ptr<SessionMessageRecord, RecordFreer> record(
      reinterpret_cast<SessionMessageRecord*>(wparam));
  if (!record) return;
  KyComSession* session = FindLiveSession(lparam);
  if (session == nullptr) return;  // a session that was replaced or deleted
  if (!session->is_site_query() && !session->IsCurrent(*record)) return;
  const uint32_t code = message - WM_SESSION_BASE;
  const bool event =
      !record->owns_payload && (code == KYCOM_EVENT_CONNECTED || code == KYCOM_EVENT_CLOSED);

  using Handler = void (CLobbyWnd::*)(KyComSession*, const SessionMessageRecord&);
  struct Route {
    uint32_t type;
    Handler handler;
  };
  static constexpr Route kRoutes[] = {
      {17, &CLobbyWnd::OnHelloAnswer},     {19, &CLobbyWnd::OnLoginAnswer},
      {23, &CLobbyWnd::OnPasswordAnswer},  {25, &CLobbyWnd::OnProfileAnswer},
      {29, &CLobbyWnd::OnKeepAliveAnswer}, {32, &CLobbyWnd::OnElsewhereLogin},
      {39, &CLobbyWnd::OnZoneList},        {129, &CLobbyWnd::OnServerConfigRecord},
      {257, &CLobbyWnd::OnUserInfoAnswer}, {259, &CLobbyWnd::OnEnterRoomAnswer},
      {296, &CLobbyWnd::OnKeyedPush},
  };
  try {
    if (event) {
      if (code == KYCOM_EVENT_CONNECTED)
        OnConnectedEvent(session);
      else
        OnClosedEvent(session);
      return;
    }
    for (const Route& route : kRoutes) {
      if (route.type == code) {
        (this->*route.handler)(session, *record);
        return;
      }
    }
  } catch (const std::exception& e) {
    // Allocation failures are the only throws; the record is freed and the lobby carries on.
    std::fprintf(stderr, "lobby: message %u dropped: %s\n", code, e.what());
  }
}

void CLobbyWnd::ShowLoginRefused() {
  // The attempt has ended with its message; whatever it started for a session ends with it.
  m_link.EndUserAttempt();
  m_sessionOnScreen = false;
  EndSessionWork();
  // The attempt replaced the connection of whoever was logged in before: nobody is logged in
  // now, and the lobby behind the login dialog shows no user.
  if (!m_sessionId.empty()) {
    m_sessionId.clear();
    KillTimer(kLobbyWatchTimer);
    m_displayName.Empty();
    m_bmpHead.Detach();
    m_ownUser.level = 0;
    Invalidate(FALSE);
  }
  if (m_pLoginDlg) m_pLoginDlg->SetHintText(LoadResString(kLoginHintText));
  // Nothing of the login connection is watched or brought back any more.
  m_link.Reset();
  // Whatever the last watch pass said (a relogin leaves "reconnecting"), no connection is
  // held for anyone now, and no pass will come to say so.
  LobbyHostCallback(WM_HOST_NET_STATE, 1, ConnectionWatch::kNotConnected);
  LobbyHostCallback(WM_HOST_STATUS, 0, 2);  // the status popup goes
  // The main window comes back behind the dialog instead of leaving a bare desktop.
  LobbyHostCallback(WM_HOST_STATUS, 1, 0);
}

void CLobbyWnd::ShowLobbyError(int32_t result) {
  LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(LobbyErrorText(result)));
}

int CLobbyWnd::SendRequest(uint32_t type, const void* record) {
  if (!m_pLoginSession || !m_pLoginSession->connection()) return -1;
  return m_pLoginSession->Send(type, record);
}

void CLobbyWnd::OnConnectedEvent(KyComSession* session) {
  if (session == m_pLoginSession.get()) m_link.Connected(session->generation());
  SendHello(session);
}

void CLobbyWnd::OnClosedEvent(KyComSession* session) {
  const bool login = session == m_pLoginSession.get();
  // Only the login connection is brought back, and only by its model: a probe that closes has
  // done with its server.
  if (!login) return;
  const bool loss_began = m_link.Closed(session->generation(), GetTickCount());
  if (loss_began) LobbyHostCallback(WM_HOST_NET_STATE, 1, ConnectionWatch::kReconnecting);
  WakeForNextTry();
  if (m_link.login_under_way()) {
    // The attempt's connection went before its login was answered: the next start may try.
    m_link.EndUserLogin();
    if (m_pLoginDlg) m_pLoginDlg->EndLoginAttempt();
    // Nothing else will answer it unless the site's answer, while it may still come, brings
    // other servers; the user is told when the query's time is over.
    if (m_link.attempt_under_way()) {
      if (!SiteQueryMayAnswer()) {
        TellSiteUnreachable();
        return;
      }
      AwaitSiteForLogin();
    }
  }
}

void CLobbyWnd::OnServerConfigRecord(KyComSession* session, const SessionMessageRecord& record) {
  OnServerConfig(session, record.Payload<gep_msg_129>());
}

void CLobbyWnd::OnHelloAnswer(KyComSession* session, const SessionMessageRecord& record) {
  const gep_msg_17* hello = record.Payload<gep_msg_17>();
  if (session->name().IsEmpty() || session != m_pLoginSession.get()) {
    OnProbeAnswer(session);
    return;
  }
  if (hello == nullptr) return;
  // The site checks the login against the values of its last answer on the connection: only
  // the answer of the last hello sent, before the login went out, goes on to the login, and
  // only it applies anything (the update check, the addresses, the marquee, the resources and
  // the faces). Any other (a hello the library had given up on) is stale.
  if (!m_link.TakeHelloAnswer(reinterpret_cast<uintptr_t>(record.context), session->generation()))
    return;
  if (hello->result < 0) {
    m_link.Refused();
    m_link.EndUserLogin();
    if (hello->result == kResultVersionTooOld) {
      m_link.EndUserAttempt();  // ended here, silently: the login stays disabled
      return;
    }
    LobbyMessageBox(LobbyErrorText(hello->result),
                    m_pLoginDlg ? m_pLoginDlg->GetSafeHwnd() : nullptr, 1);
    if (hello->result == kResultAccountFrozen) ::PostMessageW(MainWindowHandle(), WM_CLOSE, 0, 0);
    if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
    ShowLoginRefused();
    return;
  }
  // A recorded setup that does not start is not told here: this check runs by itself at every
  // login, and the update thread this hello starts offers the update again, which tells.
  const CString product = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  if (!product.IsEmpty()) kyupdate_check(product.GetString());

  m_serverId.clear();
  m_encryptSeed.clear();
  if (!hello->ie_nego_res.empty()) {
    const gep_server_hello& nego = hello->ie_nego_res.front();
    m_serverId = nego.server_id;
    m_encryptSeed = nego.encrypt_seed;
    if (!g_updateStarted && !nego.ie_update_url.empty()) {
      g_updateStarted = true;
      kyupdate_update(FromText(nego.ie_update_url).GetString());
    }
    m_helloAddr = FromText(nego.address.addr);
    SetGlobalString(m_helloAddr.GetString());
  }

  m_randstr.clear();
  for (const gep_name_value& pair : hello->extensions) {
    const CString name = FromText(pair.name);
    if (name == u"loginurl") continue;
    CString value = FromText(pair.value);
    if (name == u"reg") {
      // Values joined into an address are encoded, so an "&" or "#" cannot change the request;
      // the same way as the settings' own "reg" and "loginurl", so the site reads one encoding.
      value += QueryValue(m_settings.introducer);
      if (!m_settings.setupName.IsEmpty())
        value += CString(u"&setup=") + QueryValue(m_settings.setupName);
    } else if (name == u"userdata") {
      m_ownUser.userDataUrl = value;
    } else if (name == u"randstr") {
      const CStringA ansi = ToAnsi(value);
      m_randstr.assign(ansi.GetString(), static_cast<size_t>(ansi.GetLength()));
    }
    // Every other value is a page or request address: the lobby's panes and requests take web
    // addresses only (an empty one, or one beginning with "0", switches its request off). A
    // refused one leaves the address the settings had.
    if (name != u"randstr" && !value.IsEmpty() && value[0] != u'0' && !IsWebAddress(value)) {
      std::fprintf(stderr, "lobby: an address from the site refused (not http/https)\n");
      continue;
    }
    m_settings.urls[name] = value;
  }

  // The marquee gets its own copy: the table may change before the main window reads it.
  LobbyHostCallback(WM_HOST_MARQUEE, 0, NewHostText(m_settings.GetUrl(u"mayer")));
  // An install cut short is undone before the faces are read.
  StartResourceUpdate();
  LoadFaces();

  if (session->connection() == nullptr) return;
  m_pwdHex = PasswordHex(m_loginPassword, CStringA(m_randstr.c_str()));
  const gep_msg_18 login =
      BuildLoginRequest(LoginProof(m_serverId, m_encryptSeed, m_pwdHex), m_settings.introducer);
  session->Send(18, &login);
}

void CLobbyWnd::OnLoginAnswer(KyComSession* session, const SessionMessageRecord& record) {
  const gep_msg_19* answer = record.Payload<gep_msg_19>();
  if (answer == nullptr || session != m_pLoginSession.get()) return;
  m_link.EndUserLogin();
  // A relogin goes out with the proof of the one answer that went on to it, so a refusal is the
  // site's word and is shown as it is, as for a login the user typed.
  const bool relogin = m_link.relogin();
  if (answer->result < 0) {
    m_link.Refused();
    if (relogin)
      std::fprintf(stderr, "lobby: the login of a connection that came back was refused (%d)\n",
                   answer->result);
    session->set_active(false);
    const CString text = LobbyErrorText(answer->result);
    bool retrying = false;
    if (answer->result == kResultTimeout) {
      if (m_pLoginDlg && m_pLoginDlg->retries_exhausted() == 0) {
        m_pLoginDlg->EndLoginAttempt();
        m_pLoginDlg->SetRetryMode(1);
        m_pLoginDlg->PostMessage(WM_COMMAND, kLoginButtonId, 0);
        retrying = true;
      } else {
        if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
        ShowLobbyError(answer->result);
      }
    } else if (answer->result == kResultAccountFrozen) {
      LobbyMessageBox(text, m_pLoginDlg ? m_pLoginDlg->GetSafeHwnd() : nullptr, 1);
      ::PostMessageW(MainWindowHandle(), WM_CLOSE, 0, 0);
      if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
    } else {
      ShowLobbyError(answer->result);
      if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
      if (answer->result == kResultWrongPassword && m_pLoginDlg) m_pLoginDlg->ResetPassword();
    }
    if (retrying) return;
    ShowLoginRefused();
    // The user of a connection that came back by itself was in the lobby: the dialog comes
    // back for the next login.
    if (relogin && answer->result != kResultAccountFrozen &&
        (m_pLoginDlg == nullptr || m_pLoginDlg->m_hWnd == nullptr ||
         !m_pLoginDlg->IsWindowVisible()))
      ShowLoginDialog(0);
    return;
  }

  session->set_active(true);
  m_link.LoggedIn(session->generation());
  // A login the user asked for puts its session on the screen; a connection that came back by
  // itself leaves the screen as it was (the login dialog may stand in for it).
  if (!relogin) m_sessionOnScreen = true;
  // The site has just answered: the connection is sound, whatever a watch pass before the
  // login (with nothing to watch yet) reported.
  LobbyHostCallback(WM_HOST_NET_STATE, 1, ConnectionWatch::kNormal);
  ResumeResourceDownloads();
  // The word list is fetched once per window; a relogin keeps it, the site's push renews it.
  if (!m_filterStarted) {
    m_filterStarted = true;
    StartWordFilter();
  }
  if (m_pSysMsgDlg != nullptr && m_pSysMsgDlg->m_hWnd != nullptr) m_pSysMsgDlg->ShowWindow(SW_HIDE);
  LobbyHostCallback(WM_HOST_ROOM_ENTERED, 0, 2);
  if (!answer->users.empty()) {
    const gep_user_profile& user = answer->users.front();
    FillOwnUserFromLogin(m_ownUser, user);
    m_sessionId = user.sid;
    m_sessionId.resize(16, 0);
    ShowLoggedInUser();
  }
  if (m_pListWnd) m_pListWnd->ResetSearchBox();
  if (m_pLoginDlg) {
    m_pLoginDlg->RememberAccount(m_ownUser.nick, m_ownUser.idText, m_ownUser.headIndex,
                                 m_ownUser.level != 0 ? 1 : 0);
  }
  if (!answer->ie_heart_time.empty()) {
    const gep_msg_empty keepAlive;
    SendRequest(28, &keepAlive);
    m_link.Watch(GetTickCount(), answer->ie_heart_time.front());
    SetTimer(kLobbyWatchTimer, kLobbyWatchPeriodMs, nullptr);
  }
  const CString game = m_settings.GetUrl(u"game_mordal");
  if (!game.IsEmpty()) m_settings.urls[u"game_mordal"] = game + WholeSessionIdHex(m_sessionId);

  if (session->connection() != nullptr) {
    const gep_msg_256 info{ParseUserId(m_ownUser.idText)};
    SendRequest(256, &info);
    if (m_pListWnd) m_pListWnd->ClearZones();
    const gep_msg_38 list{0};
    SendRequest(38, &list);
    ::PostMessageW(MainWindowHandle(), WM_HOST_USER_IDX, 0,
                   static_cast<LPARAM>(ParseUserId(m_ownUser.idText)));
  }
}

void CLobbyWnd::OnPasswordAnswer(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_result* answer = SucceededAnswer<gep_msg_result>(record);
  if (answer == nullptr) return;
  if (m_sentPassword.IsEmpty()) return;
  m_loginPassword = m_sentPassword;
  m_sentPassword.Empty();
  m_ownUser.accountText = m_loginPassword;
  if (m_pLoginDlg) {
    CString account, password;
    m_pLoginDlg->GetCredentials(account, password);
    m_pLoginDlg->UpdateStoredPassword(account, m_loginPassword);
  }
}

void CLobbyWnd::OnProfileAnswer(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_result* answer = SucceededAnswer<gep_msg_result>(record);
  if (answer == nullptr) return;
  // The profile as it was sent; the password reaches the own record only with its own answer.
  const OwnUser& edited = m_sentProfile;
  m_ownUser.nick = edited.nick;
  // The stream types are not part of the profile: the system page hands them over at once.
  m_ownUser.headIndex = edited.headIndex;
  m_ownUser.kind = edited.kind;
  m_ownUser.lobbyValue2 = edited.lobbyValue2;
  m_ownUser.lobbyValue3 = edited.lobbyValue3;
  m_ownUser.lobbyValue4 = edited.lobbyValue4;
  m_ownUser.lobbyValue5 = edited.lobbyValue5;
  m_ownUser.profileText1 = edited.profileText1;
  m_ownUser.profileText2 = edited.profileText2;
  m_ownUser.lobbyValue6 = edited.lobbyValue6;
  if (m_ownUser.headIndex < 1) m_ownUser.headIndex = 1;
  SetDisplayName();
  LoadAvatarImage();
  Invalidate();
}

void CLobbyWnd::OnKeepAliveAnswer(KyComSession* session, const SessionMessageRecord& record) {
  if (record.context != nullptr) {
    // The watch's probe behind a hello of a connection that came back: the site answers in
    // order, so a probe answered before its hello means the site dropped the hello while it
    // was silent; another goes out now. The probe's answer itself applies nothing.
    if (session == m_pLoginSession.get() &&
        m_link.TakeProbeAnswer(reinterpret_cast<uintptr_t>(record.context), session->generation()))
      SendHello(session);
    return;
  }
  const gep_msg_29* answer = SucceededAnswer<gep_msg_29>(record);
  if (answer == nullptr) return;
  m_serverTime = answer->server_time;
  m_link.OnAnswer(GetTickCount());
  ResumeResourceDownloads();
  if (m_pListWnd) m_pListWnd->ApplyCounts(*answer);
}

void CLobbyWnd::OnElsewhereLogin(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_32* push = record.Payload<gep_msg_32>();
  if (push == nullptr) return;
  // Our own login (same session id) or one from the address we are connected through is not
  // another login.
  if (push->login.sid == m_sessionId) return;
  if (FromText(push->login.text1) == m_helloAddr) return;
  ::PostMessageW(MainWindowHandle(), WM_HOST_ELSEWHERE_LOGIN, 0, 2);
}

void CLobbyWnd::OnZoneList(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_39* answer = record.Payload<gep_msg_39>();
  if (answer == nullptr || answer->result < 0) {
    // The site's reason is shown once; the watch asks again until a list comes.
    if (answer != nullptr && !m_zoneListRetry) ShowLobbyError(answer->result);
    m_zoneListRetry = true;
    return;
  }
  m_zoneListRetry = false;
  if (answer->directories.empty() || answer->directories.front().branches.empty()) return;
  if (m_pListWnd) m_pListWnd->SetZones(*answer);
  ShowLobbyAfterLogin();
  AfterZoneList();
}

void CLobbyWnd::AfterZoneList() {
  // A launch link handed over before the login is asked for once; a room whose connection was
  // lost is entered again after every relogin.
  if (!m_launchUrl.IsEmpty()) {
    const CString url = m_launchUrl;
    m_launchUrl.Empty();
    platform::wnd::PostRecordMessage(m_hWnd, WM_HTML_COMMAND, 0, NewHtmlMessageText(url),
                                     &FreeQueuedHtmlMessageText);
  }
  SendReentry();
}

void CLobbyWnd::OnUserInfoAnswer(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_257* answer = SucceededAnswer<gep_msg_257>(record);
  if (answer == nullptr) return;
  if (answer->ie_spec.empty()) return;
  const gep_user_spec& spec = answer->ie_spec.front();
  m_ownUser.coins = spec.value1;
  m_ownUser.balance2 = spec.value2;
  m_ownUser.level = UserLevel::IndexOf(spec.level_value);
}

void CLobbyWnd::OnKeyedPush(KyComSession*, const SessionMessageRecord& record) {
  const gep_msg_296* push = record.Payload<gep_msg_296>();
  if (push == nullptr || FromText(push->key) != u"msg") return;
  // "msg" shows the site's system message; "filter" fetches the word filter again.
  m_lastPushName = KeyedPushName(FromText(push->value));
  // While the login dialog stands in for this session's windows (a change of user), its notice
  // does not bring them back beside the dialog.
  if (m_lastPushName == u"msg" && m_sessionOnScreen) ShowSystemMessage(SW_SHOW);
  if (m_lastPushName == u"filter") StartWordFilter();
}
