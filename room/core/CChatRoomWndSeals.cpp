// Seals (0x13A), the user IP answer (0x101), the mike-queue state (0x12A), the answer to the own
// wish to watch a private mike (0x121) and a mike slot's flags (0x126).
#include <algorithm>
#include <climits>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "room/members/MemberUpdate.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/ResultCodeTable.h"

namespace {

constexpr UINT kIpShownString = 10237;
constexpr UINT kIpPendingString = 10238;

constexpr WCHAR kSealLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】： </b></font><font "
    u"style=\"font-size:13px\">%s 在 %s 额头上印上了一个大大的印章：%s</font></dt>";
// The link carries the seal number as signid and the notify's value1 as flag, so the two %d
// arguments must stay last and in that order.
constexpr WCHAR kOwnSealLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF0000\"><b>【提示】： </b></font><font "
    u"style=\"font-size:13px\">%s 给 您 盖上了一个%s。<a href=\"?signid=%d&flag=%d&\" "
    u"class=\"rgb1\"><b>清除印章</b></a></font></dt>";

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give
// -1294967296.
int ClampToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

// An odd seal value writes chat lines, an even one is just stored: 7 % 2 is 1, 8 % 2 is 0. A
// sealer missing from the user list also suppresses the lines, but the target's seal and expiry
// are still updated.
void CChatRoomWnd::OnSealNotify(const gep_msg_314& msg, const SessionMessageRecord&) {
  RoomUser* target = FindUserById(msg.target_id);
  // The seal's picture needs no fetch: a missing local picture is taken from the site's address.
  if (target == nullptr) return;
  const int seal = ClampToInt(msg.seal);
  if (RoomUser* sealer = FindUserById(msg.user_id); sealer != nullptr && seal % 2 != 0) {
    const CString picture = BuildSealImageHtml(seal);
    AppendHtml(
        FormatChecked(kSealLine, {BuildUserLinkHtml(sealer, u"#0090FF", u"blue", 0),
                                  BuildUserLinkHtml(target, u"#0090FF", u"blue", 0), picture}),
        0, LineKind::kNotice);
    if (m_pOwnUser != nullptr && target->idText == m_pOwnUser->idText)
      AppendHtml(FormatChecked(kOwnSealLine,
                               {BuildUserLinkHtml(sealer, u"#0090FF", u"blue", 0), picture,
                                static_cast<int64_t>(seal), static_cast<int64_t>(msg.value1)}),
                 1, LineKind::kNotice);
  }
  target->seal = seal;
  target->sealExpiry = ClampToInt(msg.value2);
  if (m_memberWnd.HasWindow()) PostMemberChange(*target);
}

void CChatRoomWnd::OnUserIpAnswer(const gep_msg_257& msg, const SessionMessageRecord&) {
  // A known code gives its text, another one its number in hex. The cast to uint32_t turns -2 into
  // 4294967294, so no minus sign reaches the format.
  if (msg.result < 0) {
    const uint32_t code = static_cast<uint32_t>(msg.result);
    const CString known = GetErrorText(code);
    ShowSystemLine(known.IsEmpty() ? FormatChecked(u"%0x", {static_cast<int64_t>(code)}) : known,
                   0x101, LineKind::kNotice);
    return;
  }
  if (msg.ie_spec.empty()) return;
  const gep_user_spec& entry = msg.ie_spec.front();
  // Stored before the user is looked up, so it changes even when that user is no longer in the
  // list.
  m_userIpText = CString(std::u16string_view(entry.ipaddr));
  RoomUser* user = FindUserById(entry.id);
  if (user == nullptr) return;
  if (m_userIpText.Find(u'a') >= 0) {
    // The server marks an address it wants shown as it is with a trailing letter.
    const CString shown = m_userIpText.Left(m_userIpText.GetLength() - 1);
    AppendHtml(FormatChecked(LoadResString(kIpShownString),
                             {BuildUserLinkHtml(user, u"#0090FF", u"blue", 0), HtmlEscape(shown)}),
               1, LineKind::kNotice);
    return;
  }
  // The pending line names the address without its last part: w.x.y.z gives w.x.y, and text
  // without a dot stays whole. The lookup still gets the full address.
  const int last_dot = m_userIpText.ReverseFind(u'.');
  const CString prefix = last_dot >= 0 ? m_userIpText.Left(last_dot) : m_userIpText;
  // The line comes back from the lookup as plain text and is escaped when shown, so it names
  // the user as text.
  m_pendingIpLine = FormatChecked(LoadResString(kIpPendingString),
                                  {user->nick + u"(" + user->idText + u")", prefix});
  LookUpIpLocation(m_userIpText, m_pendingIpLine);
}

// State 0 gives the user micState 6, any other state -1; RequestUserState reads that 6 to choose
// what to ask for. When the first id list is missing or empty, the member window is sent no new
// order.
void CChatRoomWnd::OnUserStateNotify(const gep_msg_298& msg, const SessionMessageRecord&) {
  RoomUser* first = FindUserById(msg.user_id);
  if (first != nullptr) {
    first->titleMark = TitleMarkOf(first->idText);
    first->micState = msg.state == 0 ? 6 : -1;
    if (m_pOwnUser != nullptr && first->idText == m_pOwnUser->idText && m_optionWnd.HasWindow())
      m_optionWnd.SetMicButton(msg.state == 0 ? 0 : 1);
  }
  if (msg.id_lists.empty() || msg.id_lists.front().empty()) return;
  m_queueOrder.clear();
  if (first != nullptr) m_queueOrder.push_back(first);
  // The notified user stands first and is skipped when the list repeats it: user 7 with list 5, 7,
  // 9 gives 7, 5, 9. Ids without a user are dropped.
  for (const int64_t id : msg.id_lists.front()) {
    RoomUser* user = FindUserById(id);
    if (user == nullptr || user == first) continue;
    user->titleMark = TitleMarkOf(user->idText);
    user->micState = 6;
    m_queueOrder.push_back(user);
  }
  // Lent for the call only: the pointers go stale with the next change of the user list.
  FlushMemberChanges();
  // SendMessage returns after the window has handled the message; with a posted one the handler
  // would find the list already cleared.
  if (m_memberWnd.HasWindow())
    m_memberWnd.SendMessage(WM_MEMBER_UPDATE, MEMBER_OP_QUEUE,
                            reinterpret_cast<LPARAM>(&m_queueOrder));
  m_queueOrder.clear();
}

void CChatRoomWnd::OnVideoInviteAnswer(const gep_msg_result& msg,
                                       const SessionMessageRecord& record) {
  // A result of 0 changes nothing. Otherwise record.context, cast back to a number, is the id that
  // finds the mike window.
  if (msg.result == 0) return;
  CAvMikeCtrl* mike =
      FindMikeWindow(static_cast<int64_t>(reinterpret_cast<intptr_t>(record.context)));
  if (mike == nullptr) return;
  int flags = mike->GetState();
  flags &= ~kMikeSkipVideoAudio;
  flags |= kMikeKeepSwitch;
  // -1 leaves the window's visibility alone when neither entry flag is set.
  int show = -1;
  if (flags & kMikePrivateEntry) {
    flags &= ~kMikePrivateEntry;
    show = 1;
  }
  // Must follow the private-entry test. With both flags set, this order ends with
  // kMikePrivateEntry set and the window hidden; the reverse would clear the new flag and show the
  // window.
  if (flags & kMikeHiddenEntry) {
    flags &= ~kMikeHiddenEntry;
    flags |= kMikePrivateEntry;
    show = 0;
  }
  mike->SetState(flags, 1);
  if (show >= 0) mike->Show(show == 1);
}

void CChatRoomWnd::OnSlotFlagsNotify(const gep_msg_266& msg, const SessionMessageRecord&) {
  CAvMikeCtrl* mike = FindMikeWindow(msg.user_id);
  if (mike == nullptr) return;
  const int current = mike->GetState();
  const uint32_t media = msg.value2;
  // Rebuilt from three kept bits and the notify's media bits, so the kMikeKeepSwitch that
  // OnVideoInviteAnswer sets lasts for one notify. Media 0x2 turns video off, 0x4 audio, 0x6 both.
  int flags = current & (kMikeOwn | kMikeVideoClosed | kMikeAudioClosed);
  if (media & 0x2) flags |= kMikeVideoOff;
  if (media & 0x4) flags |= kMikeAudioOff;
  if (current & kMikeKeepSwitch) {
    // What the viewer switched off stays off when the owner turns it on.
    if ((current & kMikeVideoClosed) && !(media & 0x2)) flags |= kMikeVideoOff | kMikeVideoSwitch;
    if ((current & kMikeAudioClosed) && !(media & 0x4)) flags |= kMikeAudioOff | kMikeAudioSwitch;
  }
  flags |= kMikePrivateEntry;
  const bool own = m_pOwnUser != nullptr && msg.user_id == OwnId();
  // While kMikePrivateEntry stays set from an earlier notify, another user's slot ends here and no
  // WM_AV_MIKE_STATE is posted.
  if ((current & kMikePrivateEntry) && !own) {
    mike->SetState(flags, 0);
    return;
  }
  mike->SetState(flags, 1);
  if (!own)
    PostMessage(WM_AV_MIKE_STATE, reinterpret_cast<WPARAM>(mike), static_cast<LPARAM>(flags));
}
