// Horn, temporary-bulletin and short-message lines of the chat views. Each line is finished
// here and posted to the room itself as WM_ROOM_NOTICE_TEXT (heap copy), so it reaches its view
// after the chat renderer's call has returned: horns the broadcast view (2), bulletins the
// private chat view (1), short messages the side-pane view (4).
//
// Texts from the server or another user enter the templates only through the escape of their
// place: HtmlEscape in element text, HtmlEscapeAttribute in quoted attributes, HtmlLinkValue in
// the unquoted link commands ("href=?broomid=...&nick=%s&"). Numbers and codes are checked and
// used as empty when they fail.
#include <cstdio>

#include "client/CheckedFormat.h"
#include "client/HostText.h"
#include "client/LobbyWebAddress.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/base/codepage.h"
#include "platform/wnd/flash_window.h"
#include "platform/wnd/posted_records.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomMessages.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/TextUtil.h"
#include "ui/SkinPaths.h"

namespace {

constexpr UINT kSmallHornString = 10216;
constexpr UINT kWorldHornString = 10221;
constexpr UINT kBulletinSignatureString = 10223;
constexpr UINT kOwnShortMessageString = 10537;
constexpr UINT kShortMessageString = 10538;
constexpr UINT kRoomWordString = 10571;

constexpr WPARAM kNoticePrivateView = 1;
constexpr WPARAM kNoticeBroadcastView = 2;
constexpr WPARAM kNoticeSidePaneView = 4;

// Arguments: local base, icon, seal, badge, room id, password flag, room type, sender id, nick
// (link), title text, "房间", room id, nick (text), sender id, body.
constexpr WCHAR kSmallHornLine[] =
    u"<style type=\"text/css\">a.rgb1 {color:#0000FF; text-decoration: none;}a.rgb1:hover "
    u"{color:#0000FF; text-decoration: none;}</style><dt><img "
    u"src=\"file://%s\\skin\\%s\"/>%s%s<font style=\"font-size:13px\" color=\"#0000FF\"><a "
    u"href=?broomid=%I64d&roompwd=%d&type=%s&userid=%I64d&nick=%s&world=0& title=\"%s "
    u"%sID：%I64d\" class=\"rgb1\">%s(%I64d)</a> ：</font></dt><dl style=\"padding:3px 0 5px "
    u"18px;margin:0;float:left;line-height:16px\">%s</dl><div style=\"clear:both\"></div>";
// Arguments: local base, head picture, then as the small horn from the room id on.
constexpr WCHAR kMayorHornLine[] =
    u"<style type=\"text/css\">a.rgb2 {color:#FF0000; text-decoration: none;}a.rgb2:hover "
    u"{color:#FF0000; text-decoration: none;}</style><dt><img "
    u"src=\"file://%s\\head\\%s\"/><font style=\"font-size:13px\" color=\"#FF0000\"><a "
    u"href=?broomid=%I64d&roompwd=%d&type=%s&userid=%I64d&nick=%s&world=0& title=\"%s "
    u"%sID：%I64d\" class=\"rgb2\">%s(%I64d)</a> ：</font></dt><dl style=\"padding:3px 0 5px "
    u"18px;margin:0;float:left;line-height:16px\">%s</dl><div style=\"clear:both\"></div>";

constexpr WCHAR kWorldHornStyle[] =
    u"<style type=\"text/css\">a.rgb2 {color:#FF0000; text-decoration: none;}a.rgb2:hover "
    u"{color:#FF0000; text-decoration: none;}</style>";
constexpr WCHAR kWorldHornTail[] =
    u" class=\"rgb2\" title=\"%s %sID：%I64d\">%s(%I64d)</a> ：</font></dt><dl "
    u"style=\"padding:3px 0 5px 18px;margin:0;float:left;line-height:16px\">%s</dl><div "
    u"style=\"clear:both\"></div>";
// The four world-horn heads, each followed by kWorldHornTail (site name + horn name, "房间",
// room id, nick, sender id, body).
constexpr WCHAR kWorldHornOwnSite[] =
    u"<dt>%s %s%s<font style=\"font-size:13px\" color=\"#FF0000\"><a "
    u"href=?broomid=%I64d&roompwd=%d&type=%s&userid=%I64d&nick=%s&world=0&";
constexpr WCHAR kWorldHornOwnSiteMayor[] =
    u"<dt>%s%s <img src=\"file://%s\\head\\%s\"/><font style=\"font-size:13px\" "
    u"color=\"#FF0000\"><a href=?broomid=%I64d&roompwd=%d&type=%s&userid=%I64d&nick=%s&world=0&";
constexpr WCHAR kWorldHornOtherSite[] =
    u"<dt>%s%s %s<font style=\"font-size:13px\" color=\"#FF0000\"><a "
    u"href=?broomid=&roompwd=&type=&userid=%I64d&nick=&world=1&url=%s&";
constexpr WCHAR kWorldHornOtherSiteMayor[] =
    u"<dt>%s%s <img src=\"file://%s\\head\\%s\"/><font style=\"font-size:13px\" "
    u"color=\"#FF0000\"><a href=?broomid=&roompwd=&type=&userid=%I64d&nick=&world=1&url=%s&";

// The framed box of a system horn: the local base nine times (one per frame picture), then the
// message. Literal percent signs are doubled for the formatter.
constexpr WCHAR kSystemHornBox[] =
    u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
    u"<style type=\"text/css\">"
    u"body {padding:5px}"
    u".boxinside {padding:8px}"
    u"* {margin:0; padding:0}"
    u".box-cir {overflow:hidden; position:relative; width:100%%; margin:5px auto; padding:0px}"
    u".t_l, .t_m, .t_r {position:absolute; top:0; z-index:2; height:4px; font-size:0%%}"
    u".t_l {left:0; width:4px}"
    u".t_m {z-index:1; width:100%%}"
    u".t_r {right:0px; width:4px}"
    u".m_l, .m_r {position:absolute; z-index:2; width:4px}"
    u".m_l {top:4px; left:0; z-index:1; height:500px}"
    u".m_r {top:4px; right:0px; z-index:1; height:500px}"
    u".b_l, .b_m, .b_r {position:absolute; bottom:0px; z-index:2; height:9px; font-size:0%%}"
    u".b_l {left:0; width:4px}"
    u".b_m {z-index:1; width:100%%}"
    u".b_r {right:0px; width:31px}"
    u".m_m {width:100%%; font-size:12px}"
    u".m_m p {color:#cc441a; line-height:20px}"
    u".t_l {background:url(file:///%s/broad/t_l.gif)}"
    u".t_m {background:url(file:///%s/broad/t_m.gif)}"
    u".t_r {background:url(file:///%s/broad/t_r.gif)}"
    u".m_l {background:url(file:///%s/broad/m_l.gif)}"
    u".m_m {background:url(file:///%s/broad/m_m.gif)}"
    u".m_r {background:url(file:///%s/broad/m_r.gif)}"
    u".b_l {background:url(file:///%s/broad/b_l.gif)}"
    u".b_m {background:url(file:///%s/broad/b_m.gif)}"
    u".b_r {background:url(file:///%s/broad/b_r.gif)}"
    u"</style></head><body><div style=\"clear:both\"></div><div class=\"box-cir\">"
    u"<div class=\"t_l\"></div><div class=\"t_m\"></div><div class=\"t_r\"></div>"
    u"<div class=\"m_l\"></div><div class=\"m_m\"><div class=\"boxinside\"><p>%s</p></div></div>"
    u"<div class=\"m_r\"></div><div class=\"b_l\"></div><div class=\"b_m\"></div>"
    u"<div class=\"b_r\"></div></div></body></html>";

constexpr WCHAR kBulletinHead[] =
    u"<dt style=\"float:left;margin:0;padding:0;width:100%%\"><dl style=\"float:left;padding:0 "
    u"10px 0 0;margin:0\"><img src=\"file://%s\\broad\\icon_lin.gif\" alt=\"临时公告\" /></dl><dl "
    u"style=\"float:left;margin:3px 0 0 0;padding:0\"><font style=\"line-height: 22px; "
    u"margin-bottom: 5px;color:#000000; font-size:14px\" face=\"simsun\">";
constexpr WCHAR kThanksMarker[] = u"{BCA7E800-1F9F-4E82-8703-8E22DFB811DF}";
constexpr WCHAR kThanksText[] =
    u"<font style=\"font-size:13px\" color=\"#FF0000\"> O(∩_∩)O 谢谢 </font>";
constexpr WCHAR kSignatureTail[] = u"</font></dl></dt><div style=\"clear:both\"></div></dt>";

constexpr WCHAR kSystemShortMessage[] =
    u"<font style=\"font-size:13px\" color=\"#FF0000\"><b>%s: </b></font><font "
    u"style=\"font-size:13px\" color=\"#0090FF\">%s</font>";
constexpr WCHAR kReplyLink[] = u"<a href=?worldchat=%I64d& class=\"red1\">点击回复</a>";

// Level indexes whose horns carry a badge; 21 shows one on small horns only.
bool HasHornBadge(int level_index, bool world) {
  switch (level_index) {
    case 10:
    case 12:
    case 14:
    case 19:
    case 20:
    case 22:
    case 23:
      return true;
    case 21:
      return !world;
    default:
      return false;
  }
}

// Letters, digits, "_" and "-" only (platform codes name files).
bool IsCodeText(const CString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i) {
    const WCHAR c = text[i];
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

CString ParamOf(const gep_msg_272& chat, const char16_t* name) {
  for (const gep_name_value& p : chat.extensions)
    if (p.name == name) return CString(p.value);
  return CString();
}

// The address as a value of the unquoted link command: every byte of its UTF-8 form that could
// end the attribute, add a field to the command or start an entity ("&", "%", quotes, "<",
// ">", back quote, white space, control characters, and every non-ASCII byte) is
// percent-encoded.
CString LinkAddress(const CString& address) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = platform::Utf16ToUtf8(std::u16string_view(address.GetString()));
  std::u16string out;
  for (unsigned char c : utf8) {
    const bool plain = c > 0x20 && c < 0x7F && c != '&' && c != '%' && c != '"' && c != '\'' &&
                       c != '<' && c != '>' && c != '`';
    if (plain) {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[c >> 4]);
      out += static_cast<char16_t>(kHex[c & 0xF]);
    }
  }
  return CString(out);
}

}  // namespace

