// Chat lines: a chat notification's control parameters, its sender and addressed user resolved
// once by whole 64-bit id, and the public chat and whisper lines (the other kinds go to the
// horn, bulletin and short-message renderers). Every text of the record reaches a view only
// escaped: the nickname through the head tables (ChatHeads), the message through
// FormatChatHtml, links through BuildUserLinkHtml.
#include "client/CheckedFormat.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/flash_window.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/ChatHeads.h"
#include "room/core/RoomViews.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/TextUtil.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kWhisperWordString = 10316;  // 悄悄的说
constexpr UINT kSayWordString = 10317;      // 说
constexpr WPARAM kNoticePublic = 0;
constexpr WPARAM kNoticePrivate = 1;
constexpr int kTwinPublic = 0;
constexpr int kTwinPrivate = 1;
constexpr WCHAR kThanksText[] = u"感谢您对我的支持 ，欢迎您加入我的粉丝群：%I64d";

// The last value of a parameter read as a leading number; 0 when absent.
int32_t NumberParam(const gep_msg_272& chat, const char16_t* name) {
  int32_t value = 0;
  for (const gep_name_value& entry : chat.extensions)
    if (std::u16string_view(entry.name) == name) value = ParseLeadingInt(entry.value);
  return value;
}

// The colour word number of a message holding "colorword=" and a "&" after it.
bool ColourWordOf(const CString& message, int* number) {
  const int at = message.Find(u"colorword=");
  if (at < 0) return false;
  const int end = message.Find(u'&', at + 1);
  if (end < 0) return false;
  const int first = at + 10;
  *number = ParseLeadingInt(end > first ? message.Mid(first, end - first).view() : u"");
  return true;
}

}  // namespace

void CChatRoomWnd::OnChatNotify(const gep_msg_272& chat, const SessionMessageRecord& record) {
  (void)record;
  OnChatText(chat);
}

void CChatRoomWnd::OnChatText(const gep_msg_272& chat) {
  // The control parameters act whatever the kind, also for kinds that show nothing.
  OnChatControlParams(chat);
  const uint32_t kind = ChatKindOf(chat);
  if (kind > 6) return;
  const ChatLineContext line = ResolveChatLine(chat);
  switch (kind) {
    case 0:
    case 1:
      ShowChatLine(chat, line);
      break;
    case 2:
    case 4:
    case 5:
      ShowHornLine(chat, line);
      break;
    case 3:
      ShowTempBulletinLine(chat, line);
      break;
    case 6:
      ShowShortMessageLine(chat, line);
      break;
  }
}

ChatLineContext CChatRoomWnd::ResolveChatLine(const gep_msg_272& chat) {
  ChatLineContext line;
  const int64_t own = m_pOwnUser != nullptr ? OwnId() : 0;
  line.ownIsSender = m_pOwnUser != nullptr && own == chat.message.user_id;
  line.sender = FindUserById(chat.message.user_id);
  // A hidden sender is shown as unknown, unless it is the own user.
  if (line.sender != nullptr && line.sender->visible == 0 && !line.ownIsSender)
    line.sender = nullptr;
  line.target = FindUserById(chat.message.target_id);
  line.ownIsTarget =
      m_pOwnUser != nullptr && line.target != nullptr && line.target->idText == m_pOwnUser->idText;
  line.timeText = FormatChatTime(chat.message.value1, kClockTimeFormat);
  return line;
}

