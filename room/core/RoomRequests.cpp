// The room's requests to its server: one function per request, each with the checks and the
// refusal lines that come first. Ids and contexts are 64-bit; a request goes out only while
// the session has a connection, and nothing is shown when it has none.
#include <algorithm>

#include "client/CheckedFormat.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/tick_clock.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/ServerNumbers.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

constexpr UINT kHiddenRefusalString = 10190;
constexpr UINT kUserNotFoundString = 10191;
constexpr UINT kSameLevelString = 10192;
constexpr UINT kNoDeputyString = 10193;
constexpr UINT kNoCoinsString = 10188;
constexpr UINT kCoinUnitString = 10372;
constexpr UINT kSpendQuestionString = 10198;
constexpr UINT kGiftTargetGoneString = 10200;
constexpr UINT kHiddenGiftString = 10295;
constexpr UINT kNetworkFailedString = 10341;
constexpr UINT kAlreadyManagerString = 10206;
constexpr UINT kAlreadyTempManagerString = 10207;
constexpr UINT kVipOnlyString = 10208;
constexpr UINT kNotOnPrivateMikeString = 10209;
constexpr UINT kSameRoomString = 10183;
// Both values go through SetUserLevel, which sends them as they are and uses UserLevel::IndexOf
// only to get the index it compares with a user's level.
constexpr int kManagerValue = 1200;
constexpr int kTempManagerValue = 900;
// An index on the scale of RoomUser::level, not a value to send like the two above.
constexpr int kDeputyOwnerIndex = 16;
constexpr uint32_t kAnySlot = 0xFFFFFFFF;
constexpr uint32_t kActingSlot = 13;
// SendGiftTo cuts a larger count down to this, while SendGiftFromDialog refuses it: 151 goes out
// as 150 from the first and not at all from the second.
constexpr int kGiftCountCap = 150;
constexpr int64_t kConfirmSpend = 2000000;
// Both ends belong to the range: SendSealRequest accepts 10001 and 50001 themselves.
constexpr int64_t kFirstSeal = 10001;
constexpr int64_t kLastSeal = 50001;
constexpr DWORD kAutoReplyInterval = 5000;

// A gift sent before anyone was chosen to receive it, in the form of the other refusals.
constexpr char16_t kNoGiftTargetLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: 请先选择赠送对象！</font></dt>";

bool IsPrivateSlot(int slot) { return slot >= 3 && slot <= 12; }

// The asking dialog names itself by object or by window handle; neither is dereferenced.
bool IsDialog(const void* asking, const CWnd& dialog) {
  // The handle counts only when the dialog has a window. Without that test a null `asking` would
  // equal the null handle of a dialog that was never opened.
  return asking == &dialog || (dialog.m_hWnd != nullptr && asking == dialog.m_hWnd);
}

}  // namespace

// Every request of this file leaves through here. The context is carried as a pointer-sized number
// and never points at anything; SettleCharge reads it back from the answer's record as a ticket. A
// negative result means nothing went out, and most callers ignore it because they have nothing to
// undo.
int CChatRoomWnd::SendRoomRequest(uint32_t type, const void* record, int64_t context) {
  if (m_pSession == nullptr || m_pSession->connection() == nullptr) return -1;
  return m_pSession->Send(type, record, reinterpret_cast<void*>(static_cast<intptr_t>(context)));
}

// Parsed from the id text at each call, and 0 while there is no own user. Functions that must not
// send 0 as the acting user therefore test m_pOwnUser first.
int64_t CChatRoomWnd::OwnId() const {
  return m_pOwnUser != nullptr ? ParseUserId(m_pOwnUser->idText) : 0;
}

// From level 21 on the wording is the fixed line below; lower levels, and a missing own user, get
// the string resource.
void CChatRoomWnd::ShowHiddenRefusal() {
  if (m_pOwnUser != nullptr && m_pOwnUser->level >= 21)
    AppendHtml(
        u"<dt><font style=\"font-size:13px\" >【系统消息】: "
        u"您当前处于穿越状态不能进行此操作！</font></dt>",
        1, LineKind::kOwnUser);
  else
    AppendHtml(LoadResString(kHiddenRefusalString), 1, LineKind::kOwnUser);
}

