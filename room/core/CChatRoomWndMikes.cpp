// Mike, role, kick, mute and video-invite notifications (0x116, 0x118, 0x10C, 0x108, 0x10A,
// 0x120): the users' records, the mike slots' flags and decoding, the announcement lines and
// what they mean for the own user.
#include <cstdio>

#include "client/CheckedFormat.h"
#include "client/HostMessageBox.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/wnd/flash_window.h"
#include "platform/wnd/posted_records.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/core/RoomNotifyMessages.h"
#include "room/media/AvMedia.h"
#include "room/members/MemberUpdate.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

constexpr UINT kRoomWordString = 10571;
constexpr UINT kKindConfirmString = 10226;
constexpr UINT kKindVipString = 10227;
constexpr UINT kPrivateMikeOpenString = 10344;
constexpr UINT kViewerAskString = 10325;
// Every bit is set, so this value also contains the 0x2 and 0x4 media bits. OnVideoInviteRequest
// therefore compares against it before it reads value2 as a media word.
constexpr uint32_t kViewCut = 0xFFFFFFFFu;
constexpr int kSystemAdminLevel = 23;

// The server's media flags (0x2 video off, 0x4 audio off) as mike flag bits.
int ConvertMediaFlags(uint32_t media) {
  // Other bits of the word are dropped. A word of 0x6 gives both flags, 0x4 gives kMikeAudioOff
  // alone and 0 gives no flags. OnMikeState does the conversion in the other direction.
  return ((media & 0x2) ? kMikeVideoOff : 0) | ((media & 0x4) ? kMikeAudioOff : 0);
}

// Start lines by mike state: the user started it, or an operator put the user there.
struct StartLines {
  UINT self;
  UINT by_operator;
};
// States without a pair of their own fall to the last pair. That covers the private mike states 3
// and 4 which OnMikeStartNotify sets.
StartLines StartLinesOf(int micState) {
  if (micState == 2) return {10228, 10229};
  if (micState == 5) return {10230, 10231};
  return {10232, 10233};
}

// Kick texts by kick kind 0..2.
struct KickTexts {
  UINT others;          // line for the other members
  UINT own;             // line for the kicked user
  UINT box;             // the kicked user's notice
  // It also decides whether the room word is passed as the last argument, so it has to agree with
  // the placeholders of all three string resources in the row.
  bool names_room;      // the texts name the room ("房间")
  // The phrase has no subject, so it can follow either the target's name link or the "您" of the
  // kicked user's notice.
  const WCHAR* system;  // the system administrator's form
};
// The row is the kick kind itself. OnKickedNotify guards the index with kind < 3, so a new row
// needs that bound raised too. OnKickedBox gives kind 2 a meaning of its own: it closes the main
// window as well.
constexpr KickTexts kKickTexts[3] = {
    {10243, 10244, 10245, true, u"已经被系统管理员踢出房间"},
    {10246, 10247, 10248, true, u"已经被系统管理员踢出房间并拉黑"},
    {10249, 10250, 10251, false, u"已经被系统管理员踢出大厅并加入全站黑名单"},
};

}  // namespace

// The title mark is worked out on a copy, so the posted update carries it while the caller's
// record stays as it was.
void CChatRoomWnd::PostMemberChange(const RoomUser& user) {
  RoomUser copy = user;
  copy.titleMark = TitleMarkOf(user.idText);
  PostMemberUpdate(MEMBER_OP_CHANGE, copy);
}