void CChatRoomWnd::OnChatControlParams(const gep_msg_272& chat) {
  const int32_t flag = NumberParam(chat, u"flag");
  if ((flag & 1) == 0) return;
  CAvMikeCtrl* mike = FindMikeWindow(chat.message.target_id);
  if (mike == nullptr) return;
  mike->SetPublicValue(NumberParam(chat, u"clrwordnum"));

  // The host on a mike thanks a supporter with a whisper naming the host's fan group.
  if ((flag & 8) == 0 || m_pOwnUser == nullptr) return;
  if (chat.message.target_id != OwnId()) return;
  if (m_pOwnUser->level < 5 || m_pOwnUser->level > 10) return;
  if (m_pSession == nullptr || m_pSession->connection() == nullptr) return;
  const int64_t fan_group = m_pOwnUser->lobbyValue6;
  if (fan_group <= 0) return;
  // Any user can send flag 9: one thanks per sender per pause, so nobody can make the host's
  // client send a whisper for every line.
  const int64_t sender = chat.message.user_id;
  const DWORD now = GetTickCount();
  if (auto it = m_lastThanks.find(sender);
      it != m_lastThanks.end() && now - it->second < kThanksPauseMs)
    return;
  if (m_lastThanks.size() >= kThanksMemory) {
    std::erase_if(m_lastThanks,
                  [now](const auto& entry) { return now - entry.second >= kThanksPauseMs; });
    if (m_lastThanks.size() >= kThanksMemory) return;  // a burst of senders: no more thanks now
  }
  m_lastThanks[sender] = now;
  gep_msg_272 thanks;
  thanks.message.user_id = OwnId();
  thanks.message.target_id = sender;
  thanks.message.mode = 1;
  thanks.message.srcnick = m_pOwnUser->nick.GetString();
  thanks.message.message =
      EncodeChatText(FormatChecked(kThanksText, {fan_group}), m_chatFont, 0).GetString();
  thanks.extensions.push_back({u"flag", u"2"});
  SendRoomRequest(0x110, &thanks, 1);
  ++m_thanksSent;
}

void CChatRoomWnd::ShowChatLine(const gep_msg_272& chat, const ChatLineContext& line) {
  const int kind = static_cast<int>(ChatKindOf(chat));
  ChatHeadInput input;
  input.senderFound = line.sender != nullptr;
  input.targetFound = line.target != nullptr;
  input.ownIsSender = line.ownIsSender;
  input.ownIsTarget = line.ownIsTarget;
  input.src = chat.message.user_id;
  input.dst = chat.message.target_id;
  input.nick = CString(std::u16string_view(chat.message.srcnick));
  if (line.sender != nullptr) {
    input.senderLink = BuildUserLinkHtml(line.sender, u"#0090FF", u"blue", 0);
    input.senderRedLink = BuildUserLinkHtml(line.sender, u"#DE00FF", u"red", 0);
  }
  if (line.target != nullptr) {
    input.targetLink = BuildUserLinkHtml(line.target, u"#0090FF", u"blue", 0);
    input.targetRedLink = BuildUserLinkHtml(line.target, u"#DE00FF", u"red", 0);
  }
  ChatHead head = BuildChatHead(kind, input);
  if (!head.shown) return;  // a public line from nobody in the room
  if (head.ownAddressed) {
    SendAutoReply(chat.message.user_id, kind);
    if (CWnd* host = GetParent(); host != nullptr) ::FlashWindow(host->m_hWnd, TRUE);
  }

  const CString message(std::u16string_view(chat.message.message));
  CString html;
  int word = 0;
  const bool colour_word = ColourWordOf(message, &word);
  if (colour_word) {
    // The colour word's picture stands for the text, and a whisper's head says "说".
    if (kind == 1)
      head.html.Replace(LoadResString(kWhisperWordString).GetString(),
                        LoadResString(kSayWordString).GetString());
    html = u"<dt>" + head.html + GetColorWordHtml(word) + u"</dt>";
  } else {
    // The own public line (its sender not listed) takes its faces from the skin folder.
    const CString face_folder =
        kind == 0 && line.sender == nullptr
            ? GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"\\face"
            : FindResourceFolder(u"face");
    html = FormatChatHtml(message, head.html, GetFileUpdateBase(), face_folder, &m_facePictures,
                          &m_faceFiles);
  }
  html += u" <font style=\"font-size:13px\">" + line.timeText + u"</font>";

  const int64_t own = m_pOwnUser != nullptr ? OwnId() : 0;
  const bool between_others =
      m_pOwnUser == nullptr || (own != chat.message.target_id && own != chat.message.user_id);
  if (kind == 0 && between_others) {
    PostNoticeLine(kNoticePublic, html);
    AppendTwinHtml(html, kTwinPublic);
  } else if (colour_word) {
    PostNoticeLine(kNoticePublic, html);
  } else {
    PostNoticeLine(kNoticePrivate, html);
    AppendTwinHtml(html, kTwinPrivate);
  }

  // A sender not in the list is kept as a hidden record under his number, once: a record per
  // line would grow the list without bound.
  if (line.sender == nullptr && chat.message.user_id > 0 &&
      FindUserIndex(chat.message.user_id) < 0) {
    RoomUser guest;
    guest.idText = FormatUserId(chat.message.user_id);
    guest.nick = guest.idText;
    guest.visible = 0;
    AddRoomUser(guest);
  }
}