void CChatRoomWnd::RequestUserIp(int64_t id) {
  gep_msg_256 request;
  request.user_id = id;
  SendRoomRequest(0x100, &request, 0);
}

void CChatRoomWnd::SendPresence(int state) {
  gep_msg_262 request;
  request.update.value2 = static_cast<uint32_t>(state);
  SendRoomRequest(0x106, &request, 0);
}

// Works on two scales: `value` is what the server is sent, `wanted` is its index, comparable with
// the level in the user list. The refusals are tried in order and the first that applies is the
// only line shown. Nothing is changed in the list here.
void CChatRoomWnd::SetUserLevel(int64_t id, int value) {
  const int wanted = UserLevel::IndexOf(value);
  if (m_pOwnUser == nullptr) return;
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  RoomUser* target = FindUserById(id);
  if (target == nullptr) {
    AppendHtml(FormatChecked(LoadResString(kUserNotFoundString), {FormatUserId(id)}), 1,
               LineKind::kOwnUser);
    return;
  }
  if (target->level == wanted) {
    AppendHtml(FormatChecked(LoadResString(kSameLevelString),
                             {BuildUserLinkHtml(target, u"#0090FF", u"blue", 0)}),
               1, LineKind::kOwnUser);
    return;
  }
  // Only levels 2 to 10 can be raised to this index: a user at 1 or at 11 gets the refusal, while
  // 2 and 10 pass.
  if (wanted == kDeputyOwnerIndex && (target->level < 2 || target->level > 10)) {
    AppendHtml(FormatChecked(LoadResString(kNoDeputyString),
                             {BuildUserLinkHtml(target, u"#0090FF", u"blue", 0)}),
               1, LineKind::kOwnUser);
    return;
  }
  gep_msg_266 request;
  request.user_id = id;
  request.actor_id = OwnId();
  request.value1 = static_cast<uint32_t>(value);
  SendRoomRequest(0x10C, &request, 0);
}

// Only the role is tested here. An unknown user falls through to SetUserLevel, which shows the
// not-found line, and the test for a hidden own user also happens there, so "already manager" wins
// over the hidden refusal.
void CChatRoomWnd::AppointRoomManager(int64_t id) {
  RoomUser* target = FindUserById(id);
  if (target != nullptr && target->adminRole == 1) {
    AppendHtml(FormatChecked(LoadResString(kAlreadyManagerString),
                             {BuildUserLinkHtml(target, u"#0090FF", u"blue", 0)}),
               1, LineKind::kOwnUser);
    return;
  }
  SetUserLevel(id, kManagerValue);
}

void CChatRoomWnd::AppointTempManager(int64_t id) {
  RoomUser* target = FindUserById(id);
  // Role 1 is the one AppointRoomManager refuses as already held, so a user who has it is not
  // turned into a temporary manager by this request.
  if (target != nullptr && (target->adminRole == 1 || target->adminRole == 2)) {
    AppendHtml(FormatChecked(LoadResString(kAlreadyTempManagerString),
                             {BuildUserLinkHtml(target, u"#0090FF", u"blue", 0)}),
               1, LineKind::kOwnUser);
    return;
  }
  SetUserLevel(id, kTempManagerValue);
}

// The window part names the user who is to go on the mike, and the outer user_id the one who asks.
// Kind 3 asks for slot 13 and any other kind leaves the slot open. An id that is not in the room
// is dropped without a line.
void CChatRoomWnd::StartMike(int64_t id, int kind) {
  if (m_pOwnUser == nullptr) return;
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  if (FindUserById(id) == nullptr) return;
  gep_msg_278 request;
  request.slot = kind == 3 ? kActingSlot : kAnySlot;
  request.window.user_id = id;
  request.window.value2 = static_cast<uint32_t>(kind);
  request.window.flags = 4;
  request.user_id = OwnId();
  SendRoomRequest(0x116, &request, 0);
}

