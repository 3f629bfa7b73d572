// The lobby window's messages from the main window, its pages and its dialogs: logins, the
// options dialog's apply, stream types and the private-mic choice, the web commands of the
// room pages.
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "client/OptionsDialog.h"
#include "client/UserId.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyProtocol.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/TextUtil.h"

bool CLobbyWnd::IsConnected() const {
  return m_pLoginSession && m_pLoginSession->connection() != nullptr;
}

void CLobbyWnd::ShowSystemMessage(int show) {
  CSysMsgDlg* dialog = SysMsgDialogWindow();
  if (dialog == nullptr) return;
  PlaceSysMsgDialog();  // the main window may have moved since
  // The page is the user's own, as the lobby page is: its address ends in the session key.
  dialog->Navigate(m_settings.GetUrl(u"msg") + GetSessionIdHex());
  dialog->ShowWindow(show);
  dialog->PostMessage(WM_SIZE, 0, 0);
}

void CLobbyWnd::LoadHeadImages() {
  m_headImages.Load(m_skinRoot + Singleton<CEnvConfig>::Instance()->GetSkinPath() +
                    u"/imageheader/imageheader.xml");
}

void CLobbyWnd::StartLogin(const CString& account, const CString& password) {
  if (!m_link.StartUserLogin()) return;
  LobbyHostCallback(WM_HOST_STATUS, 0, 1);
  m_loginAccount = account;
  m_loginPassword = password;
  m_ownUser.account = account;
  m_ownUser.accountText = password;
  if (m_pLoginDlg) m_settings.autoLogin = m_pLoginDlg->auto_login();
  SaveChangedSettings();
  ConnectLoginSession(account);
}

LRESULT CLobbyWnd::OnLobbyLogin(WPARAM, LPARAM lparam) {
  if (lparam == 1) {
    CString account, password;
    if (m_pLoginDlg) m_pLoginDlg->GetCredentials(account, password);
    StartLogin(account, password);
  } else if (lparam == 0) {
    // The dialog closed over a session that is still logged in: its lobby comes back.
    if (!m_sessionId.empty()) m_sessionOnScreen = true;
    LobbyHostCallback(WM_HOST_STATUS, m_sessionId.empty() ? 0 : 1, 0);
  }
  return 0;
}

LRESULT CLobbyWnd::OnPlacePopup(WPARAM, LPARAM room) {
  m_hShownRoom = reinterpret_cast<HWND>(room);
  PlaceSysMsgDialog();
  return 0;
}

LRESULT CLobbyWnd::OnRefreshMainPage(WPARAM, LPARAM) {
  // A room was entered: the room directory's counts are out of date.
  if (m_mainPage.m_hWnd != nullptr) m_mainPage.Refresh();
  return 0;
}

LRESULT CLobbyWnd::OnLoginWith(WPARAM wparam, LPARAM lparam) {
  // Posted by a worker with heap copies, so the texts are read and freed here.
  const CString account = wparam != 0 ? CString(HostText(static_cast<LPARAM>(wparam))) : CString();
  const CString password = lparam != 0 ? CString(HostText(lparam)) : CString();
  FreeHostText(static_cast<LPARAM>(wparam));
  FreeHostText(lparam);
  if (account.IsEmpty() || password.IsEmpty()) {
    // The site's guest page gave no account (it did not answer in time, or answered without
    // one): the attempt is over, the user is told as after any failed login, and the dialog
    // takes input again.
    LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0,
                      NewHostText(GetConfigText(u"IDS_KTVAPP_LOBBYLOGINLOBBYTIMEOUT")));
    if (m_pLoginDlg) m_pLoginDlg->EnableInput(TRUE);
    ShowLoginRefused();
    return 0;
  }
  StartLogin(account, password);
  return 0;
}

