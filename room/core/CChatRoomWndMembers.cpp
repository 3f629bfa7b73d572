// Members entering and leaving (notice 0x114), the user list with its id index, and the
// member panel's batches of changes.
#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <vector>

#include "client/CheckedFormat.h"
#include "client/HostMessageBox.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "platform/wnd/flash_window.h"
#include "platform/wnd/posted_records.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/core/RoomSessionMessages.h"
#include "room/media/AvMedia.h"
#include "room/members/MemberUpdate.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

constexpr UINT kEnterLineString = 10212;
constexpr UINT kLeaveLineString = 10213;
constexpr UINT kRoomClosedString = 10214;
constexpr UINT kRoomWordString = 10571;
constexpr const WCHAR* kUnlistedMembersText =
    u"房间人数过多，成员列表只列出部分成员，成员人数仍计全部";

bool IsSeal(int32_t value) { return value > 10000 && value < 50000; }

}  // namespace

// ---- The user list ----------------------------------------------------------------------------

void CChatRoomWnd::ClearRoomUsers() {
  m_micQueue.clear();       // it points into the list
  m_memberChanges.clear();  // of the list that goes: the panel is given the new one whole
  m_leftovers.Take(m_userIndex.TakeShards());
  m_leftovers.Take(std::move(m_users));
  m_unlistedMembers = {};
  m_unlistedBeyond = 0;
  m_toldUnlisted = m_unlistedToTell = false;
  ChargeMembers();
  ScheduleRelease();
}

void CChatRoomWnd::ChargeMembers() {
  m_memoryBudget.SetMembers(m_users.size() * RoomMemoryBudget::kListedMemberBytes);
  m_memoryBudget.SetUnlisted(m_unlistedMembers.size() * RoomMemoryBudget::kUnlistedMemberBytes);
  if (UnlistedCount() == 0) m_toldUnlisted = false;
}

void CChatRoomWnd::ChargeHeld() {
  m_memoryBudget.SetHeld(m_heldDuringLogin.bytes() +
                         m_heldDuringLogin.pinned() * RoomMemoryBudget::kPinnedRecordBytes);
}

void CChatRoomWnd::ListOrCountArrival(RoomUser user, bool own_subject) {
  const int64_t id = ParseUserId(user.idText);
  const bool always = own_subject || user.adminRole > 0 || TitleMarkOf(user.idText) != 0 ||
                      (user.micState >= 2 && user.micState <= 6);
  if (always || (!m_unlistedMembers.contains(id) &&
                 m_memoryBudget.MemberFits(RoomMemoryBudget::kListedMemberBytes))) {
    m_unlistedMembers.erase(id);
    AddRoomUser(std::move(user));
    return;
  }
  if (m_unlistedMembers.contains(id)) return;  // a repeated arrival
  if (m_memoryBudget.UnlistedIdFits())
    m_unlistedMembers.insert(id);
  else
    ++m_unlistedBeyond;
  ChargeMembers();
  if (m_toldUnlisted) return;
  m_toldUnlisted = m_unlistedToTell = true;
  std::fprintf(stderr, "room: the member budget is full, members entering are counted only\n");
  // Told when the lines of the burst have passed, as the chat queue tells what it skipped.
  if (!m_chatTimerRunning) TellUnlistedMembers();
}

void CChatRoomWnd::TellUnlistedMembers() {
  if (!std::exchange(m_unlistedToTell, false)) return;
  ++m_releasing;  // at once, after the queue's own reports
  ShowSystemLine(kUnlistedMembersText, 0x114, LineKind::kNotice);
  --m_releasing;
}

RoomUser& CChatRoomWnd::AddRoomUser(RoomUser user) {
  const int64_t id = ParseUserId(user.idText);
  m_users.push_back(std::move(user));
  m_userIndex[id] = m_users.size() - 1;
  ChargeMembers();
  return m_users.back();
}

void CChatRoomWnd::RemoveRoomUser(int64_t id) {
  const int at = FindUserIndex(id);
  if (at < 0) return;
  m_micQueue.clear();  // it may point at the moved record
  m_userIndex.Erase(id);
  const size_t last = m_users.size() - 1;
  if (static_cast<size_t>(at) != last) {
    m_users[at] = std::move(m_users[last]);
    m_userIndex[ParseUserId(m_users[at].idText)] = at;
  }
  m_users.pop_back();
  ChargeMembers();
}