// Reports the own mike with the same request StartMike uses, but with the slot and state read from
// the own mike window. A user who has no such window sends nothing.
void CChatRoomWnd::SendOwnMikeState() {
  if (m_pOwnUser == nullptr) return;
  const CAvMikeCtrl* own = FindMikeWindow(OwnId());
  if (own == nullptr) return;
  gep_msg_278 request;
  request.slot = static_cast<uint32_t>(own->GetSlot());
  request.window.user_id = OwnId();
  // value2 is the field in which StartMike sends its kind, and the numbering differs from
  // micState: 3 becomes 2, 4 becomes 1, 5 becomes 3, and anything else 0.
  switch (m_pOwnUser->micState) {
    case 3:
      request.window.value2 = 2;
      break;
    case 4:
      request.window.value2 = 1;
      break;
    case 5:
      request.window.value2 = 3;
      break;
    default:
      request.window.value2 = 0;
      break;
  }
  // The two low state bits travel one place higher: state 1 sets flag 2, state 2 sets flag 4, and
  // state 3 sets both.
  const int state = own->GetState();
  if (state & 1) request.window.flags |= 2;
  if (state & 2) request.window.flags |= 4;
  request.user_id = OwnId();
  SendRoomRequest(0x116, &request, 0);
}

// The own id gets no exception, so a hidden user is refused even for their own mike.
void CChatRoomWnd::StopMike(int64_t id) {
  if (m_pOwnUser == nullptr) return;
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  if (FindUserById(id) == nullptr) return;
  gep_msg_280 request;
  request.user_id = id;
  request.actor_id = OwnId();
  SendRoomRequest(0x118, &request, 0);
}

void CChatRoomWnd::RequestPrivateVideo(int64_t id) {
  if (m_pOwnUser == nullptr) return;
  // The level tested below comes from the entry in the user list, found by id text, and not from
  // m_pOwnUser. If the list has no such entry, nothing is sent or shown.
  const RoomUser* own = FindUserByIdText(m_pOwnUser->idText);
  if (own == nullptr) return;
  if (own->level < 2) {
    AppendHtml(LoadResString(kVipOnlyString), 1, LineKind::kOwnUser);
    return;
  }
  const CAvMikeCtrl* mike = FindMikeWindow(id);
  if (mike != nullptr && IsPrivateSlot(mike->GetSlot())) {
    gep_msg_266 request;
    // Here user_id is the asking user and actor_id the one asked, the reverse of the other
    // requests that use this record. The asked user's id is also the context, so the answer can be
    // matched to it.
    request.user_id = OwnId();
    request.actor_id = id;
    request.value1 = static_cast<uint32_t>(mike->GetSlot());
    SendRoomRequest(0x120, &request, id);
    return;
  }
  // Reached when the user has no mike window or sits outside slots 3 to 12. Someone who is not in
  // the room at all gets no line, as there is no name to put in it.
  RoomUser* target = FindUserById(id);
  if (target != nullptr)
    AppendHtml(FormatChecked(LoadResString(kNotOnPrivateMikeString),
                             {BuildUserLinkHtml(target, u"#0090FF", u"blue", 0)}),
               1, LineKind::kOwnUser);
}

// The direction comes from the mute flag in the user list, which this function only reads. Two
// calls before that flag changes send the same request twice instead of undoing each other.
void CChatRoomWnd::ToggleRoomMute(int64_t id) {
  if (m_pOwnUser == nullptr) return;
  if (OwnHidden()) {
    ShowHiddenRefusal();
    return;
  }
  const RoomUser* target = FindUserById(id);
  if (target == nullptr) return;
  gep_msg_266 request;
  request.user_id = id;
  request.actor_id = OwnId();
  request.value1 = target->flagBit ? 1 : 0;  // a muted user is let speak again
  // Keeps this request apart from the one BroadcastUserAction sends under the same type with 1
  // here.
  request.value2 = 0;
  SendRoomRequest(0x10A, &request, 0);
}