CString CChatRoomWnd::DecodeWorldHornUrl(const CString& value) {
  CString url = DecodeTaskUrl(value);
  // The decoded bytes count as text up to their first zero byte.
  const int end = url.Find(u'\0');
  if (end >= 0) url = url.Left(end);
  if (!IsWebAddress(url)) return CString();
  return url;
}

void CChatRoomWnd::PostNoticeLine(WPARAM selector, const CString& line, bool waits, LineKind kind) {
  if (line.IsEmpty() || m_hWnd == nullptr) return;  // an empty line would show nothing
  if (waits) selector |= kNoticeWaits | static_cast<WPARAM>(kind) << kNoticeKindShift;
  platform::wnd::PostRecordMessage(m_hWnd, WM_ROOM_NOTICE_TEXT, selector, NewHostText(line),
                                   &FreeQueuedHostText);
}

CString CChatRoomWnd::HornLocalBase() const {
  return GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath();
}

CString CChatRoomWnd::HornBody(const gep_msg_272& chat, const ChatLineContext& line) const {
  return FormatChatHtml(CString(chat.message.message), CString(), GetFileUpdateBase(),
                        FindResourceFolder(u"face"), &m_facePictures, &m_faceFiles) +
         u" <font style=\"font-size:13px\">" + line.timeText + u"</font>";
}