// The kind fixes which slots count: 0 to 2 for kind 0, 3 to 12 for kinds 1 and 2, and 13 for kind
// 3. A slot outside its kind's range leaves the mike window alone, but the user's record is still
// updated. micState has to be set before the announcement, because StartLinesOf picks the text
// from it.
void CChatRoomWnd::OnMikeStartNotify(const gep_msg_278& msg, const SessionMessageRecord&) {
  // This is the user who goes on the mike. msg.user_id, looked up further down, is the one who put
  // the user there, and the two are equal when the user started it.
  const int64_t uid = msg.window.user_id;
  // The comparison is made unsigned, before the cast, so a huge value becomes -1 instead of a bad
  // array index.
  const int slot =
      msg.slot < static_cast<uint32_t>(kMikeSlotCount) ? static_cast<int>(msg.slot) : -1;
  const uint32_t kind = msg.window.value2;
  const uint32_t media = msg.window.flags;
  const int converted = ConvertMediaFlags(media);
  RoomUser* user = FindUserById(uid);
  const bool own = m_pOwnUser != nullptr && uid == OwnId();
  if (own) {
    // PreviewState hands this slot to StartLocalAudio when local audio is started, so it is kept
    // even though the slot itself is only used here.
    m_ownMikeSlot = slot;
    if (kind == 1) m_optionWnd.ShowPart(2, true);
    if (m_mediaDlg && m_mediaDlg->HasWindow()) m_mediaDlg->SetDeviceState(0);
  }
  // It can be null, either for slot -1 or for a slot without a window. slot_work does not check
  // it, so each call below tests it first.
  CAvMikeCtrl* mike = slot >= 0 ? m_mikes[slot].get() : nullptr;
  auto slot_work = [&](int flags, int connect) {
    // The own window shows no decoded stream, so flags and connect are ignored for it. The
    // kMikeOwn bit set here is what OnMikeStopNotify later uses to choose between ending the
    // capture and ending a decoder.
    if (own) {
      mike->SetState(kMikeAudioOff | kMikeOwn, 1);
    } else {
      // Decoding is started whatever connect says; connect only goes into the window's state and
      // decides whether the message below is posted. The last argument is true when the server's
      // audio-off bit is clear.
      mike->StartDecode(static_cast<int>(msg.window.value1), slot, (media & 0x4) == 0);
      mike->SetState(flags, connect);
      // The message returns through the routing table to OnMikeState, which turns the flags back
      // into a media word and sends it to the server.
      if (connect == 1)
        PostMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(mike), static_cast<LPARAM>(flags));
    }
    if (user != nullptr) mike->SetUser(user->idText, user->nick, slot);
  };

  switch (kind) {
    case 0:
      if (user != nullptr) user->micState = 2;
      if (slot >= 0 && slot < 3 && mike != nullptr) slot_work(converted, 1);
      // Kinds 0 and 3 end here for an unknown user, so the host window is not flashed. Kinds 1 and
      // 2 carry on to the flashing even without a record.
      if (user == nullptr) return;
      break;
    case 1:
    case 2: {
      const CString kind_text = LoadResString(kind == 1 ? kKindConfirmString : kKindVipString);
      // Whether this user may see the private mike at once. Kind 1 needs CanOpenPrivateMike and
      // right 2 towards the user. Kind 2 needs CanOpenPrivateMike and either level 12 or rank 17
      // or 18: level 11 with rank 17 connects, level 11 with rank 16 does not.
      int connect = 0;
      if (user != nullptr) {
        user->micState = kind == 1 ? 4 : 3;
        const bool may = CanOpenPrivateMike();
        if (kind == 1) {
          connect = may && CheckRight(2, user) ? 1 : 0;
        } else {
          const bool vip =
              m_pOwnUser != nullptr &&
              (m_pOwnUser->level >= 12 || m_pOwnUser->rank == 17 || m_pOwnUser->rank == 18);
          connect = may && vip ? 1 : 0;
        }
        if (own) connect = 1;
        // Somebody who is not connected gets a line naming the user, the kind of mike and the
        // user's id instead.
        if (connect == 0 && !own)
          AppendHtml(FormatChecked(LoadResString(kPrivateMikeOpenString),
                                   {BuildUserLinkHtml(user, u"#0090FF", u"blue", 0), kind_text,
                                    HtmlEscape(user->idText)}),
                     1, LineKind::kNotice);
      }
      // This also runs without a user record. connect is then still 0, so the window gets its
      // flags but no state message is posted.
      if (slot >= 3 && slot <= 12 && mike != nullptr)
        slot_work(converted | kMikePrivateEntry, connect);
      break;
    }
    case 3:
      if (user != nullptr) user->micState = 5;
      if (slot == 13 && mike != nullptr) slot_work(converted, 1);
      if (user == nullptr) return;
      break;
    default:
      break;
  }

  if (user != nullptr) {
    // No line is written when the operator is not in the member list, but the member update below
    // still goes out.
    if (RoomUser* op = FindUserById(msg.user_id); op != nullptr) {
      const StartLines lines = StartLinesOf(user->micState);
      const CString name = BuildUserLinkHtml(user, u"#0090FF", u"blue", 0);
      // Comparing pointers is enough to see that the user acted alone, since both come from
      // FindUserById.
      CString line = op == user
                         ? FormatChecked(LoadResString(lines.self), {name})
                         : FormatChecked(LoadResString(lines.by_operator),
                                         {name, BuildUserLinkHtml(op, u"#0090FF", u"blue", 0)});
      if (own) {
        // The own start line is blanked unless the camera is already running.
        if (m_ownCameraRunning == 0) line.Empty();
        m_optionWnd.SetMicButton(0);
      }
      AppendHtml(line, 0, LineKind::kNotice);
    }
    PostMemberChange(*user);
  }
  if (CWnd* host = GetParent(); host != nullptr && host->m_hWnd != nullptr) {
    // The own start always flashes the host and brings it back from the taskbar. Somebody else's
    // start only flashes it, and only while it is minimised.
    if (own) {
      ::FlashWindow(host->m_hWnd, TRUE);
      if (host->IsIconic()) host->ShowWindow(SW_RESTORE);
    } else if (host->IsIconic()) {
      ::FlashWindow(host->m_hWnd, TRUE);
    }
  }
}