// Action 0 is a request to this room's server; action 1 is a message to the main window and needs
// no connection. Other actions do nothing. `room`, `password` and `type` matter only for action 1.
void CChatRoomWnd::BroadcastUserAction(int64_t room, int64_t password, int64_t id, int action,
                                       int type) {
  if (action == 0) {
    gep_msg_266 request;
    request.user_id = id;
    request.actor_id = OwnId();
    request.value1 = 0;
    request.value2 = 1;  // horns
    SendRoomRequest(0x10A, &request, 0);
    return;
  }
  if (action != 1) return;
  if (room == m_currentRoom.number) {
    AppendHtml(LoadResString(kSameRoomString), 1, LineKind::kOwnUser);
    return;
  }
  if (m_hMainWnd == nullptr) return;
  // For room 123, password 0 and type 2 the text is "roomid=123&roompwd=0&visable=1&type=2&". The
  // key names, with their spelling, are part of what the receiver is given.
  PostHostMessage(m_hMainWnd, WM_HOST_ROOM_REQUEST, 1,
                  NewHostText(FormatChecked(u"roomid=%d&roompwd=%d&visable=1&type=%d&",
                                            {room, password, type})));
}

bool CChatRoomWnd::SendAutoReply(int64_t target, int kind) {
  const DWORD now = GetTickCount();
  // The reply's own time, set by every line that asks for one (unsigned difference: right
  // across the tick count's wrap), so a flood addressed to the user gets one reply, not one
  // every interval. It never holds back what the user types: only a reply sent does.
  const bool too_soon = m_autoReplyAsked && now - m_lastAutoReplyTick < kAutoReplyInterval;
  // Both are set before any refusal, so a call that sends nothing still restarts the wait. With
  // calls at 0, 4000 and 8000 ms only the first can reply; the third is just 4000 after the
  // second. A call at 13000 passes again. The flag lets the very first call through, which has no
  // earlier tick to be measured from.
  m_autoReplyAsked = true;
  m_lastAutoReplyTick = now;
  if (too_soon) return false;
  if (kind == 1 && GetEffectiveLevel(m_pOwnUser) <= 1) return false;
  if (m_toolBar.m_hWnd == nullptr) return false;
  const CString text = m_toolBar.GetHostedText();
  if (text.IsEmpty()) return false;
  const CString encoded = EncodeChatText(text, m_chatFont, m_chatColor);
  // Tested here although SendRoomRequest tests it too: its result is not looked at below, and
  // without a connection the chat marks must stay unset and the caller must get false.
  if (m_pSession == nullptr || m_pSession->connection() == nullptr) return false;
  if (target == OwnId()) return false;
  gep_msg_272 chat;
  chat.message.user_id = OwnId();
  chat.message.target_id = target;
  chat.message.mode = static_cast<uint32_t>(kind);
  // The nick is filled in only while the own user is hidden.
  if (OwnHidden()) chat.message.srcnick = m_pOwnUser->nick.GetString();
  chat.message.message = encoded.GetString();
  SendRoomRequest(0x110, &chat, target);
  m_chatSent = true;
  m_lastChatSendTick = now;
  return true;
}

// Builds what the gift detail list will show if the server accepts. The receiver's nick is taken
// now, as they may have left when the answer comes; one who is not in the room is shown by id.
PendingCharges::Row CChatRoomWnd::GivenRow(int64_t propNumber, const CString& name, int64_t target,
                                           int64_t price, int64_t count) {
  PendingCharges::Row row;
  row.name = name;
  row.partyId = target;
  const RoomUser* receiver = FindUserById(target);
  row.party = receiver != nullptr ? receiver->nick : FormatUserId(target);
  row.value = price;
  row.count = count;
  // For a cheque the count is the amount, so the row becomes one piece worth all of it and `price`
  // is not used: a count of 3 gives a value of three coin units and a count of 1. The
  // multiplication stops at the type's limit instead of wrapping.
  if (propNumber == kChequeGiftNumber) {
    row.value = SaturatingMul<int64_t>(count, kChequeCoinUnit);
    row.count = 1;
  }
  return row;
}