void CChatRoomWnd::ShowHornLine(const gep_msg_272& chat, const ChatLineContext& line) {
  const bool world = ChatKindOf(chat) == 5;
  const int64_t sender = chat.message.user_id;
  const CString local_base = HornLocalBase();
  const CString local_attr = HtmlEscapeAttribute(local_base);
  const CString app_name = GetConfigText(u"IDS_VERSION_APP_NAME");
  const CString room_word = HtmlEscapeAttribute(LoadResString(kRoomWordString));

  // A system horn: the framed box with the message as text, whatever else the line holds.
  if (sender == 0) {
    const CString box =
        FormatChecked(kSystemHornBox, {local_base, local_base, local_base, local_base, local_base,
                                       local_base, local_base, local_base, local_base,
                                       HtmlEscape(CString(chat.message.message))});
    m_broadcastPin = world ? 1 : 0;
    PostNoticeLine(kNoticeBroadcastView, box);
    return;
  }

  CString text;
  if (!chat.items.empty()) {
    const gep_chat_item& room_ref = chat.items.front();
    const int64_t room = room_ref.value1;
    const int password = static_cast<int>(room_ref.value2 & 1);
    const CString room_type = HtmlLinkValue(ParamOf(chat, u"roomtype"));
    const int64_t seal_number = ParseId64(ParamOf(chat, u"stampseal"));
    const CString seal = seal_number > 0 && seal_number <= INT32_MAX
                             ? BuildSealImageHtml(static_cast<int>(seal_number))
                             : CString();
    CString badge;
    if (HasHornBadge(UserLevel::IndexOf(chat.message.target_id), world)) {
      const auto found = m_memberWnd.FindBadge(UserLevel::IndexOf(chat.message.target_id), 0);
      if (found && !found->picture.IsEmpty())
        badge = u"<img src=\"file://" + HtmlEscapeAttribute(found->picture) + u"\"/>";
    }
    const CString nick_link = HtmlLinkValue(CString(chat.message.srcnick));
    const CString nick_text = HtmlEscape(CString(chat.message.srcnick));
    const CString body = HornBody(chat, line);
    // The wife's check comes last and wins.
    CString head_picture;
    if (!m_mayorIdText.IsEmpty() && ParseId64(m_mayorIdText) == sender) head_picture = u"Mayor.gif";
    if (!m_madamIdText.IsEmpty() && ParseId64(m_madamIdText) == sender)
      head_picture = u"MrsMayor.gif";

    if (!world) {
      const CString title = HtmlEscapeAttribute(app_name + LoadResString(kSmallHornString));
      if (head_picture.IsEmpty())
        text = FormatChecked(kSmallHornLine,
                             {local_attr, u"broad.gif", seal, badge, room, password, room_type,
                              sender, nick_link, title, room_word, room, nick_text, sender, body});
      else
        text = FormatChecked(
            kMayorHornLine, {local_attr, head_picture, room, password, room_type, sender, nick_link,
                             title, room_word, room, nick_text, sender, body});
    } else {
      const CString src = ParamOf(chat, u"src");
      const CString site_id = GetParamValue(src, u"id=");
      CString site_name = GetParamValue(src, u"name=");
      if (site_name.IsEmpty()) site_name = app_name;
      CString icon = u"<img src=\"file://" + local_attr + u"\\skin\\globebroad.gif\"/>";
      for (const PlatformItem& platform : m_platforms) {
        if (platform.name != site_name) continue;
        if (IsCodeText(platform.code))
          icon = u"<img src=\"file://" +
                 HtmlEscapeAttribute(GetSkinRootFolder() + GetSeriesName()) + u"\\broad\\" +
                 platform.code + u".gif\"/>";
        break;
      }
      const CString title = HtmlEscapeAttribute(site_name + LoadResString(kWorldHornString));
      const CString tail =
          FormatChecked(kWorldHornTail, {title, room_word, room, nick_text, sender, body});
      CString head;
      if (site_id == GetConfigText(u"IDS_VERSION_BROAD_NAME")) {
        if (head_picture.IsEmpty())
          head = FormatChecked(kWorldHornOwnSite,
                               {icon, seal, badge, room, password, room_type, sender, nick_link});
        else
          head = FormatChecked(kWorldHornOwnSiteMayor, {icon, seal, local_attr, head_picture, room,
                                                        password, room_type, sender, nick_link});
      } else {
        const CString url = LinkAddress(DecodeWorldHornUrl(GetParamValue(src, u"url=")));
        if (head_picture.IsEmpty())
          head = FormatChecked(kWorldHornOtherSite, {icon, seal, badge, sender, url});
        else
          head = FormatChecked(kWorldHornOtherSiteMayor,
                               {icon, seal, local_attr, head_picture, sender, url});
      }
      text = CString(kWorldHornStyle) + head + tail;
    }
  }
  // A world horn stays in view until the broadcast view's ten-minute rule lets it scroll on.
  m_broadcastPin = world ? 1 : 0;
  PostNoticeLine(kNoticeBroadcastView, text);
}

