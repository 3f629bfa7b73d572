// Entering a room, the room login and keep-alive, and the end of a connection.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <iterator>

#include "client/CheckedFormat.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/ServerErrorText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/message_loop.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/members/MemberUpdate.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/ResultCodeTable.h"
#include "shell/Singleton.h"
#include "shell/SystemUtil.h"
#include "ui/SkinPaths.h"

namespace {

constexpr uint32_t kRoomLoginType = 0x104;
constexpr uint32_t kKeepAliveType = 28;
constexpr uint32_t kPlatformListType = 0x22;
constexpr int32_t kRoomFull = static_cast<int32_t>(0x80140002);
constexpr UINT kWelcomeString = 10210;
constexpr DWORD kDefaultKeepAliveMs = 30000;
constexpr DWORD kLibraryKeepAliveMs = 20000;
constexpr UINT kWatchdogMs = 5000;
constexpr UINT kMediaAddressAfterLoginMs = 1000;
constexpr UINT kBulletinRepeatMs = 300000;

constexpr WCHAR kBulletinTemplate[] =
    u"<dt style=\"float:left;margin:0;padding:0;width:100%\"><dl style=\"float:left;padding:0 "
    u"10px 0 0;margin:0\"><img src=\"file://%s\\broad\\icon_fang.gif\" alt=\"房间公告\" /></dl>"
    u"<dl style=\"float:left\"><font style=\"line-height: 22px; margin-bottom: 5px;color:#006699; "
    u"font-size:14px\" face=\"simsun\">%s</font></dl><div style=\"clear:both\"></div></dt>";

// Answers the "disconnected, reconnecting" line of the private view once the room is back.
constexpr WCHAR kReconnectedLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#008000\"><b>【系统提示】: </b>"
    u"房间已重新连接。</font></dt>";

std::atomic<uint32_t> g_login_sequence{10000};
const gep_msg_empty kEmptyBody;

void CopyBlock(const std::vector<uint8_t>& from, uint8_t (&to)[16]) {
  std::fill(std::begin(to), std::end(to), 0);
  std::copy_n(from.begin(), std::min<size_t>(from.size(), 16), to);
}

std::vector<uint8_t> Block16(const std::vector<uint8_t>& from) {
  std::vector<uint8_t> out(from.begin(), from.begin() + std::min<size_t>(from.size(), 16));
  out.resize(16, 0);
  return out;
}

// The room login record: the entry's fields in its order. The stream type and the sequence
// travel in the address record next to the address text.
gep_msg_260 RoomLoginRecord(const RoomEntry& entry) {
  gep_msg_260 login;
  gep_room_credentials& c = login.credentials;
  c.user_id = entry.userId;
  c.room_id = entry.roomId;
  c.sessionid = Block16(entry.sessionId);
  c.srvsessionid = Block16(entry.roomKey);
  c.rpasswd = Block16(entry.proof);
  c.value1 = entry.presence;
  c.value2 = entry.hasVideo;
  c.value3 = entry.hasAudio;
  c.value4 = static_cast<uint32_t>(entry.levelIndex);
  c.server.id = entry.streamType;
  c.server.port = entry.sequence;
  c.server.addr = std::u16string(entry.address.view());
  return login;
}

// The part of a bulletin before the last version marker; an empty marker marks nothing.
CString BulletinShownText(const CString& text, const CString& marker) {
  if (marker.IsEmpty()) return text;
  int last = -1;
  for (int at = text.Find(marker.GetString()); at >= 0;
       at = text.Find(marker.GetString(), at + marker.GetLength()))
    last = at;
  return last >= 0 ? text.Left(last) : text;
}

CString SkinFolder() {
  return GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
}

}  // namespace

CString CChatRoomWnd::BulletinHtml(const CString& bulletin) const {
  const CString marker = GetConfigText(u"IDS_VERSION_BROAD_GUID");
  return FormatChecked(kBulletinTemplate, {HtmlEscapeAttribute(SkinFolder()),
                                           HtmlEscape(BulletinShownText(bulletin, marker))});
}