// The row is stored before sending because its ticket has to travel as the request's context. The
// connection is tested first so that no row is added for a request that cannot leave. The result
// is negative when nothing went out; otherwise the row waits for SettleCharge.
int CChatRoomWnd::SendCharged(uint32_t type, const void* request, PendingCharges::Row row) {
  if (m_pSession == nullptr || m_pSession->connection() == nullptr) return -1;
  const int64_t ticket = m_pendingCharges.Add(std::move(row));
  const int sent = SendRoomRequest(type, request, ticket);
  // A request that did not go out is never answered.
  if (sent < 0) m_pendingCharges.Take(ticket);
  return sent;
}

// Takes the row out whatever the result, so each ticket is settled once, and adds it to the gift
// detail list only when `result` is not negative. The row is returned in both cases, so the caller
// can still name the gift after a refusal. It is empty when the context matches no waiting row.
std::optional<PendingCharges::Row> CChatRoomWnd::SettleCharge(const SessionMessageRecord& record,
                                                              int32_t result) {
  const auto ticket = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.context));
  std::optional<PendingCharges::Row> row = m_pendingCharges.Take(ticket);
  if (row && result >= 0)
    m_giftDetailDlg.AddGift(row->name, row->party, row->partyId, row->value, row->count,
                            CGiftDetailDlg::kGiven);
  return row;
}

bool CChatRoomWnd::SendGiftTo(int64_t target, int giftNumber, int count) {
  // A count below one would travel as a huge unsigned number.
  if (m_pOwnUser == nullptr || target == OwnId() || count < 1) return false;
  gep_msg_274 request;
  request.prop.user_id = OwnId();
  request.prop.target_id = target;
  request.prop.prop_id = static_cast<uint32_t>(giftNumber);
  // One counter serves all three gift senders, so each gift request made here gets the next
  // number.
  request.prop.serial = ++m_giftSerial;
  // A count of 400 goes out as count 150 with total 400. One call makes one request, and the row
  // below is priced on the 150.
  request.prop.count = static_cast<uint32_t>(std::min(count, kGiftCountCap));
  request.prop.total = static_cast<uint32_t>(count);
  request.prop.send_nick = m_pOwnUser->nick.GetString();
  // The site charges the pieces of the request's count. A gift the catalogue does not know
  // gets no row: it could not be named.
  PendingCharges::Row row;
  if (const GiftItem* gift = m_toolWnd.FindGift(FormatUserId(giftNumber), 0); gift != nullptr)
    row = GivenRow(giftNumber, CString(gift->name), target, gift->price, request.prop.count);
  // The group gift's bursts show no refusal line per gift.
  row.quiet = true;
  // True says the request went out, not that the gift was accepted; that is known only when
  // SettleCharge gets the answer.
  return SendCharged(0x112, &request, std::move(row)) >= 0;
}

namespace {

// What a gift request takes from the item, copied before any box: a catalogue reload while the
// box is open may free the item.
struct GiftOrder {
  int64_t target = 0;
  uint32_t propNumber = 0;
  int32_t count = 0;
  int64_t price = 0;
  CString greeting;
  CString name;
};

GiftOrder OrderOf(int64_t target, const GiftItem& gift) {
  GiftOrder order;
  order.target = target;
  // The number sent comes from `propid`. The special cases in SendGift and SendGiftFromDialog
  // compare the item's `id`, a separate field, so the two must not be swapped.
  order.propNumber = static_cast<uint32_t>(ParseUserId(CString(gift.propid)));
  order.count = gift.count;
  order.price = gift.price;
  order.greeting = gift.greeting;
  order.name = gift.name;
  return order;
}

}  // namespace

