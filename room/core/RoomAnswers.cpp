// The answers to the room's requests. A successful answer mostly needs nothing (the server
// follows it with a notification of the change); a failed one (result below 0) becomes a system
// line with the text of its result code, or with the code in hexadecimal when the table lacks it.
#include "client/CheckedFormat.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CTextConfig.h"
#include "shell/ResultCodeTable.h"

namespace {

constexpr UINT kKickLimitString = 10242;
constexpr UINT kMikeSwitchingString = 10224;
constexpr UINT kFirstInQueueString = 10225;
constexpr UINT kChatTooFastString = 10215;
constexpr UINT kMutedString = 10556;
constexpr UINT kNoSuchRoomString = 10267;

constexpr int32_t kTargetAbsent = static_cast<int32_t>(0x80140004);
constexpr int32_t kChatTooFast = static_cast<int32_t>(0x80140007);
constexpr int32_t kMuted = static_cast<int32_t>(0x80140001);
constexpr int32_t kLimitReached = static_cast<int32_t>(0x80140002);
constexpr int32_t kNotFirstInQueue = static_cast<int32_t>(0x8014000C);
constexpr int32_t kPlatformSeal = static_cast<int32_t>(0x80010019);

// The table's text of a result code; empty when the table has no row for it.
CString CodeText(int32_t result) { return GetErrorText(static_cast<uint32_t>(result)); }

// The table's text, or the code in lower-case hexadecimal.
CString CodeTextOrHex(int32_t result) {
  const CString text = CodeText(result);
  return text.IsEmpty()
             ? FormatChecked(u"%0x", {static_cast<int64_t>(static_cast<uint32_t>(result))})
             : text;
}

// The answers that need only the common failure line.
template <uint32_t Type>
void CommonAnswer(CChatRoomWnd& room, const SessionMessageRecord& record) {
  if (const auto* msg = record.Payload<typename gep_msg_type<Type>::record>();
      msg && msg->result < 0)
    room.ShowAnswerFailure(msg->result, Type);
}

}  // namespace

void CChatRoomWnd::RegisterAnswerHandlers(RoomDispatchTable& table) {
  table.On<0x107, &CChatRoomWnd::OnPresenceAnswer>();
  table.On<0x109, &CChatRoomWnd::OnKickAnswer>();
  table.Set(0x10B, CommonAnswer<0x10B>);
  table.Set(0x10D, CommonAnswer<0x10D>);
  table.On<0x111, &CChatRoomWnd::OnChatAnswer>();
  table.On<0x113, &CChatRoomWnd::OnGiftAnswer>();
  table.On<0x117, &CChatRoomWnd::OnMikeStartAnswer>();
  table.Set(0x119, CommonAnswer<0x119>);
  table.Set(0x11B, CommonAnswer<0x11B>);
  table.On<0x11D, &CChatRoomWnd::OnRoomLookupAnswer>();
  table.On<0x123, &CChatRoomWnd::OnPersonalMikeAnswer>();
  table.Set(0x125, CommonAnswer<0x125>);
  table.Set(0x127, CommonAnswer<0x127>);
  table.Set(0x12B, CommonAnswer<0x12B>);
  table.On<0x13B, &CChatRoomWnd::OnSealAnswer>();
}

void CChatRoomWnd::ShowAnswerFailure(int32_t result, uint32_t type) {
  ShowSystemLine(CodeTextOrHex(result), type, LineKind::kNotice);
}

void CChatRoomWnd::OnPresenceAnswer(const gep_msg_result& msg, const SessionMessageRecord&) {
  if (msg.result < 0) {
    ShowAnswerFailure(msg.result, 0x107);
    return;
  }
  if (m_pOwnUser == nullptr) return;
  m_pOwnUser->visible = !m_pOwnUser->visible;
  if (m_hMainWnd == nullptr) return;
  const int state = m_pOwnUser->visible ? 0 : (m_pOwnUser->level < 21 ? 1 : 2);
  PostMessageW(m_hMainWnd, WM_ROOM_STATUS_EVENT, 4, state);
}

void CChatRoomWnd::OnKickAnswer(const gep_msg_result& msg, const SessionMessageRecord&) {
  if (msg.result >= 0) return;
  if (msg.result != kLimitReached) {
    ShowAnswerFailure(msg.result, 0x109);
    return;
  }
  const CString text = LoadResString(kKickLimitString);
  ShowSystemLine(text, 0x109, LineKind::kNotice);
  // The host shows it in a box of its own; the text travels as a heap copy.
  if (g_RoomHostCallback != nullptr) g_RoomHostCallback(WM_HOST_MESSAGE_TEXT, 0, NewHostText(text));
}