void CChatRoomWnd::RegisterSessionHandlers(RoomDispatchTable& table) {
  table.OnEvent(KYCOM_EVENT_CONNECTED,
                [](CChatRoomWnd& room, const SessionMessageRecord&) { room.OnSessionConnected(); });
  table.OnEvent(KYCOM_EVENT_CLOSED,
                [](CChatRoomWnd& room, const SessionMessageRecord&) { room.OnSessionClosed(); });
  table.On<0x105, &CChatRoomWnd::OnRoomLoginAnswer>();
  table.On<0x1D, &CChatRoomWnd::OnKeepAliveAnswer>();
  table.On<0x114, &CChatRoomWnd::OnUserEnterLeave>();
}

// ---- Entering and leaving ---------------------------------------------------------------------

LRESULT CChatRoomWnd::OnHostEnterRoom(WPARAM server_entry, LPARAM room_entry) {
  std::unique_ptr<ServerEntry> server(reinterpret_cast<ServerEntry*>(server_entry));
  std::unique_ptr<RoomEntry> entry(reinterpret_cast<RoomEntry*>(room_entry));
  if (!server) return 0;  // the current session stays as it is
  const bool same_room = !entry || entry->roomId == m_roomEntry.roomId;
  // The room asked for itself and came back on its own connection before the entry came: a
  // second login would only throw the live one out.
  if (same_room && m_recovery.TakeUnneededEntry()) {
    if (m_hMainWnd != nullptr) ::PostMessageW(m_hMainWnd, WM_HOST_STATUS, 0, 2);
    return 0;
  }
  if (!same_room) {
    // Lines of the room being left would show in the next one.
    ClearChatQueue();
    // Another room is another visit.
    m_visitBalancesTaken = false;
  }
  // The connection it replaces goes now, silent or not: its server, should it read it again,
  // finds the new login to be the newer one. A room that was lost stays lost until a login is
  // accepted. Another room is not told it is back (End).
  if (!same_room) m_recovery.End();
  m_recovery.Enter(GetTickCount64());
  CloseSession();
  ScheduleRecovery();
  m_adminFieldsLoaded = false;  // until this entry's login answer brings the room's lists
  if (entry) m_roomEntry = *entry;
  auto session =
      std::make_unique<KyComSession>(m_hWnd, CString(), std::vector<ServerEntry>{*server}, 0);
  AdoptSession(std::move(session));
  m_pSession->Connect();
  // An attempt that could not even start reports nothing: without this the room would wait
  // for an event that never comes.
  if (!m_pSession->started()) OnSessionClosed();
  return 0;
}

LRESULT CChatRoomWnd::OnHostEnterRoomRelay(WPARAM, LPARAM main_window) {
  m_hMainWnd = reinterpret_cast<HWND>(main_window);
  return 0;
}

LRESULT CChatRoomWnd::OnHostUrlTable(WPARAM settings, LPARAM own_user) {
  if (auto* user = reinterpret_cast<OwnUser*>(own_user); user != nullptr) {
    m_pOwnUser = user;
    // The lobby hands its record over with every entry, the one after its own new login too:
    // only a visit's first entry starts its balances.
    if (!m_visitBalancesTaken) {
      m_startBalance2 = user->balance2;
      m_startCoins = user->coins;
    }
  }
  m_pLobbySettings = reinterpret_cast<LobbySettings*>(settings);
  if (m_pLobbySettings == nullptr) return 0;
  m_roomPictureUrl = m_pLobbySettings->GetUrl(u"roompic");
  if (m_toolWnd.HasWindow()) {
    m_toolWnd.LoadGiftXml(0);
    if (m_groupGiftDlg.m_hWnd != nullptr) m_groupGiftDlg.SetGiftList(m_toolWnd.groups());
    if (m_wordBigGiftDlg.m_hWnd != nullptr && !m_toolWnd.m_gifts.empty())
      m_wordBigGiftDlg.SetWorldProps(m_toolWnd.m_gifts);
  }
  // Faces in chat lines come from the program's own pictures where it has them.
  m_facePictures.clear();
  for (const auto& [group, items] : m_pLobbySettings->faces)
    for (const FaceItem& face : items) m_facePictures.emplace(face.index, face.path);
  // The children share one read-only copy of the catalogue; a later table replaces it whole.
  const FaceMapSnapshot faces = std::make_shared<const FaceMap>(m_pLobbySettings->faces);
  SendMessage(WM_ROOM_FORWARD_FACE_MAP, 0, reinterpret_cast<LPARAM>(&faces));
  return 0;
}