int CChatRoomWnd::FindUserIndex(int64_t id) {
  if (id <= 0) return -1;
  auto in_step = [this, id](size_t at) {
    return at < m_users.size() && ParseUserId(m_users[at].idText) == id;
  };
  if (const size_t* at = m_userIndex.Find(id); at != nullptr && in_step(*at))
    return static_cast<int>(*at);
  if (m_userIndex.size() == m_users.size()) return -1;
  // The list was changed without the index (tests, older callers): build it again once.
  m_userIndex.clear();
  for (size_t i = 0; i < m_users.size(); ++i) m_userIndex[ParseUserId(m_users[i].idText)] = i;
  if (const size_t* at = m_userIndex.Find(id); at != nullptr && in_step(*at))
    return static_cast<int>(*at);
  return -1;
}

int CChatRoomWnd::TitleMarkOf(const CString& idText) const {
  if (!m_mayorIdText.IsEmpty() && idText == m_mayorIdText) return 2;
  if (!m_madamIdText.IsEmpty() && idText == m_madamIdText) return 4;
  return 0;
}

bool CChatRoomWnd::ApplyUserBadges(RoomUser& user, const gep_room_user& entry, bool write_titles,
                                   int flag) {
  bool wrote_title = false;
  for (const gep_user_title& badge : entry.titles) {
    if (badge.value1 != entry.id) continue;
    const int32_t value = static_cast<int32_t>(badge.value2);
    const CString name(std::u16string_view(badge.title));
    if (flag == 0 && value == -2) {
      user.remark = name;
      continue;
    }
    if (value <= 0) continue;
    if (IsSeal(value)) {
      const bool valid = static_cast<int64_t>(badge.value3) > m_serverClock;
      user.seal = valid ? value : 0;
      user.sealExpiry = valid ? static_cast<int>(badge.value3) : user.sealExpiry;
      continue;
    }
    if (!write_titles) continue;
    AppendHtml(BuildUserTitleHtml(value, user.nick, user.idText, name, user.level, flag), 0,
               LineKind::kEnterLeave);
    wrote_title = true;
  }
  return wrote_title;
}

void CChatRoomWnd::PostMemberUpdate(int op, const RoomUser& user) {
  if (!m_memberWnd.HasWindow()) return;
  // Only the member's number waits (and a leaving member's id text): the panel reads the
  // listed record when the changes go, so a burst of arrivals costs no copy of each.
  m_memberChanges.push_back(
      {op, ParseUserId(user.idText), op == MEMBER_OP_REMOVE ? user.idText : CString()});
  if (m_memberFlushPosted || m_hWnd == nullptr) return;
  m_memberFlushPosted = PostMessage(WM_ROOM_MEMBER_CHANGES, 0, 0) != FALSE;
  if (!m_memberFlushPosted) FlushMemberChanges();
}

LRESULT CChatRoomWnd::OnMemberChanges(WPARAM, LPARAM) {
  m_memberFlushPosted = false;
  FlushMemberChanges();
  return 0;
}

void CChatRoomWnd::FlushMemberChanges() {
  if (m_memberChanges.empty()) return;
  std::vector<PendingMember> changes = std::move(m_memberChanges);
  m_memberChanges.clear();
  if (!m_memberWnd.HasWindow()) return;
  // Each change is read from the listed record as it is now, so a member's last change says
  // all his earlier ones do: only that one goes (an entry, a change or a leaving).
  std::vector<bool> last(changes.size(), false);
  {
    std::unordered_set<int64_t> seen;
    for (size_t i = changes.size(); i-- > 0;) last[i] = seen.insert(changes[i].id).second;
  }
  std::vector<RoomUser> removed;
  // Reserved whole: the batch points at its records.
  removed.reserve(
      static_cast<size_t>(std::count_if(changes.begin(), changes.end(), [](const PendingMember& c) {
        return c.op == MEMBER_OP_REMOVE;
      })));
  std::vector<MemberChange> batch;
  batch.reserve(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    if (!last[i]) continue;
    const PendingMember& change = changes[i];
    if (change.op == MEMBER_OP_REMOVE) {
      removed.emplace_back().idText = change.idText;
      batch.push_back({change.op, &removed.back(), 0});
      continue;
    }
    const int at = FindUserIndex(change.id);
    if (at < 0) continue;
    const RoomUser& user = m_users[static_cast<size_t>(at)];
    batch.push_back({change.op, &user, TitleMarkOf(user.idText)});
  }
  m_memberWnd.SetUnlistedCount(UnlistedCount());
  KeepViewsWithinShare();
  // Lent for the call only: the records are the room's own.
  MemberBatch lent{batch.data(), batch.size()};
  m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_BATCH, reinterpret_cast<LPARAM>(&lent));
  RefreshPickerCandidates();
  RefreshGroupGiftMembers();
}