LRESULT CLobbyWnd::OnOptionsApplied(WPARAM, LPARAM) {
  SaveChangedSettings();
  if (!IsConnected() || !m_pOptionDlg) return 0;
  m_sentProfile = m_pOptionDlg->user_info();
  const OwnUser& edited = m_sentProfile;
  const CString& next = edited.accountText;
  m_sentPassword.Empty();
  if (!next.IsEmpty() && next != m_loginPassword) {
    const gep_msg_22 change = BuildPasswordChange(m_loginPassword, next);
    SendRequest(22, &change);
    m_sentPassword = next;
  }
  gep_msg_24 profile;
  gep_user_profile basic;
  basic.user_id = ParseUserId(edited.idText);
  basic.nick = gep_text(edited.nick.view());
  basic.value1 = static_cast<uint16_t>(edited.headIndex);
  basic.province = gep_text(edited.profileText1.view());
  basic.city = gep_text(edited.profileText2.view());
  basic.value14 = edited.lobbyValue6;
  basic.value4 = static_cast<uint16_t>(edited.lobbyValue2);
  basic.value5 = static_cast<uint8_t>(edited.kind);
  basic.value6 = static_cast<uint8_t>(edited.lobbyValue3);
  basic.value7 = static_cast<uint8_t>(edited.lobbyValue4);
  basic.sid = m_sessionId;
  basic.sid.resize(16, 0);
  profile.ie_basic.push_back(std::move(basic));
  SendRequest(24, &profile);
  return 0;
}

LRESULT CLobbyWnd::OnRefreshUser(WPARAM, LPARAM) {
  if (!IsConnected()) return 0;
  const gep_msg_256 info{ParseUserId(m_ownUser.idText)};
  SendRequest(256, &info);
  return 0;
}

LRESULT CLobbyWnd::OnStreamType(WPARAM kind, LPARAM type) {
  const int32_t value = static_cast<int32_t>(type);
  if (kind == 1) {
    m_settings.sendStreamType = value;
    m_ownUser.sendStreamType = value;
  } else if (kind == 2) {
    m_settings.recvStreamType = value;
    m_ownUser.recvStreamType = value;
  } else {
    return 0;
  }
  SaveChangedSettings();
  return 0;
}

LRESULT CLobbyWnd::OnUserChecked(WPARAM wparam, LPARAM lparam) {
  if (lparam == 1) {
    SendMessage(WM_LOBBY_LOGIN, wparam, 1);
  } else if (lparam == 0) {
    LobbyHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(LoadResString(10054)));
  }
  return 0;
}

LRESULT CLobbyWnd::OnManualMic(WPARAM, LPARAM value) {
  m_settings.manualMic = static_cast<int32_t>(value);
  WriteManualMic(m_ownUser.idText, m_settings.manualMic);
  return 0;
}

LRESULT CLobbyWnd::OnServerLine(WPARAM, LPARAM lparam) {
  const CString text = lparam != 0 ? CString(HostText(lparam)) : CString();
  FreeHostText(lparam);
  if (!text.IsEmpty() && m_pLoginDlg) m_pLoginDlg->SelectServerLine(text);
  return 0;
}

LRESULT CLobbyWnd::OnRoomSetString(WPARAM wparam, LPARAM lparam) {
  // The text travels on to the room, which frees it.
  LobbyHostCallback(WM_ROOM_SET_STRING, wparam, lparam);
  return 0;
}

LRESULT CLobbyWnd::OnRoomOpenPage(WPARAM value, LPARAM kind) {
  const CString session = GetSessionIdHex();
  switch (kind) {
    case 1:
      OpenPageForUser(m_settings.GetUrl(u"help"));
      break;
    case 2:
      PostMessage(WM_COMMAND, kLobbyPersonalSettingsCommand, 0);
      break;
    case 3:
      if (value == 1) {
        OpenPageForUser(m_settings.GetUrl(u"roomchangemoney") + m_ownUser.idText + u"&roomid=" +
                        m_roomIdText);
      } else {
        OpenPageForUser(m_settings.GetUrl(u"bank"));
      }
      break;
    case 4:
      LobbyHostCallback(WM_ROOM_SHOW_ADMIN_PAGE, 0,
                        NewHostText(m_settings.GetUrl(u"uploadroompic") + m_roomIdText +
                                    u"&sessionId=" + session));
      break;
    case 5:
      OpenPageForUser(m_settings.GetUrl(u"roomadmin") + m_roomIdText + u"&sessionId=" + session);
      break;
    case 6:
      OpenPageForUser(m_settings.GetUrl(u"sendqus") + session + u"&sign=" + PageSign());
      break;
    case 7:
      ShowSystemMessage(SW_SHOWNA);
      break;
    case 8:
      OpenPageForUser(m_settings.GetUrl(u"icon_dcr"));
      break;
    case 9:
      OpenPageForUser(m_settings.GetUrl(value == 1 ? u"usercoin" : u"crossrank") + session +
                      u"&sign=" + PageSign());
      break;
    default:
      break;
  }
  return 0;
}