LRESULT CChatRoomWnd::OnRoomLeave(WPARAM, LPARAM) {
  ShowGiftStatistics();
  return 0;
}

LRESULT CChatRoomWnd::OnEntryTimedOut(WPARAM, LPARAM) {
  // A login the server took is the entry, however late: the box would tell of a time-out the
  // user no longer has, and ending it would take the room from a server that holds him in it.
  if (m_recovery.logged_in()) return kRoomWasEntered;
  const bool returning = m_recovery.returning();
  // A returning entry's login stays out (its acceptance is the entry); one with no login out,
  // or a first entry's, ends here. The recovery counts a first entry's login as given up: its
  // server may still read it.
  if (m_recovery.GiveUpLogin(GetTickCount64())) CloseSession();
  ScheduleRecovery();
  if (returning) {
    // The room stays lost, says so, and asks for itself after its pause as after any failed
    // re-entry.
    PostNetState();
  }
  return 0;
}

// ---- Login ------------------------------------------------------------------------------------

uint16_t CChatRoomWnd::TakeLoginSequence() {
  return static_cast<uint16_t>(g_login_sequence.fetch_add(1) & 0xFFFF);
}

DWORD CChatRoomWnd::KeepAliveIntervalOf(const std::vector<uint16_t>& heart_time) {
  if (heart_time.empty() || heart_time.front() == 0) return kDefaultKeepAliveMs;
  // A heart time below the library's own keep-alive period would call every healthy
  // connection unstable.
  return std::max<DWORD>(static_cast<DWORD>(heart_time.front()) * 1000, kLibraryKeepAliveMs);
}

void CChatRoomWnd::OnSessionConnected() {
  // The login waits for the server to answer a probe on the connection (RoomRecovery).
  m_recovery.Connected(GetTickCount64());
  RunRecovery();
}

void CChatRoomWnd::SendRoomLogin() {
  if (!m_pSession || m_pSession->connection() == nullptr) return;
  uint8_t peer_sid[16];
  uint8_t self_sid[16];
  CopyBlock(m_roomEntry.sessionId, peer_sid);
  CopyBlock(m_roomEntry.roomKey, self_sid);
  const kycom_context_header header(peer_sid, self_sid, m_roomEntry.userId, m_roomEntry.roomId, 0);
  m_roomEntry.address = u"0.0.0.0";
  m_roomEntry.sequence = TakeLoginSequence();
  m_roomEntry.hasVideo = HasVideoDevice() ? 1 : 0;
  m_roomEntry.hasAudio = HasAudioInput() ? 1 : 0;
  m_roomEntry.streamType =
      m_pOwnUser != nullptr ? static_cast<uint8_t>(m_pOwnUser->sendStreamType & 0xFF) : 0;
  const gep_msg_260 login = RoomLoginRecord(m_roomEntry);
  if (m_pSession->Send(kRoomLoginType, &login, nullptr, &header) == 0) {
    m_recovery.LoginSent(GetTickCount64());
    ScheduleRecovery();
  }
}