// ---- Notice 0x114 -----------------------------------------------------------------------------

void CChatRoomWnd::OnUserEnterLeave(const gep_msg_276& msg, const SessionMessageRecord&) {
  if (msg.user_lists.empty() || msg.user_lists.front().empty()) return;
  const gep_room_user& subject = msg.user_lists.front().front();
  const int old_at = FindUserIndex(subject.id);
  RoomUser r;
  if (old_at >= 0) {
    const RoomUser& old = m_users[old_at];
    r.micState = old.micState;
    r.seal = old.seal;
    r.sealExpiry = old.sealExpiry;
  }
  FillRoomUser(r, subject);
  const bool own_subject = m_pOwnUser != nullptr && m_pOwnUser->idText == r.idText;
  CString pending;

  switch (msg.event) {
    case 0: {  // entered
      if (old_at < 0) {
        ListOrCountArrival(r, own_subject);
      } else if (m_users[old_at].idText == r.idText) {
        m_users[old_at] = r;
      } else {
        break;
      }
      if (m_pOwnUser != nullptr && !own_subject) {
        const CString nick = HtmlEscape(r.nick);
        pending = FormatChecked(
            LoadResString(kEnterLineString),
            {r.idText, nick, static_cast<int64_t>(r.rank), nick, LoadResString(kRoomWordString)});
        const CString title = BuildUserTitleHtml(0, r.nick, r.idText, CString(), r.level, 0);
        if (!title.IsEmpty()) pending.Empty();
        const bool wrote_title = ApplyUserBadges(r, subject, true, 0);
        if (const int at = FindUserIndex(subject.id); at >= 0) {
          m_users[at].seal = r.seal;
          m_users[at].sealExpiry = r.sealExpiry;
          m_users[at].remark = r.remark;  // the panel shows what the listed record holds
        }
        if (!wrote_title) AppendHtml(title, 0, LineKind::kEnterLeave);
      }
      PostMemberUpdate(MEMBER_OP_ADD, r);
      break;
    }
    case 1: {  // changed
      if (old_at < 0) break;
      m_users[old_at] = r;
      if (own_subject) {
        // Only what the server says about the account: the lobby's own fields (account,
        // password, stream types, raw level) stay, and a kicked account stays logged out.
        RoomUser& own = *m_pOwnUser;
        own.nick = r.nick;
        own.rank = r.rank;
        own.level = r.level;
        own.levelOdd = r.levelOdd;
        own.flagBit = r.flagBit;
        own.kind = r.kind;
        own.adminRole = r.adminRole;
        own.coins = r.coins;
        own.balance2 = r.balance2;
        own.entryFlag = r.entryFlag;
        own.seal = r.seal;
        own.sealExpiry = r.sealExpiry;
        if (m_hMainWnd != nullptr) {
          PostHostMessage(m_hMainWnd, WM_ROOM_STATUS_EVENT, 2,
                          NewHostText(FormatChecked(u"%s(%s)", {own.nick, own.idText})));
        }
      }
      PostMemberUpdate(MEMBER_OP_CHANGE, r);
      break;
    }
    case 2: {  // left
      if (old_at < 0) {
        // A member counted without a record: the count (and the tab with it) follows.
        if (m_unlistedMembers.erase(subject.id) > 0 ||
            (m_unlistedBeyond > 0 && m_unlistedBeyond-- > 0)) {
          ChargeMembers();
          PostMemberUpdate(MEMBER_OP_CHANGE, r);
        }
        break;
      }
      const RoomUser old = m_users[old_at];
      if (m_toolWnd.HasWindow()) m_toolWnd.UpdateTargetList(old, 0, 0);
      if (m_toolBar.HasWindow()) m_toolBar.UpdateTargetList(old, 0, 0, 0);
      pending = FormatChecked(LoadResString(kLeaveLineString),
                              {HtmlEscape(old.nick), LoadResString(kRoomWordString)});
      PostMemberUpdate(MEMBER_OP_REMOVE, old);
      StopMikeOfLeaving(old);
      RemoveRoomUser(subject.id);
      break;
    }
    case 3:  // logged in elsewhere
      // A login of ours that was given up and that the server read late throws the room's
      // connection out as another person's would: the room enters again instead of closing.
      if (m_recovery.TakeOwnElsewhere()) {
        std::fprintf(stderr, "room: thrown out by an earlier login of its own, entering again\n");
        RestartRecovery();
        break;
      }
      if (m_pOwnUser != nullptr) m_pOwnUser->loggedIn = 0;
      if (m_hMainWnd != nullptr) ::PostMessageW(m_hMainWnd, WM_HOST_ELSEWHERE_LOGIN, 0, 1);
      break;
    case 5:  // the room was closed
      // The box runs its own loop, which would dispatch more server messages (and perhaps the
      // room's end) under this handler: it is shown from a message of its own.
      m_reconnectAllowed = 0;
      PostMessage(WM_ROOM_CLOSED_BY_SERVER, 0, 0);
      break;
    default:
      break;
  }

  const bool enter_lines_hidden = (m_currentRoom.flags & 0x2) != 0 || m_viewState.comeIn != 0;
  if (!enter_lines_hidden) AppendHtml(pending, 0, LineKind::kEnterLeave);
  // The draw picker's candidates follow with the panel's batch (FlushMemberChanges).
}