// Expects m_pOwnUser to be set, which both callers test. It only decides: no coins are taken off
// here.
bool CChatRoomWnd::MayPayForGift(int64_t price, int32_t count, HWND owner) {
  // The price is 64-bit, so the product is too. A negative product gets the no-coins line.
  const int64_t cost = price * count;
  if (cost < 0 || m_pOwnUser->coins < cost) {
    AppendHtml(FormatChecked(LoadResString(kNoCoinsString), {LoadResString(kCoinUnitString)}), 1,
               LineKind::kOwnUser);
    return false;
  }
  // A count of 0 costs nothing and so passes the coin test; it is stopped here, without a line.
  // The callers rely on this when they convert the count to unsigned.
  if (count < 1) return false;
  // The limit itself already asks: 100 pieces at 20000 make 2000000 and bring up the question, 99
  // make 1980000 and do not.
  if (cost >= kConfirmSpend) {
    const CString question =
        FormatChecked(LoadResString(kSpendQuestionString), {cost, LoadResString(kCoinUnitString)});
    // Only 2, the value of IDCANCEL, counts as a no.
    if (ConfirmBox(question, owner != nullptr ? owner : m_hWnd) == 2) return false;
    // The own user may have gone while the box was open, and the callers read its nick right after
    // this returns.
    if (m_pOwnUser == nullptr) return false;
  }
  return true;
}

// True means refused, with the hint already shown. A count equal to the limit passes.
bool CChatRoomWnd::RefuseCountAboveLimit(int32_t count, int limit, const GiftItem& gift) {
  if (count <= limit) return false;
  AppendHintLine(FormatChecked(u"一次最多只能赠送%d%s%s，请减少数量后再送。",
                               {limit, CString(gift.unit), CString(gift.name)}));
  return true;
}

bool CChatRoomWnd::SendGift(int64_t target, const GiftItem* gift, int countLimit,
                            const CString& targetText, HWND owner) {
  if (m_pOwnUser == nullptr || gift == nullptr) return false;
  // A non-empty `targetText` names the receiver by itself, so both target tests apply only without
  // it; the text then travels in the request's texts.
  if (targetText.IsEmpty() && target <= 0) {
    AppendHtml(kNoGiftTargetLine, 1, LineKind::kOwnUser);
    return false;
  }
  if (targetText.IsEmpty() && FindUserById(target) == nullptr) {
    AppendHtml(LoadResString(kGiftTargetGoneString), 1, LineKind::kOwnUser);
    return false;
  }
  const int id = static_cast<int>(ParseUserId(CString(gift->id)));
  // A hidden sender below level 21 may still give items of index 5 and the three ids listed.
  if (OwnHidden() && m_pOwnUser->level < 21 && gift->index != 5 && id != 411 && id != 511 &&
      id != 655) {
    AppendHtml(LoadResString(kHiddenGiftString), 1, LineKind::kOwnUser);
    return false;
  }
  // Without a connection the user is told so before any spend is confirmed, and the caller
  // keeps what was typed.
  if (m_pSession == nullptr || m_pSession->connection() == nullptr) {
    AppendHtml(LoadResString(kNetworkFailedString), 1, LineKind::kOwnUser);
    return false;
  }
  const GiftOrder order = OrderOf(target, *gift);
  // A count above the limit is refused, never cut: what was asked for, confirmed and charged
  // is one number.
  if (GetConfigText(u"IDS_CHATROOM_SENDGIFTDISPOSABLE").IsEmpty() &&
      RefuseCountAboveLimit(order.count, countLimit, *gift))
    return false;
  // After this call `gift` may point at a freed item, so everything below reads `order`. Any new
  // use of the item belongs above this line or in OrderOf.
  if (!MayPayForGift(order.price, order.count, owner)) return false;
  gep_msg_274 request;
  request.prop.user_id = OwnId();
  request.prop.target_id = order.target;
  request.prop.prop_id = order.propNumber;
  const int32_t count = order.count;
  request.prop.count = static_cast<uint32_t>(count);
  request.prop.total = static_cast<uint32_t>(count);
  request.prop.message = order.greeting.GetString();
  if (!targetText.IsEmpty()) request.texts.push_back(targetText.GetString());
  request.prop.serial = ++m_giftSerial;
  request.prop.send_nick = m_pOwnUser->nick.GetString();
  // The connection was there before the question, but it can have dropped while the box was open;
  // that case ends in the network line below.
  if (SendCharged(0x112, &request,
                  GivenRow(order.propNumber, order.name, order.target, order.price, count)) >= 0)
    return true;
  AppendHtml(LoadResString(kNetworkFailedString), 1, LineKind::kOwnUser);
  return false;
}