// The mike window is cleaned up first and does not depend on the member record, so a user who has
// already left the list still frees the window. The record's micState is cleared last because the
// own user's branch needs its old value.
void CChatRoomWnd::OnMikeStopNotify(const gep_msg_280& msg, const SessionMessageRecord&) {
  const int64_t uid = msg.user_id;
  const bool own = m_pOwnUser != nullptr && uid == OwnId();
  if (CAvMikeCtrl* mike = FindMikeWindow(uid); mike != nullptr) {
    if (CWnd* host = GetParent(); host != nullptr && host->m_hWnd != nullptr)
      ::FlashWindow(host->m_hWnd, TRUE);
    // Either sign is enough: the window's own flag or the user's id. Capture is stopped as a
    // whole, while a decoder is stopped by its slot.
    if ((mike->GetState() & kMikeOwn) != 0 || own)
      AvMedia::StopCapture();
    else
      AvMedia::StopDecode(mike->GetSlot());
    // The off bits are added to the present state, so flags such as kMikeOwn survive the stop.
    mike->SetState(mike->GetState() | kMikeVideoOff | kMikeAudioOff, 1);
    // The user is taken off with slot -1, so the slot number for StopDecode is read before this
    // call.
    mike->SetUser(CString(), CString(), -1);
    mike->Show(false);
  }
  RoomUser* user = FindUserById(uid);
  if (user == nullptr) return;
  if (RoomUser* op = FindUserById(msg.actor_id); op != nullptr) {
    const CString name = BuildUserLinkHtml(user, u"#0090FF", u"blue", 0);
    CString line = op == user
                       ? FormatChecked(LoadResString(10234), {name})
                       : FormatChecked(LoadResString(10236),
                                       {name, BuildUserLinkHtml(op, u"#0090FF", u"blue", 0)});
    if (own) {
      // The old value decides about the line, so it is read before the next statement clears it.
      if (m_ownCameraRunning == 0) line.Empty();
      m_ownCameraRunning = 0;
      if (m_optionWnd.HasWindow()) {
        m_optionWnd.SetMicButton(1);
        // State 4 is the private mike of kind 1. This undoes the ShowPart(2, true) of the start
        // and closes the dialog that goes with that mike.
        if (user->micState == 4) {
          m_optionWnd.ShowPart(2, false);
          if (m_personalMicDlg.HasWindow()) m_personalMicDlg.PostMessage(WM_CLOSE, 0, 0);
        }
      }
    }
    AppendHtml(line, 0, LineKind::kNotice);
  }
  user->micState = 0;
  PostMemberChange(*user);
}

// Both the user and the operator must be in the member list, otherwise nothing changes.
void CChatRoomWnd::OnRoleNotify(const gep_msg_266& msg, const SessionMessageRecord&) {
  RoomUser* user = FindUserById(msg.user_id);
  RoomUser* op = FindUserById(msg.actor_id);
  if (user == nullptr || op == nullptr) return;
  const int rank = UserLevel::IndexOf(msg.value1);
  user->rank = rank;
  const bool own = m_pOwnUser != nullptr && m_pOwnUser->idText == user->idText;
  // The own user is matched by id text and written separately, so its rank follows even when
  // m_pOwnUser is not the same object as the list's record.
  if (own) m_pOwnUser->rank = rank;
  UINT line_id = 0;
  // Ranks 11, 15 and 16 give adminRole 2, 1 and 3, which is not the order of the ranks. Other
  // ranks produce no line, but the member update is still posted.
  switch (rank) {
    case 11:
      user->adminRole = 2;
      line_id = 10239;
      break;
    case 15:
      user->adminRole = 1;
      line_id = 10240;
      break;
    case 16:
      user->adminRole = 3;
      line_id = 10241;
      break;
    default:
      break;
  }
  if (line_id != 0)
    AppendHtml(
        FormatChecked(LoadResString(line_id), {BuildUserLinkHtml(user, u"#0090FF", u"blue", 0),
                                               BuildUserLinkHtml(op, u"#0090FF", u"blue", 0)}),
        1, LineKind::kNotice);
  PostMemberChange(*user);
  if (own && m_hMainWnd != nullptr) {
    // The host reads the text when it handles the message: the level names never move.
    ::PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 3,
                   reinterpret_cast<LPARAM>(UserLevel::NameText(GetEffectiveLevel(user))));
  }
}