void CChatRoomWnd::RefreshPickerCandidates() {
  // The picker's list follows the room while its pane is open, so a draw never lands on a user
  // who has left. A running draw keeps its list when nobody of its group is left.
  if (m_pickerOpen == 0 || !m_memberWnd.HasWindow()) return;
  const int group = m_checkWnd.Group();
  if (m_checkWnd.IsRunning() && !m_memberWnd.m_content.AnyInGroup(group)) return;
  m_checkWnd.SetCandidatesFrom(m_memberWnd.m_content, group);
}

void CChatRoomWnd::RefreshGroupGiftMembers() {
  // The open dialog follows the room, so its count and total leave out who has left; a hidden
  // one reads the panel again when it is shown.
  if (!m_groupGiftDlg.HasWindow() || !m_groupGiftDlg.IsWindowVisible()) return;
  m_groupGiftDlg.FollowMembers(m_memberWnd.m_content.members);
}

void CChatRoomWnd::StopMikeOfLeaving(const RoomUser& user) {
  for (int i = 0; i < kMikeSlotCount; ++i) {
    CAvMikeCtrl* mike = m_mikes[i].get();
    if (mike == nullptr || mike->GetUserIdText() != user.idText) continue;
    if (CWnd* host = GetParent()) {
      ::FlashWindow(host->m_hWnd, TRUE);
      if (host->IsIconic()) host->ShowWindow(SW_RESTORE);
    }
    const int flags = mike->GetState();
    if ((flags & kMikeOwn) == 0) AvMedia::StopDecode(mike->GetSlot());
    mike->SetState(flags | kMikeVideoOff | kMikeAudioOff, 1);
    mike->SetUser(CString(), CString(), -1);
    mike->Show(false);
    return;
  }
}

LRESULT CChatRoomWnd::OnRoomClosedByServer(WPARAM, LPARAM) {
  CWnd* parent = GetParent();
  const HWND host = parent != nullptr ? parent->m_hWnd : nullptr;
  // The box runs a loop in which the room may go: nothing of the window is used after it.
  LobbyMessageBox(LoadResString(kRoomClosedString), m_hWnd, 1);
  if (host != nullptr && ::IsWindow(host)) ::PostMessageW(host, WM_CLOSE, 0, 0);
  return 0;
}