// Unlike SendGift it does not test the target, the hidden state or the connection, and a failed
// send shows no line: the caller learns of it only from the false result. The count limit is fixed
// at kGiftCountCap.
bool CChatRoomWnd::SendGiftFromDialog(int64_t target, const GiftItem* gift, int mode,
                                      const CString& targetText, HWND owner) {
  if (m_pOwnUser == nullptr || gift == nullptr) return false;
  const GiftOrder order = OrderOf(target, *gift);
  // Read before the question, like the order, because the item may be gone when it is needed
  // further down.
  const int id = static_cast<int>(ParseUserId(CString(gift->id)));
  if (RefuseCountAboveLimit(order.count, kGiftCountCap, *gift)) return false;
  if (!MayPayForGift(order.price, order.count, owner)) return false;
  gep_msg_274 request;
  request.prop.user_id = OwnId();
  request.prop.target_id = order.target;
  request.prop.prop_id = order.propNumber;
  const int32_t count = order.count;
  request.prop.count = static_cast<uint32_t>(count);
  request.prop.total = static_cast<uint32_t>(count);
  // Modes 1 to 4 become the single bits 4, 8, 16 and 32; mode 3, for example, is 4 shifted by 2,
  // which is 16. Other modes and other gifts leave the field as the record starts.
  if (id == 653 && mode >= 1 && mode <= 4) request.prop.value1 = 4u << (mode - 1);
  request.prop.message = order.greeting.GetString();
  if (!targetText.IsEmpty()) request.texts.push_back(targetText.GetString());
  request.prop.serial = ++m_giftSerial;
  request.prop.send_nick = m_pOwnUser->nick.GetString();
  return SendCharged(0x112, &request,
                     GivenRow(order.propNumber, order.name, order.target, order.price, count)) >= 0;
}

void CChatRoomWnd::SendPostsRequest() {
  if (!MayAdministerRoom()) {
    ShowAdminRefusal();
    return;
  }
  // Until the room's own lists arrived the request would carry empty ones, and the server
  // would replace the room's bulletins and filtered words with them.
  if (!m_adminFieldsLoaded) return;
  gep_msg_282 request;
  auto add = [&](uint32_t kind, const CString& text) {
    gep_post_item item;
    item.type = kind;
    item.user_id = OwnId();
    item.value1 = 0;
    item.kadmessage = text.GetString();
    request.posts.push_back(std::move(item));
  };
  add(0, m_currentRoom.welcome);
  add(1, m_bulletinBarText);
  // The number tells what a post is: two bulletins become 3 and 4, and two words 1000 and 1001.
  // Bulletins keep clear of the words up to 997 of them, the last being 999.
  uint32_t next_bulletin = 3, next_word = 1000;
  for (const CString& text : BulletinTexts()) add(next_bulletin++, text);
  for (const CString& word : FilteredWords()) add(next_word++, word);
  SendRoomRequest(0x11A, &request, 0);
}

void CChatRoomWnd::SendRoomSettingsRequest() {
  // The connection is tested before anything else because the code below replaces the remembered
  // word and wipes the typed password, which must not happen when nothing can be sent.
  if (m_pOwnUser == nullptr || m_pSession == nullptr || m_pSession->connection() == nullptr) return;
  if (!MayAdministerRoom()) {
    ShowAdminRefusal();
    return;
  }
  // The room record's own bits, then the settings-text bit, over what the server sent last
  // (the login answer's word until a settings change arrives).
  const uint32_t received = m_lastSettingsWord != 0 ? m_lastSettingsWord : m_currentRoom.flags;
  // The two masks and 0x40 share no bit and together cover the whole word. With 0x12345 received
  // and room flags 0x8003, this line leaves 0x12300, the next makes it 0x1A303, and a settings
  // text makes it 0x1A343.
  uint32_t word = received & 0xFFFF7F80u;
  word |= m_currentRoom.flags & 0x803Fu;
  // The separator alone means no text was entered. Bit 0x40 was masked out of the received word,
  // so it always follows the current text.
  if (m_roomSettingsText != u"┃") word |= 0x40;
  // Kept so that a second change made before the server reports the first builds on it.
  m_lastSettingsWord = word;
  gep_msg_292 request;
  request.room_id = OwnId();
  request.setroom.text = m_currentRoom.name.GetString();
  request.setroom.rpasswd = m_roomSettingsText.GetString();
  request.setroom.value1 = word;
  SendRoomRequest(0x124, &request, 0);
  // A new password is not kept in the clear once it is on its way.
  m_roomSettingsText = u"┃";
}