// Two texts are built: line goes into the chat view and box is shown only to the kicked user. A
// kind of 3 or more has no row in kKickTexts and leaves both empty.
void CChatRoomWnd::OnKickedNotify(const gep_msg_264& msg, const SessionMessageRecord&) {
  RoomUser* op = FindUserById(msg.actor_id);
  if (op == nullptr) return;
  RoomUser* target = FindUserById(msg.user_id);
  const bool own = m_pOwnUser != nullptr && msg.user_id == OwnId();
  if (own) {
    // The connection the server closes next must not bring the room back.
    m_pOwnUser->loggedIn = 0;
    m_reconnectAllowed = 0;
  }
  const CString op_level = UserLevel::Name(GetEffectiveLevel(op));
  // The target may already have left the list; the bare number from the message then stands in for
  // the name link.
  const CString target_name =
      target != nullptr
          ? BuildUserLinkHtml(target, u"#0090FF", u"blue", 1)
          : FormatChecked(u"<font style=\"font-size:13px\" color=\"#0090FF\"> %d </font>",
                          {msg.user_id});
  const CString op_name = BuildUserLinkHtml(op, u"#0090FF", u"blue", 1);
  const CString room_word = LoadResString(kRoomWordString);
  const bool system_admin = op->level == kSystemAdminLevel;
  CString line, box;
  if (msg.kind < 3) {
    const KickTexts& t = kKickTexts[msg.kind];
    if (!own) {
      if (system_admin)
        line = FormatChecked(
            u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>"
            u"</font><font style=\"font-size:13px\">%s %s！</font></dt>",
            {target_name, t.system});
      else if (t.names_room)
        line = FormatChecked(LoadResString(t.others), {target_name, op_name, room_word});
      else
        line = FormatChecked(LoadResString(t.others), {target_name, op_name});
    } else if (system_admin) {
      // The notice is put together as plain text and escaped only for the chat line. Kind 0 gives
      // "对不起，您已经被系统管理员踢出房间，若有疑问，请联系客服".
      box = CString(u"对不起，您") + t.system + u"，若有疑问，请联系客服";
      line = FormatChecked(
          u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>"
          u"</font><font style=\"font-size:13px\">%s！</font></dt>",
          {HtmlEscape(box)});
    } else {
      line = t.names_room ? FormatChecked(LoadResString(t.own), {op_name, room_word})
                          : FormatChecked(LoadResString(t.own), {op_name});
      // The box takes the operator's bare id and level name, because op_name holds link markup
      // meant for the chat view.
      box = t.names_room ? FormatChecked(LoadResString(t.box), {msg.actor_id, op_level, room_word})
                         : FormatChecked(LoadResString(t.box), {msg.actor_id, op_level});
    }
  }
  if (!own) {
    AppendHtml(line, 0, LineKind::kNotice);
    return;
  }
  AppendHtml(line, 1, LineKind::kNotice);
  // The box runs a loop of its own, which would dispatch more server messages under this
  // handler: it is shown from a message of its own.
  platform::wnd::PostRecordMessage(m_hWnd, WM_ROOM_KICKED_BOX, msg.kind, NewHostText(box),
                                   &FreeQueuedHostText);
}