void CChatRoomWnd::OnRoomLoginAnswer(const gep_msg_261& msg, const SessionMessageRecord&) {
  if (msg.result < 0) {
    const CString text = LobbyErrorText(msg.result);
    const WPARAM upgrade =
        msg.result == kRoomFull && m_pOwnUser != nullptr && m_pOwnUser->rank < 2 ? 1 : 0;
    if (g_RoomHostCallback != nullptr)
      g_RoomHostCallback(WM_HOST_MESSAGE_TEXT, upgrade, NewHostText(text));
    m_reconnectAllowed = 0;
    m_recovery.End();
    ScheduleRecovery();
    if (m_pOwnUser != nullptr) m_pOwnUser->loggedIn = 0;
    if (CWnd* host = GetParent()) host->PostMessage(WM_CLOSE, 0, 0);
    return;
  }

  // 1. The watchdog: always started, so a room whose server names no heart time is watched too.
  // The server clock is epoch seconds (seal expiries are compared with it): the "GMT" pair
  // sets it below; until then the local clock stands in.
  m_serverClock = static_cast<int64_t>(std::time(nullptr));
  if (m_pSession) m_pSession->Send(kKeepAliveType, &kEmptyBody);
  StartRoomTimer(ROOM_TIMER_WATCHDOG, kWatchdogMs);
  // 2, 3. The connection is judged by its keep-alive period from now on.
  m_recovery.LoggedIn(GetTickCount64(), KeepAliveIntervalOf(msg.ie_heart_time));
  ScheduleRecovery();
  OnRoomBack();
  if (m_pOwnUser != nullptr) m_pOwnUser->loggedIn = 1;
  m_bannerUsed = 0;

  // 4. A newer answer replaces one still being applied.
  if (m_loginAnswer) {
    ReleaseLoginAnswer(std::move(m_loginAnswer));
    ++m_loginGeneration;
  }
  if (msg.user_lists.empty()) return;

  // 5. Own presence.
  if (m_pOwnUser != nullptr) {
    m_pOwnUser->visible = m_roomEntry.presence & 1;
    const LPARAM state = m_pOwnUser->visible ? 0 : (m_pOwnUser->level < 21 ? 1 : 2);
    if (m_hMainWnd != nullptr) ::PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 4, state);
  }

  // 6. The members, each with its enter line and badges. The lists they replace are freed in
  // parts (ScheduleRelease), not here.
  ClearRoomUsers();
  const std::vector<gep_room_user>& entries = msg.user_lists.front();
  // The list and its index grow slice by slice (ApplyLoginMembers), the index shard by shard.
  int64_t gmt = 0;
  for (const gep_name_value& pair : msg.extensions) {
    CString name(std::u16string_view(pair.name));
    name.MakeUpper();
    if (name == u"GMT") {
      gmt = ParseUserId(CString(std::u16string_view(pair.value)));
      break;
    }
  }
  m_loginGmt = gmt;
  m_loginNext = 0;
  m_loginSlices = 0;
  m_loginFinishStep = 0;
  // The panel is filled part by part with the slices; the items it had are freed with the
  // room's old list.
  if (m_memberWnd.HasWindow()) {
    MemberReloadBegin begin{entries.size(), &m_leftovers};
    m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD_BEGIN,
                            reinterpret_cast<LPARAM>(&begin));
    ScheduleRelease();
  }
  if (!ApplyLoginSlice(msg)) {
    // The rest follows in slices; the dispatch keeps this record for them.
    m_holdLoginAnswer = true;
    PostNextLoginSlice(++m_loginGeneration);
  }
}

bool CChatRoomWnd::ApplyLoginSlice(const gep_msg_261& msg) {
  // The whole slice, the panel's part included, keeps to the budget in real time: on a busy
  // machine the thread gets the CPU in bits, and what a slice costs in CPU time can take many
  // times as long.
  const auto deadline = std::chrono::steady_clock::now() + m_loginSliceBudget;
  const bool members_left = m_loginNext < msg.user_lists.front().size();
  if (members_left && !ApplyLoginMembers(msg, deadline)) return false;
  // A slice that added members may have used its budget: the steps after them then start in
  // the next one.
  return FinishRoomLogin(msg, deadline, !members_left);
}

bool CChatRoomWnd::ApplyLoginMembers(const gep_msg_261& msg,
                                     std::chrono::steady_clock::time_point deadline) {
  using clock = std::chrono::steady_clock;
  ++m_loginSlices;
  const std::vector<gep_room_user>& entries = msg.user_lists.front();
  // The clock is read every few members (a member costs some microseconds, a look at the clock
  // far less), so that a slice the scheduler held up ends soon after it runs again.
  constexpr size_t kMembersPerLook = 4;
  // Members go to the panel in parts of at most this many: a part's panel work (its items,
  // sorted in) cannot be cut short, so its size bounds how far a slice can overrun.
  constexpr size_t kMembersPerPart = 128;
  while (m_loginNext < entries.size()) {
    const size_t listed = m_users.size();
    // The panel's part of a member costs about twice the room's, and runs after it: the room
    // takes a third of what is left of the budget.
    const auto part_start = clock::now();
    const auto room_deadline = part_start + (deadline - part_start) / 3;
    const size_t part_end = std::min(entries.size(), m_loginNext + kMembersPerPart);
    while (m_loginNext < part_end) {
      const size_t end = std::min(part_end, m_loginNext + kMembersPerLook);
      for (; m_loginNext < end; ++m_loginNext) AddLoginMember(entries[m_loginNext]);
      if (clock::now() >= room_deadline) break;
    }
    // This part's members go to the panel in the same slice; it reads them during the call.
    if (m_memberWnd.HasWindow() && m_users.size() > listed) {
      MemberSpan span{&m_users, listed, m_users.size() - listed};
      m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_RELOAD_PART,
                              reinterpret_cast<LPARAM>(&span));
    }
    if (m_loginNext < entries.size() && clock::now() >= deadline) return false;
  }
  return true;
}