void CChatRoomWnd::ShowTempBulletinLine(const gep_msg_272& chat, const ChatLineContext& line) {
  const RoomUser* sender = line.sender;
  if (sender == nullptr) return;
  const CString head = FormatChecked(kBulletinHead, {HtmlEscapeAttribute(HornLocalBase())});
  CString text = FormatChatHtml(CString(chat.message.message), head, GetFileUpdateBase(),
                                FindResourceFolder(u"face"), &m_facePictures, &m_faceFiles);
  text.Replace(kThanksMarker, kThanksText);
  const CString signature = FormatChecked(LoadResString(kBulletinSignatureString),
                                          {HtmlEscape(sender->nick), HtmlEscape(sender->idText)}) +
                            kSignatureTail;
  text.Replace(u"</dt>", signature.GetString());
  // "屏蔽临时公告" is on while the view flag is 0; the own bulletin always shows.
  const bool blocked = m_viewState.broad == 0;
  if (line.ownIsSender || !blocked) PostNoticeLine(kNoticePrivateView, text);
}

void CChatRoomWnd::ShowShortMessageLine(const gep_msg_272& chat, const ChatLineContext& line) {
  const int64_t source = chat.message.user_id;
  const int64_t target = chat.message.target_id;
  const CString message(chat.message.message);
  const CString clock = u" <font style=\"font-size:13px\">" + line.timeText;
  if (line.ownIsSender) {
    // The dialog's nickname belongs to its own target: another target shows by its id alone.
    const CString nick = ParseId64(m_worldChatDlg.m_typedIdText) == target
                             ? HtmlEscape(m_worldChatDlg.m_targetNick)
                             : CString();
    const CString head =
        FormatChecked(LoadResString(kOwnShortMessageString), {target, nick, target});
    PostNoticeLine(kNoticeSidePaneView,
                   FormatChatHtml(message, head, GetFileUpdateBase(), FindResourceFolder(u"face"),
                                  &m_facePictures, &m_faceFiles) +
                       clock + u"</font>");
  }
  if (line.ownIsTarget) {
    if (CWnd* parent = GetParent(); parent != nullptr) ::FlashWindow(parent->m_hWnd, TRUE);
    CString text;
    if (source == 0) {
      text = FormatChecked(kSystemShortMessage,
                           {HtmlEscape(CString(chat.message.srcnick)), HtmlEscape(message)});
    } else {
      const CString head =
          FormatChecked(LoadResString(kShortMessageString),
                        {source, HtmlEscape(CString(chat.message.srcnick)), source});
      text = FormatChatHtml(message, head, GetFileUpdateBase(), FindResourceFolder(u"face"),
                            &m_facePictures, &m_faceFiles) +
             clock + FormatChecked(kReplyLink, {source}) + u"</font>";
    }
    PostNoticeLine(kNoticeSidePaneView, text);
  }
}