// Sends one request per ticked viewer, each with the own slot and with the viewer's id as context.
// Without an own mike window there is no slot to name, and nothing goes out.
void CChatRoomWnd::SendPersonalMikeCuts(const std::vector<MemberItem>& viewers) {
  const CAvMikeCtrl* own = FindMikeWindow(OwnId());
  if (own == nullptr) return;
  for (const MemberItem& item : viewers) {
    if (item.checked != 1) continue;
    gep_msg_290 request;
    request.value1 = OwnId();
    request.value2 = ParseUserId(item.idText);
    request.value3 = static_cast<uint32_t>(own->GetSlot());
    SendRoomRequest(0x122, &request, request.value2);
  }
}

void CChatRoomWnd::SendWorldLookup(int64_t id, const CString& text) {
  gep_msg_36 request;
  request.value1 = id;
  request.texts.push_back(text.GetString());
  // The lookups share one request type, so the context says who asked: 2 here, 5 for the word gift
  // dialog, and the prop id for the others.
  SendRoomRequest(0x24, &request, 2);
}

void CChatRoomWnd::SendDialogLookup(const void* dialog, const CString& text) {
  if (dialog == nullptr) return;
  static constexpr int kAsking[] = {654, 511, 655, 513, 1206, 1205};
  for (size_t i = 0; i < m_icbmDlg.size(); ++i) {
    const CICBMdlg& prop_dialog = m_icbmDlg[i];
    if (!IsDialog(dialog, prop_dialog)) continue;
    // The dialog was found, but its prop is not one that looks users up, so the search ends here
    // with nothing sent.
    if (std::find(std::begin(kAsking), std::end(kAsking), prop_dialog.m_nPropId) ==
        std::end(kAsking))
      return;
    gep_msg_36 request;
    // The id looked up is the one typed in the dialog, not the `text` argument, which travels
    // beside it.
    request.value1 = ParseUserId(prop_dialog.m_typedIdText);
    request.texts.push_back(text.GetString());
    SendRoomRequest(0x24, &request, prop_dialog.m_nPropId);
    return;
  }
  // IsDialog also matches by object address when the dialog has no window, hence the extra handle
  // test.
  if (IsDialog(dialog, m_wordBigGiftDlg) && m_wordBigGiftDlg.m_hWnd != nullptr) {
    gep_msg_36 request;
    request.value1 = ParseUserId(m_wordBigGiftDlg.m_typedIdText);
    request.texts.push_back(text.GetString());
    SendRoomRequest(0x24, &request, 5);
  }
}

void CChatRoomWnd::SendRoomLookup(int64_t room) {
  gep_msg_284 request;
  request.room_ids.push_back(room);
  SendRoomRequest(0x11C, &request, 0);
}

int CChatRoomWnd::SendSealRequest(int64_t target, int flag, int64_t seal, const GiftItem* priced) {
  // Gives the same -1 as a missing connection, so the caller cannot tell the two apart by the
  // result.
  if (seal < kFirstSeal || seal > kLastSeal) return -1;
  gep_msg_314 request;
  request.user_id = OwnId();
  request.target_id = target;
  // Only the low byte travels: 257 would arrive as 1.
  request.value1 = static_cast<uint8_t>(flag & 0xFF);
  request.seal = static_cast<uint32_t>(seal);
  // A seal without a price has nothing to settle: it goes out with context 0 and no row is stored.
  // A priced one is recorded as a single piece under its ticket.
  if (priced == nullptr || priced->price <= 0) return SendRoomRequest(0x13A, &request, 0);
  return SendCharged(0x13A, &request,
                     GivenRow(seal, CString(priced->name), target, priced->price, 1));
}