void CChatRoomWnd::AddLoginMember(const gep_room_user& entry) {
  RoomUser user;
  FillRoomUser(user, entry);
  const bool own = m_pOwnUser != nullptr && m_pOwnUser->idText == user.idText;
  if (own) {
    m_pOwnUser->adminRole = user.adminRole;
    m_pOwnUser->balance2 = user.balance2;
    m_pOwnUser->coins = user.coins;
    m_pOwnUser->level = user.level;
    m_pOwnUser->rank = user.rank;
    // The visit's starting balances come from its first login: the login after a reconnect
    // is the same visit, and the coins spent before it still count at the end.
    if (!m_visitBalancesTaken) {
      m_startBalance2 = user.balance2;
      m_startCoins = user.coins;
      m_visitBalancesTaken = true;
    }
  }
  const bool hidden_self = own && m_pOwnUser->visible == 0;
  if (!hidden_self)
    AppendHtml(BuildUserTitleHtml(0, user.nick, user.idText, CString(), user.level, 1), 0,
               LineKind::kEnterLeave);
  if (m_loginGmt > 0) m_serverClock = m_loginGmt;
  ApplyUserBadges(user, entry, !hidden_self, 1);
  AddRoomUser(std::move(user));
}

LRESULT CChatRoomWnd::OnLoginSlice(WPARAM generation, LPARAM) {
  if (!m_loginAnswer || generation != m_loginGeneration) return 0;  // dropped or superseded
  const gep_msg_261* msg = m_loginAnswer->Payload<gep_msg_261>();
  if (msg == nullptr || msg->user_lists.empty()) {
    DropLoginInProgress();
    return 0;
  }
  if (!ApplyLoginSlice(*msg)) {
    PostNextLoginSlice(generation);
    return 0;
  }
  ReleaseLoginAnswer(std::move(m_loginAnswer));
  // What arrived meanwhile, in its order; a second login answer among it starts its own slices
  // and holds the rest again.
  ChatBacklog held = std::move(m_heldDuringLogin);
  m_heldDuringLogin.Clear();
  ChargeHeld();
  while (!held.empty()) {
    ChatQueue::Entry entry = held.Pop();
    if (m_loginAnswer) {
      HoldDuringLogin(std::move(entry));
      continue;
    }
    OnSessionMessage(entry.message, reinterpret_cast<WPARAM>(entry.record.release()),
                     entry.session);
  }
  return 0;
}

void CChatRoomWnd::PostNextLoginSlice(WPARAM generation) {
  // After what waits (input, paints, timers, the desktop's events): a plain post would come
  // before all of them until the last member is in.
  platform::wnd::PostWhenIdle(m_hWnd, WM_ROOM_LOGIN_SLICE, generation, 0);
}

void CChatRoomWnd::DropLoginInProgress() {
  ReleaseLoginAnswer(std::move(m_loginAnswer));
  m_holdLoginAnswer = false;
  m_heldDuringLogin.Clear();
  ChargeHeld();
  ++m_loginGeneration;
}

void CChatRoomWnd::ReleaseLoginAnswer(SessionRecordPtr answer) {
  if (!answer) return;
  // The room holds the record alone: its member lists are taken out and the rest freed now.
  if (gep_msg_261* msg = answer->MutablePayload<gep_msg_261>())
    for (std::vector<gep_room_user>& list : msg->user_lists) m_leftovers.Take(std::move(list));
  ScheduleRelease();
}

