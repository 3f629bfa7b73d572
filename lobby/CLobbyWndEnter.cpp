// Room entry from the lobby: a room request (a link of the room directory, a handed-over
// launch link or a re-entry) becomes the enter-room request 258; the site's answer 259 becomes
// the room server's entry and the room login record, handed to the host.
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/UserId.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CRoomPwdDlg.h"
#include "lobby/LobbyProof.h"
#include "lobby/RoomRequest.h"
#include "platform/base/tick_clock.h"
#include "ui/CHtmlCtrl.h"

LRESULT CLobbyWnd::OnHtmlCommand(WPARAM wparam, LPARAM lparam) {
  const CString command = lparam != 0 ? CString(HtmlMessageText(lparam)) : CString();
  FreeHtmlMessageText(lparam);
  SetFocus();
  if (wparam == 0) {
    RequestRoom(command);
  } else if (wparam == 16 || wparam == 17) {
    OnBankCommand(wparam, command);
  }
  return 0;
}

void CLobbyWnd::RequestRoom(const CString& command) {
  // The host may first ask whether an open room is to be left; a non-zero answer ends here.
  HWND answer = nullptr;
  LobbyHostCallback(WM_HOST_ASK_ENTER, 0, reinterpret_cast<LPARAM>(&answer));
  if (answer != nullptr) return;

  RoomRequest request;
  if (!ParseRoomRequest(command, &request)) return;
  m_roomIdText = request.roomIdText;
  m_visibleEntry = request.visibleEntry;
  m_roomType = request.roomType;
  m_roomPassword.Empty();
  if (request.askPassword) {
    CString password;
    const INT_PTR result = m_roomPasswordPrompt ? m_roomPasswordPrompt(this, &password)
                                                : CRoomPwdDlg::Ask(this, &password);
    if (result != IDOK) return;
    m_roomPassword = password;
  }
  SendEnterRoom();
}

void CLobbyWnd::SendEnterRoom() {
  if (!m_pLoginSession || !m_pLoginSession->connection()) return;
  const gep_msg_258 enter{ParseUserId(m_roomIdText)};
  const uintptr_t request = m_link.entry().Ask(m_pLoginSession->generation());
  m_pLoginSession->Send(258, &enter, reinterpret_cast<void*>(request));
  LobbyHostCallback(WM_HOST_STATUS, 0, 3);
}

LRESULT CLobbyWnd::OnReenterRoom(WPARAM, LPARAM) {
  // Kept while the lobby is away too: its relogin sends it (AfterZoneList).
  if (m_ownUser.loggedIn == 0 || m_roomIdText.IsEmpty()) return 0;
  m_reentry.wanted = true;
  SendReentry();
  return 0;
}

void CLobbyWnd::SendReentry() {
  if (!m_reentry.wanted || !m_pLoginSession || !m_pLoginSession->connection()) return;
  // A connection that came back and is not logged in yet would have the request refused: the
  // relogin sends it once it has the lobby's zones.
  const uint64_t connection = m_pLoginSession->generation();
  if (!m_link.LiveOn(connection)) return;
  // One request is answered with one entry; a second would enter the room again and throw out
  // the login just made. Past the library's answer time-out (30 s) the answer cannot come.
  constexpr DWORD kReentryAnswerPatienceMs = 35000;
  if (m_reentry.request != 0 && m_reentry.sentOn == connection &&
      GetTickCount() - m_reentry.sentTick < kReentryAnswerPatienceMs)
    return;
  const gep_msg_258 enter{ParseUserId(m_roomIdText)};
  m_reentry.request = m_link.entry().TakeNumber();
  m_reentry.sentOn = connection;
  m_reentry.sentTick = GetTickCount();
  m_pLoginSession->Send(258, &enter, reinterpret_cast<void*>(m_reentry.request));
  LobbyHostCallback(WM_HOST_STATUS, 0, 3);
}

void CLobbyWnd::OnEnterRoomAnswer(KyComSession*, const SessionMessageRecord& record) {
  // Only the entry the user still waits for (RoomEntryState says which) or the room's re-entry,
  // and neither of a session that has ended.
  const auto context = reinterpret_cast<uintptr_t>(record.context);
  const bool reentry = m_reentry.request != 0 && context == m_reentry.request;
  if (reentry)
    m_reentry.request = 0;
  else if (!m_link.entry().TakeAnswer(context, record.generation))
    return;
  const gep_msg_259* answer = SucceededAnswer<gep_msg_259>(record);
  if (answer == nullptr) return;
  if (answer->texts.empty()) return;
  // Any entry of the room answers the room's ask.
  m_reentry.wanted = false;
  const std::vector<uint8_t> roomKey =
      RoomKeyFromText(CString(std::u16string_view(answer->texts.front())));
  if (answer->servers.empty()) return;
  const gep_addr_record& first = answer->servers.front();
  auto* server = new ServerEntry;
  server->status = first.status;
  server->id = first.id;
  server->port = first.port;
  server->host = CString(std::u16string_view(first.addr));

  RoomGrant grant;
  grant.ownUser = &m_ownUser;
  grant.sessionId = m_sessionId;
  grant.roomKey = roomKey;
  grant.pwdHex = m_pwdHex;
  grant.roomPassword = m_roomPassword;
  grant.roomIdText = m_roomIdText;
  grant.visibleEntry = m_visibleEntry;
  auto* entry = new RoomEntry(BuildRoomEntry(grant));
  m_ownUser.sendStreamType = m_settings.sendStreamType;
  m_ownUser.recvStreamType = m_settings.recvStreamType;

  LobbyHostCallback(WM_HOST_ROOM_TYPE, 0, RoomWindowKind(m_roomType));
  // The host owns both entries from here (and frees them when nothing takes them).
  LobbyHostCallback(WM_HOST_ENTER_ROOM, reinterpret_cast<WPARAM>(server),
                    reinterpret_cast<LPARAM>(entry));
  LobbyHostCallback(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&m_settings),
                    reinterpret_cast<LPARAM>(&m_ownUser));
}
