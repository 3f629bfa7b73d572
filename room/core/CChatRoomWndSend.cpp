// Chat sending: public chat and whispers, horns, temporary bulletins, paid short messages and
// the mike-queue request. Each builds one record and sends it through the room's session; the
// own line is shown when the server's chat notification comes back, never here.
#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/tick_clock.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CTextConfig.h"

namespace {

constexpr UINT kGuestPauseString = 10168;
constexpr UINT kTooLongString = 10169;
constexpr UINT kTargetLeftString = 10171;
constexpr UINT kNoPrivateChatRoomString = 10172;
constexpr UINT kNoPrivateChatLevelString = 10173;
constexpr UINT kPublicChatBlockedString = 10174;
constexpr UINT kBulletinTooLongString = 10175;
constexpr UINT kBulletinHiddenString = 10176;
constexpr UINT kShortMessageSelfString = 10177;
constexpr UINT kShortMessageTooLongString = 10179;
constexpr UINT kNoCoinsString = 10188;
constexpr UINT kCoinUnitString = 10372;
constexpr UINT kFloodString = 10215;
constexpr UINT kNetworkLostString = 10341;

// One type serves every kind of chat sent here, and message.mode tells them apart: 0 public, 1
// whisper, 2 small horn, 3 bulletin, 5 world horn, 6 short message.
constexpr uint32_t kChatType = 0x110;
constexpr UINT kSmallHornName = 10356;
constexpr UINT kWorldHornName = 10360;
constexpr uint32_t kUserStateType = 0x12A;
constexpr uint32_t kPublicChatBlockedFlag = 0x1;
constexpr uint32_t kColourBarsBlockedFlag = 0x8000;
constexpr int kTravelLevel = 21;  // hidden users from this level index on are "travelling"

constexpr WCHAR kHiddenToEveryone[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>"
    u"您当前处于隐身状态，不能对所有人进行聊天！</font>";
constexpr WCHAR kTravelToEveryone[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】：</b>"
    u"您当前处于穿越状态，不能对所有人进行聊天！</font>";
constexpr WCHAR kColourBarsBlocked[] =
    u"<dt><font style=\"font-size:13px\" >【系统提示】: 此房间已经被设置为屏蔽彩条！</font></dt>";
constexpr WCHAR kHornHidden[] =
    u"<dt><font style=\"font-size:13px\" >【系统提示】: "
    u"您处于隐身状态，不能进行此操作！</font></dt>";
constexpr WCHAR kHornTravel[] =
    u"<dt><font style=\"font-size:13px\" >【系统提示】: "
    u"您处于穿越状态，不能进行此操作！</font></dt>";
constexpr WCHAR kBulletinTravel[] =
    u"<dt><font style=\"font-size:13px\" >【系统消息】: "
    u"您当前处于穿越状态，不能发临时公告！</font></dt>";

bool IsEmptyText(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// Without a face the extension is left out rather than sent empty.
void AddFace(gep_msg_272& chat, const WCHAR* face) {
  if (!IsEmptyText(face)) chat.extensions.push_back({u"face", face});
}

// The value of "colorword=" up to the next "&" in the text, when both are there.
bool FindColourWord(const CString& text, CString* value) {
  // In "colorword=red&" the match is at 0, the value starts at 10 and the "&" stands at 13, which
  // gives "red". "colorword=&" gives an empty value and still returns true.
  const int at = text.Find(u"colorword=");
  if (at < 0) return false;
  const int end = text.Find(u'&', at + 1);
  if (end < 0) return false;
  const int first = at + 10;
  *value = end > first ? text.Mid(first, end - first) : CString();
  return true;
}

}  // namespace

// Shows the network message itself, so callers just return on false.
bool CChatRoomWnd::ConnectedOrTold() {
  if (m_pSession != nullptr && m_pSession->connection() != nullptr) return true;
  AppendHtml(LoadResString(kNetworkLostString), 1, LineKind::kOwnUser);
  return false;
}

// Returns 0 on a refusal and 1 when the text is done with. message.mode is settled in steps and a
// later one wins: the toolbar may choose 1, a target of everyone sets it back to 0, and a hidden
// sender writing to one user, or an addressed user with visible 0, sets it to 1.
int CChatRoomWnd::SendChatText(const WCHAR* text, const WCHAR* face) {
  if (IsEmptyText(text)) return 0;
  const CString message(text);
  // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 4 is 10 ms.
  // m_chatSent covers the time before the first send, when there is no earlier tick to measure
  // from.
  const DWORD since = GetTickCount() - m_lastChatSendTick;
  // -1 stands for no own user. It would pass a test such as own_level < 2, so each level test
  // below checks m_pOwnUser too.
  const int own_level = m_pOwnUser != nullptr ? GetEffectiveLevel(m_pOwnUser) : -1;
  // Level 0 is held to this pause and to the flood pause below, level 1 to the flood pause alone,
  // level 2 and up to neither.
  if (m_pOwnUser != nullptr && own_level == 0 && m_chatSent && since < kGuestChatPauseMs) {
    AppendHtml(LoadResString(kGuestPauseString), 1, LineKind::kOwnUser);
    return 0;
  }
  if (message.GetLength() > kChatTextLimit) {
    AppendHtml(LoadResString(kTooLongString), 1, LineKind::kOwnUser);
    return 0;
  }
  if (m_pOwnUser != nullptr && own_level < 2 && m_chatSent && since < kChatFloodPauseMs) {
    AppendHtml(LoadResString(kFloodString), 1, LineKind::kOwnUser);
    return 0;
  }
  // Without a connection nothing is sent, the user is told, and the input keeps the text.
  if (!ConnectedOrTold()) return 0;

  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  const int64_t target = m_toolBar.GetChatTarget();
  if (target == CToolBarWnd::kNoTarget) {
    AppendHtml(LoadResString(kTargetLeftString), 1, LineKind::kOwnUser);
    return 0;
  }
  if (m_toolBar.GetMode() == 1) {
    chat.message.mode = 1;
    if (m_roomFlagNoPrivateChat) {
      AppendHtml(LoadResString(kNoPrivateChatRoomString), 1, LineKind::kOwnUser);
      return 0;
    }
    if (m_pOwnUser != nullptr && own_level <= 1) {
      AppendHtml(LoadResString(kNoPrivateChatLevelString), 1, LineKind::kOwnUser);
      return 0;
    }
  } else if (m_currentRoom.flags & kPublicChatBlockedFlag) {
    // The level comes from the own entry in the user list, and without such an entry the block is
    // not applied. Level 9 is refused, 10 passes.
    const RoomUser* listed = m_pOwnUser != nullptr ? FindUserByIdText(m_pOwnUser->idText) : nullptr;
    if (listed != nullptr && GetEffectiveLevel(listed) < 10) {
      AppendHtml(LoadResString(kPublicChatBlockedString), 1, LineKind::kOwnUser);
      return 0;
    }
  }
  if (target == CToolBarWnd::kEveryone) {
    chat.message.mode = 0;  // a whisper to everyone is public chat
    chat.message.target_id = 0;
  } else {
    chat.message.target_id = target;
  }
  if (m_pOwnUser != nullptr) {
    chat.message.srcnick = m_pOwnUser->nick.GetString();
    // target_id has to be set by now, because 0 is what marks a line to everyone.
    if (OwnHidden()) {
      if (chat.message.target_id == 0) {
        AppendHtml(m_pOwnUser->level >= kTravelLevel ? kTravelToEveryone : kHiddenToEveryone, 1,
                   LineKind::kOwnUser);
        return 0;
      }
      chat.message.mode = 1;
    }
  }
  chat.message.message = message.GetString();
  if (CString word; FindColourWord(message, &word)) {
    chat.extensions.push_back({u"colorword", word.GetString()});
    if (m_currentRoom.flags & kColourBarsBlockedFlag) {
      AppendHtml(kColourBarsBlocked, 1, LineKind::kOwnUser);
      return 1;
    }
  }
  AddFace(chat, face);
  if (const RoomUser* addressed = FindUserById(chat.message.target_id);
      addressed != nullptr && addressed->visible == 0)
    chat.message.mode = 1;
  // The context is the target's id, whole: ids past 32 bits must reach the answer uncut.
  SendRoomRequest(kChatType, &chat, chat.message.target_id);
  // Refused texts return earlier, so they do not start a new pause.
  m_lastChatSendTick = GetTickCount();
  m_chatSent = true;
  return 1;
}

// Mode 1 sends a world horn (record mode 5), any other value a small horn (record mode 2). The
// coin balance is not compared here; SendHornFromDialog does that before calling.
int CChatRoomWnd::SendPrivateChat(const WCHAR* text, int mode, const WCHAR* face) {
  if (IsEmptyText(text) || m_pOwnUser == nullptr) return 0;
  if (OwnHidden()) {
    AppendHtml(m_pOwnUser->level >= kTravelLevel ? kHornTravel : kHornHidden, 1,
               LineKind::kOwnUser);
    return 0;
  }
  if (!ConnectedOrTold()) return 0;
  CString message(text);
  // Changes message in place, so it has to run before the text is copied into the record.
  MaskFilteredWords(message);
  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  chat.message.message = message.GetString();
  // The receivers turn the threshold back into the sender's level for the badge.
  chat.message.target_id = UserLevel::Threshold(m_pOwnUser->level);
  chat.message.mode = mode == 1 ? 5 : 2;
  chat.message.srcnick = m_pOwnUser->nick.GetString();
  AddFace(chat, face);
  const int kind = mode == 1 ? CBroadOptionDlg::kWorldHorn : CBroadOptionDlg::kSmallHorn;
  const int price = CBroadOptionDlg::PriceOf(kind);
  // Free senders and kinds without a price go out as a plain request, with no charge row.
  if (OwnHornIsFree() || price <= 0) return SendRoomRequest(kChatType, &chat, 0) >= 0 ? 1 : 0;
  // A paid horn is spending like a gift: its row comes with the site's grant.
  PendingCharges::Row row;
  row.name = LoadResString(mode == 1 ? kWorldHornName : kSmallHornName);
  row.value = price;
  row.count = 1;
  return SendCharged(kChatType, &chat, std::move(row)) >= 0 ? 1 : 0;
}

// The empty test keeps a missing own id from matching the mayor's or madam's id text while that is
// empty too. The reference binds to a temporary, whose life it extends to the end of the method.
bool CChatRoomWnd::OwnHornIsFree() const {
  const CString& own = m_pOwnUser != nullptr ? m_pOwnUser->idText : CString();
  return !own.IsEmpty() && (own == m_mayorIdText || own == m_madamIdText);
}

void CChatRoomWnd::SendHornFromDialog(const WCHAR* text) {
  if (IsEmptyText(text) || m_pOwnUser == nullptr) return;
  // The balance has to reach kHornCoins whichever horn is chosen; free senders skip this test.
  if (!OwnHornIsFree() && m_pOwnUser->coins < kHornCoins) {
    AppendHtml(FormatChecked(LoadResString(kNoCoinsString), {LoadResString(kCoinUnitString)}), 1,
               LineKind::kOwnUser);
    return;
  }
  // The kind and the faces are read from the dialog, so its window must exist.
  if (m_broadOptionDlg.m_hWnd == nullptr) return;
  const CString faces = m_broadOptionDlg.GetBroadText();
  // On a refusal the dialog keeps its cost, since the reset needs a result of 1.
  if (SendPrivateChat(text, m_broadOptionDlg.kind(), faces.GetString()) == 1)
    m_broadOptionDlg.ResetCost();
}

// Goes to the whole room as target_id 0 with mode 3. A hidden sender is refused with one of two
// texts, split at kTravelLevel: level 20 gets the hidden text, 21 the travelling one.
bool CChatRoomWnd::SendTempBulletin(const WCHAR* text, const WCHAR* face) {
  if (IsEmptyText(text) || m_pOwnUser == nullptr) return false;
  const CString message(text);
  if (message.GetLength() > kChatTextLimit) {
    AppendHtml(LoadResString(kBulletinTooLongString), 1, LineKind::kOwnUser);
    return false;
  }
  if (OwnHidden()) {
    AppendHtml(m_pOwnUser->level >= kTravelLevel ? CString(kBulletinTravel)
                                                 : LoadResString(kBulletinHiddenString),
               1, LineKind::kOwnUser);
    return false;
  }
  if (!ConnectedOrTold()) return false;
  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  chat.message.target_id = 0;
  chat.message.mode = 3;
  chat.message.srcnick = m_pOwnUser->nick.GetString();
  chat.message.message = message.GetString();
  AddFace(chat, face);
  return SendRoomRequest(kChatType, &chat, 0) >= 0;
}

// Refusals are tested in the order own id, coins, length, connection, and the first one ends the
// call, so the user sees one message.
int CChatRoomWnd::SendShortMessage(const WCHAR* text, int64_t target, const WCHAR* face) {
  if (IsEmptyText(text) || m_pOwnUser == nullptr) return 0;
  if (target == OwnId()) {
    AppendHtml(LoadResString(kShortMessageSelfString), 1, LineKind::kOwnUser);
    return 0;
  }
  // A balance equal to kShortMessageCoins is enough. It is compared here, not lowered.
  if (m_pOwnUser->coins < kShortMessageCoins) {
    AppendHtml(FormatChecked(LoadResString(kNoCoinsString), {LoadResString(kCoinUnitString)}), 1,
               LineKind::kOwnUser);
    return 0;
  }
  const CString message(text);
  if (message.GetLength() > kChatTextLimit) {
    AppendHtml(LoadResString(kShortMessageTooLongString), 1, LineKind::kOwnUser);
    return 0;
  }
  // Without a connection nothing is sent, the user is told, and the caller keeps the text.
  if (!ConnectedOrTold()) return 0;
  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  chat.message.target_id = target;
  chat.message.mode = 6;
  chat.message.srcnick = m_pOwnUser->nick.GetString();
  chat.message.message = message.GetString();
  AddFace(chat, face);
  SendRoomRequest(kChatType, &chat, 0);
  return 1;
}

// Asks for the opposite of the present state and leaves micState as it is until a notify arrives.
// A user at -1 asks for state 0; OnUserStateNotify with state 0 sets 6, and the next call then
// asks for 1.
void CChatRoomWnd::RequestUserState(int64_t userId) {
  const RoomUser* user = FindUserById(userId);
  if (user == nullptr || m_pOwnUser == nullptr) return;
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  gep_msg_298 request;
  request.state = user->micState == 6 ? 1 : 0;
  request.user_id = ParseUserId(user->idText);
  SendRoomRequest(kUserStateType, &request, 0);
}