void CChatRoomWnd::ScheduleRelease() {
  if (m_releasePosted || m_leftovers.empty() || m_hWnd == nullptr) return;
  // After what waits, as the login's slices are: the two take turns.
  m_releasePosted = platform::wnd::PostWhenIdle(m_hWnd, WM_ROOM_RELEASE_SLICE, 0, 0);
}

LRESULT CChatRoomWnd::OnReleaseSlice(WPARAM, LPARAM) {
  m_releasePosted = false;
  m_leftovers.ReleaseUntil(std::chrono::steady_clock::now() + m_loginSliceBudget);
  ScheduleRelease();
  return 0;
}

bool CChatRoomWnd::FinishRoomLogin(const gep_msg_261& msg,
                                   std::chrono::steady_clock::time_point deadline,
                                   bool at_least_one) {
  // Each step is short; together (the own settings read, the views' pages, the notices of the
  // pairs) they can take many times the budget on a busy machine.
  using Step = void (CChatRoomWnd::*)(const gep_msg_261&);
  static constexpr Step kSteps[] = {
      &CChatRoomWnd::ApplyLoginRoomRecord, &CChatRoomWnd::ApplyLoginServerText,
      &CChatRoomWnd::ApplyLoginPairs,      &CChatRoomWnd::ApplyLoginMikeQueue,
      &CChatRoomWnd::ShowEnteredRoom,      &CChatRoomWnd::ApplyOwnRoomOptions,
      &CChatRoomWnd::StartRoomServices,
  };
  for (bool first = at_least_one; m_loginFinishStep < std::size(kSteps); first = false) {
    if (!first && std::chrono::steady_clock::now() >= deadline) return false;
    (this->*kSteps[m_loginFinishStep++])(msg);
  }
  return true;
}

void CChatRoomWnd::ApplyLoginRoomRecord(const gep_msg_261& msg) {
  // 7. The room record: bulletins, welcome, number, name and settings.
  CString welcome_line;
  if (!msg.rooms.empty()) {
    const gep_room_record& room = msg.rooms.front();
    m_currentRoom.bulletins.clear();
    m_enteredRoom.bulletins.clear();
    m_filteredPosts.clear();
    m_bulletinBarText.Empty();
    m_adminFieldsLoaded = true;
    for (const gep_post_item& post : room.posts) {
      if (post.value1 != 0) continue;
      RoomBulletin bulletin;
      bulletin.kind = static_cast<int32_t>(post.type);
      bulletin.senderId = post.user_id;
      bulletin.text = CString(std::u16string_view(post.kadmessage));
      if (bulletin.kind == 0) {
        m_currentRoom.welcome = bulletin.text;
        m_enteredRoom.welcome = bulletin.text;
        RoomUser* sender = FindUserById(post.user_id);
        if (!bulletin.text.IsEmpty() && sender != nullptr &&
            (m_pOwnUser == nullptr || sender->idText != m_pOwnUser->idText)) {
          const CString prefix = FormatChecked(LoadResString(kWelcomeString),
                                               {BuildUserLinkHtml(sender, u"#DE00FF", u"red", 0)});
          welcome_line =
              FormatChatHtml(bulletin.text, prefix, CString(), CString(), nullptr, &m_faceFiles);
          m_welcomeSender = post.user_id;
        }
      } else if (bulletin.kind == 1) {
        m_bulletinBarText = bulletin.text;
      } else if (bulletin.kind >= 3 && bulletin.kind <= 999) {
        m_currentRoom.bulletins.push_back(bulletin);
        m_enteredRoom.bulletins.push_back(bulletin);
      } else if (bulletin.kind >= 1000 && bulletin.kind <= 1999) {
        m_filteredPosts.push_back(bulletin);
      }
    }
    for (const RoomBulletin& bulletin : m_currentRoom.bulletins) {
      if (m_html[kChatView1].m_hWnd == nullptr) break;
      AppendHtml(BulletinHtml(bulletin.text), 1, LineKind::kNotice);
    }
    if (!m_currentRoom.bulletins.empty())
      StartRoomTimer(ROOM_TIMER_BULLETIN_REPEAT, kBulletinRepeatMs);
    AppendHtml(welcome_line, 1, LineKind::kNotice);

    for (RoomInfoRecord* record : {&m_currentRoom, &m_enteredRoom}) {
      record->number = room.room_id;
      record->name = CString(std::u16string_view(room.text));
      record->flags = room.value1;
    }
    ApplyRoomFlags(room.value1);
    if (m_hMainWnd != nullptr) {
      PostHostMessage(m_hMainWnd, WM_ROOM_STATUS_EVENT, 0,
                      NewHostText(FormatChecked(
                          u"(%d)%s", {static_cast<int64_t>(room.room_id), m_currentRoom.name})));
    }
  }
}