// The text belongs to this handler. It is copied and freed before the box opens, so it is released
// even if the window is destroyed meanwhile. The two handles are copied for the same reason and
// tested with IsWindow before use.
LRESULT CChatRoomWnd::OnKickedBox(WPARAM kind, LPARAM text) {
  const CString box = HostText(text);
  FreeHostText(text);
  CWnd* parent = GetParent();
  const HWND host = parent != nullptr ? parent->m_hWnd : nullptr;
  const HWND main = m_hMainWnd;
  // The room may go while the box is open: nothing of the window is used after it.
  LobbyMessageBox(box, m_hWnd, 1);
  if (host != nullptr && ::IsWindow(host)) ::PostMessageW(host, WM_CLOSE, 0, 0);
  if (kind == 2 && main != nullptr && ::IsWindow(main)) ::PostMessageW(main, WM_CLOSE, 0, 0);
  return 0;
}

// A message with value2 equal to 1 is ignored, as is one whose user or operator is not in the
// list.
void CChatRoomWnd::OnMuteNotify(const gep_msg_266& msg, const SessionMessageRecord&) {
  RoomUser* target = FindUserById(msg.user_id);
  RoomUser* op = FindUserById(msg.actor_id);
  if (target == nullptr || op == nullptr || msg.value2 == 1) return;
  UINT line_id = 0;
  // The stored flag is the reverse of the message's value: 0 sets flagBit to 1 and 1 clears it.
  // Other values change nothing and print nothing.
  if (msg.value1 == 0) {
    target->flagBit = 1;
    line_id = 10252;
  } else if (msg.value1 == 1) {
    target->flagBit = 0;
    line_id = 10253;
  }
  if (line_id == 0) return;
  // The operator comes first here, while the role line starts with the affected user; the argument
  // order has to match the string's placeholders.
  AppendHtml(
      FormatChecked(LoadResString(line_id), {BuildUserLinkHtml(op, u"#0090FF", u"blue", 0),
                                             BuildUserLinkHtml(target, u"#0090FF", u"blue", 0),
                                             LoadResString(kRoomWordString)}),
      0, LineKind::kNotice);
}

// One message serves three cases, told apart in this order: a cut of the view, a viewer asking for
// the own private mike, and new media flags for somebody else's mike. Only the private slots 3 to
// 12 are accepted, and that check also keeps the array index in range.
void CChatRoomWnd::OnVideoInviteRequest(const gep_msg_266& msg,
                                        const SessionMessageRecord& record) {
  if (m_pOwnUser == nullptr || msg.value1 < 3 || msg.value1 > 12) return;
  CAvMikeCtrl* mike = m_mikes[msg.value1].get();
  if (mike == nullptr) return;
  if (msg.value2 == kViewCut) {
    if (CWnd* host = GetParent(); host != nullptr && host->m_hWnd != nullptr) {
      ::FlashWindow(host->m_hWnd, TRUE);
      if (host->IsIconic()) host->ShowWindow(SW_RESTORE);
    }
    mike->SetState(mike->GetState() | kMikeVideoOff | kMikeAudioOff, 1);
    mike->Show(false);
    return;
  }
  // The window shows the own user, so user_id is the viewer who asks and actor_id the owner of the
  // mike, who must still be in state 4.
  if (mike->GetUserIdText() == m_pOwnUser->idText) {
    const RoomUser* owner = FindUserById(msg.actor_id);
    if (owner == nullptr || owner->micState != 4) return;
    // Any text under this setting means asking every time. Without it, a viewer already listed in
    // the dialog is admitted without a question.
    if (GetConfigText(u"IDS_CHATROOM_PRIVATEMICCHECKEACHTIME").IsEmpty() &&
        m_personalMicDlg.HasWindow() && m_personalMicDlg.HasViewer(msg.user_id)) {
      // An admitted viewer is let in at once; the answer goes back to the server's request.
      gep_msg_300 accept;
      accept.user_id = msg.user_id;
      accept.value1 = msg.value1;
      if (m_pSession) m_pSession->Send(0x12C, &accept, nullptr, &record.header);
      return;
    }
    if (RoomUser* viewer = FindUserById(msg.user_id); viewer != nullptr) {
      const CString id = HtmlEscape(viewer->idText);
      AppendHtml(FormatChecked(LoadResString(kViewerAskString),
                               {BuildUserLinkHtml(viewer, u"#0090FF", u"blue", 0), id, id}),
                 1, LineKind::kNotice);
    }
    return;
  }
  // For another user's mike value2 is a media word: 0x4 leaves only kMikeAudioOff set. The flags
  // replace the window's state rather than being added to it.
  const int flags = ConvertMediaFlags(msg.value2);
  mike->SetState(flags, 1);
  if ((flags & (kMikeVideoOff | kMikeAudioOff)) == (kMikeVideoOff | kMikeAudioOff))
    mike->Show(true);
}