void CChatRoomWnd::OnChatAnswer(const gep_msg_273& msg, const SessionMessageRecord& record) {
  // A paid horn's ticket; any other chat's context is no ticket.
  SettleCharge(record, msg.result);
  if (msg.result >= 0) return;
  switch (msg.result) {
    case kChatTooFast:
      AppendHtml(LoadResString(kChatTooFastString), 1, LineKind::kNotice);
      return;
    case kMuted:
      AppendHtml(LoadResString(kMutedString), 1, LineKind::kNotice);
      return;
    case kTargetAbsent: {
      // The target has gone: out of the target lists and the user list (the member panel
      // learns of it from the leave notice).
      const auto target = static_cast<int64_t>(reinterpret_cast<intptr_t>(record.context));
      if (const RoomUser* gone = FindUserById(target)) {
        const RoomUser user = *gone;
        m_toolWnd.UpdateTargetList(user, 0, 1);
        m_toolBar.UpdateTargetList(user, 0, 0, 1);
        RemoveRoomUser(target);
      }
      break;
    }
    default:
      break;
  }
  ShowAnswerFailure(msg.result, 0x111);
}

void CChatRoomWnd::OnMikeStartAnswer(const gep_msg_279& msg, const SessionMessageRecord&) {
  if (msg.result >= 0) return;
  CString text;
  if (msg.result == kNotFirstInQueue)
    text = LoadResString(kFirstInQueueString);
  else if (msg.result == kLimitReached)
    text = u"当前麦序已满";
  else if (CodeText(msg.result).IsEmpty())
    text = FormatChecked(LoadResString(kMikeSwitchingString),
                         {static_cast<int64_t>(static_cast<uint32_t>(msg.result))});
  else
    text = CodeText(msg.result);
  ShowSystemLine(text, 0x117, LineKind::kNotice);
}

void CChatRoomWnd::OnRoomLookupAnswer(const gep_msg_285& msg, const SessionMessageRecord&) {
  CICBMdlg* prop_dialog = nullptr;
  for (size_t i = 0; i < m_icbmDlg.size(); ++i)
    if (kWorldPropIds[i] == 653) prop_dialog = &m_icbmDlg[i];
  if (msg.result < 0) {
    ShowSystemLine(LoadResString(kNoSuchRoomString), 0x11D, LineKind::kNotice);
    if (prop_dialog != nullptr && prop_dialog->m_hWnd != nullptr)
      prop_dialog->OnTargetCheck(1, CString());
    if (m_wordBigGiftDlg.m_hWnd != nullptr) m_wordBigGiftDlg.OnTargetCheck(1, CString());
    return;
  }
  if (msg.rooms.empty()) return;
  // The room's name is the server's text: the dialogs show it as text. An answer that names
  // another room than the one a dialog asked about is not for that dialog.
  const CString name(msg.rooms.front().text.c_str());
  const int64_t answered = msg.rooms.front().room_id;
  auto asked = [answered](const CString& id) { return answered == 0 || ParseId64(id) == answered; };
  if (prop_dialog != nullptr && prop_dialog->m_hWnd != nullptr && asked(prop_dialog->m_typedIdText))
    prop_dialog->OnTargetCheck(0, name);
  if (m_wordBigGiftDlg.m_hWnd != nullptr && asked(m_wordBigGiftDlg.m_typedIdText))
    m_wordBigGiftDlg.OnTargetCheck(0, name);
}

void CChatRoomWnd::OnPersonalMikeAnswer(const gep_msg_result& msg,
                                        const SessionMessageRecord& record) {
  if (msg.result < 0) {
    ShowAnswerFailure(msg.result, 0x123);
    return;
  }
  if (m_personalMicDlg.m_hWnd != nullptr)
    m_personalMicDlg.RemoveViewer(static_cast<int64_t>(reinterpret_cast<intptr_t>(record.context)));
}

void CChatRoomWnd::OnGiftAnswer(const gep_msg_273& msg, const SessionMessageRecord& record) {
  const std::optional<PendingCharges::Row> row = SettleCharge(record, msg.result);
  if (msg.result < 0 && !(row && row->quiet)) ShowAnswerFailure(msg.result, 0x113);
}

void CChatRoomWnd::OnSealAnswer(const gep_msg_315& msg, const SessionMessageRecord& record) {
  SettleCharge(record, msg.result);
  if (msg.result >= 0) return;
  // Only codes the table knows are shown.
  const CString text =
      msg.result == kPlatformSeal ? CString(u"该用户已被加盖了平台印章") : CodeText(msg.result);
  ShowSystemLine(text, 0x13B, LineKind::kNotice);
}