void CChatRoomWnd::ApplyLoginServerText(const gep_msg_261& msg) {
  // 8. The server text.
  if (!msg.entries.empty()) {
    const gep_entry_record& text = msg.entries.front();
    m_serverText.value = static_cast<int32_t>(text.value1);
    const gep_text* fields[5] = {&text.type, &text.id, &text.name, &text.url, &text.desc};
    for (int i = 0; i < 5; ++i) m_serverText.texts[i] = CString(std::u16string_view(*fields[i]));
    // The record is the room's own platform: its name is what broadcasts name the platform by.
    m_ownPlatformText = m_serverText.texts[2];
  }
}

void CChatRoomWnd::ApplyLoginPairs(const gep_msg_261& msg) {
  // 9. The pairs carry the activity notices of the moment of entry (mayor and madam, the side
  // pane, the reign notice), in the keyed notices' text form.
  for (const gep_name_value& pair : msg.extensions) {
    const CString value(std::u16string_view(pair.value));
    if (!value.IsEmpty()) OnMajorNotify(value.GetString());
  }
}

void CChatRoomWnd::ApplyLoginMikeQueue(const gep_msg_261& msg) {
  // 10, 11. The member panel has the list already, handed over with the slices (sent: a post
  // would hand it records that the next enter notice may already have moved).
  if (!msg.id_lists.empty() && !msg.id_lists.front().empty()) {
    for (int64_t id : msg.id_lists.front()) {
      const int at = FindUserIndex(id);
      if (at < 0) continue;
      RoomUser& user = m_users[at];
      if (const int mark = TitleMarkOf(user.idText); mark != 0) user.titleMark = mark;
      user.micState = 6;
      m_micQueue.push_back(&user);
    }
    FlushMemberChanges();
    if (m_memberWnd.HasWindow())
      m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_QUEUE,
                              reinterpret_cast<LPARAM>(&m_micQueue));
  }
}

void CChatRoomWnd::ShowEnteredRoom(const gep_msg_261&) {
  // 12. Show the room and the own name and level.
  if (m_hMainWnd != nullptr) {
    ::PostMessageW(m_hMainWnd, WM_HOST_ROOM_ENTERED, 0, 1);
    if (m_pOwnUser != nullptr && FindUserByIdText(m_pOwnUser->idText) != nullptr) {
      PostHostMessage(
          m_hMainWnd, WM_ROOM_STATUS_EVENT, 2,
          NewHostText(FormatChecked(u"%s(%s)", {m_pOwnUser->nick, m_pOwnUser->idText})));
      int level = GetEffectiveLevel(m_pOwnUser);
      if (level == 11 && m_pOwnUser->level == 10 && m_pOwnUser->adminRole != 2) level = 10;
      // Kind 3 is read, not freed: the name lives to the end of the process.
      ::PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 3,
                     reinterpret_cast<LPARAM>(UserLevel::NameText(level)));
    }
  }

  // 13.
  m_recovery.Shown();
  StartRoomTimer(ROOM_TIMER_MEDIA_ADDRESS, kMediaAddressAfterLoginMs);
}

void CChatRoomWnd::ApplyOwnRoomOptions(const gep_msg_261&) {
  // 14. The own view options.
  if (m_pOwnUser != nullptr) {
    if (LoadSaveRoomSettings(m_pOwnUser->idText, 1) == 1) ApplyRoomSettings();
    if (m_pOwnUser->level < 20 && m_toolBar.HasWindow()) m_toolBar.HideToolButton5();
  }
}

void CChatRoomWnd::StartRoomServices(const gep_msg_261&) {
  // 15 to 17.
  if (m_pSession) m_pSession->Send(kPlatformListType, &kEmptyBody);
  if (m_pLobbySettings != nullptr && m_html[kGameView].m_hWnd != nullptr) {
    const CString game = m_pLobbySettings->GetUrl(u"game_mordal");
    if (IsWebAddress(game)) m_html[kGameView].Navigate2(game);
  }
  PostMessage(WM_SIZE, 0, 0);
}

void CChatRoomWnd::ApplyRoomFlags(uint32_t flags) {
  // Bits only switch the window flags on; a clear bit leaves a flag as it was.
  if (flags & 0x200) m_roomFlagActingMike = 1;
  if (flags & 0x100) m_roomFlagNoPrivateMike = 1;
  if (flags & 0x400) m_roomFlagNoPrivateChat = 1;
  if (flags & 0x1000) {
    m_roomFlagMikeQueue = 1;
    if (m_toolWnd.HasWindow() && m_pLobbySettings != nullptr) m_toolWnd.LoadGiftXml(1);
  }
}

// ---- Keep-alive and the end of a connection ---------------------------------------------------

void CChatRoomWnd::OnKeepAliveAnswer(const gep_msg_29& msg, const SessionMessageRecord&) {
  if (m_recovery.phase() == RoomRecovery::Phase::kLoggingIn) {
    // A probe on an entry's connection: the server reads it. The login goes out now, or, when
    // its answer can no longer come, the check of whether the server took it.
    m_recovery.Answered(GetTickCount64());
    RunRecovery();
    return;
  }
  if (msg.result < 0) {
    const CString known = GetErrorText(static_cast<uint32_t>(msg.result));
    ShowSystemLine(
        known.IsEmpty()
            ? FormatChecked(u"%0x", {static_cast<int64_t>(static_cast<uint32_t>(msg.result))})
            : known,
        0x1D, LineKind::kNotice);
    return;
  }
  if (m_hMainWnd != nullptr)
    ::PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 6, static_cast<LPARAM>(msg.server_time));
  // The connection that went silent is answered again: the room is back on it. An entry the
  // lobby still hands over for the ask is not taken (TakeUnneededEntry).
  if (m_recovery.Answered(GetTickCount64())) {
    ScheduleRecovery();
    OnRoomBack();
  }
}

void CChatRoomWnd::OnLoginCheckAnswer(bool logged_in) {
  m_recovery.Checked(logged_in, GetTickCount64());
  if (!logged_in) {
    std::fprintf(stderr, "room: the room login was read and not taken, entering again\n");
    RestartRecovery();
    return;
  }
  // The server took the login whose answer the library dropped: the room is back on this
  // connection with the members and settings it knew. A second login would throw this one out.
  std::fprintf(stderr, "room: the room login's answer was lost and the login taken\n");
  if (m_pSession) m_pSession->Send(kKeepAliveType, &kEmptyBody);
  StartRoomTimer(ROOM_TIMER_WATCHDOG, kWatchdogMs);
  ScheduleRecovery();
  OnRoomBack();
  if (m_pOwnUser != nullptr) m_pOwnUser->loggedIn = 1;
  StartRoomTimer(ROOM_TIMER_MEDIA_ADDRESS, kMediaAddressAfterLoginMs);
}

void CChatRoomWnd::OnRoomBack() {
  if (m_recovery.TakeTold() && m_html[kChatView1].m_hWnd != nullptr)
    AppendHtml(kReconnectedLine, 1, LineKind::kNotice);
  if (m_hMainWnd != nullptr)
    ::PostMessageW(m_hMainWnd, WM_HOST_NET_STATE, 2,
                   static_cast<LPARAM>(RoomRecovery::Header::kNormal));
}

void CChatRoomWnd::OnSessionClosed() {
  const bool had_logged_in = m_recovery.logged_in();
  CloseSession();
  if (m_reconnectAllowed == 0 || (m_pOwnUser != nullptr && m_pOwnUser->loggedIn == 0)) {
    m_recovery.End();
    ScheduleRecovery();
    return;
  }
  // A login out on it is over (a first entry's failure is the user's to try again); a
  // logged-in connection is lost and the room asks for itself.
  m_recovery.Closed(GetTickCount64());
  ScheduleRecovery();
  if (had_logged_in) PostNetState();  // reconnecting
}
