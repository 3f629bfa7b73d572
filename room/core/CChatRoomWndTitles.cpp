// Title lines of users entering, colour words, where gift and face pictures come from, the
// gift animation, and the collapse bar above the gift panel.
#include "client/CheckedFormat.h"
#include "client/LobbyWebAddress.h"
#include "client/ResourceFolders.h"
#include "client/UserId.h"
#include "client/UserLevel.h"
#include "platform/gdi/geometry.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "shell/HttpUtil.h"
#include "ui/SkinPaths.h"

namespace {

// String resources for the lines without a welcome link. BuildUserTitleHtml fills them by
// position, so an edited string has to keep the order of the argument list there.
constexpr UINT kTitleLineString = 10162;
constexpr UINT kMayorLineString = 10164;
constexpr UINT kMadamLineString = 10166;
constexpr UINT kRoomWordString = 10571;
constexpr int64_t kMayorTitle = 100054;
constexpr int64_t kMadamTitle = 100055;
constexpr WCHAR kUntitledColour[] = u"#de8c05";

// Ten placeholders: the colour twice, level name, picture, nick, caption and room word, then
// caption, nick and id again for the link's command. The text after "?replay=0&" is that command,
// which is why its three values are prepared separately.
constexpr WCHAR kHostTitleLine[] =
    u"<dt><font style=\"font-size:13px;color:%s;\">【提示】：</font><font style=\"line-height: "
    u"22px; margin-bottom: 5px;color:%s; font-size:14px\" face=\"simsun\"> %s%s %s %s进入%s "
    u"<font color=\"#FF0000\">--<a href=?replay=0&欢迎%s【%s(%s)】进入房间& "
    u"class=\"red1\">【欢迎一下】</a></font></font></dt>";
// Nine placeholders, in the same order as in the madam line below, because one argument list
// serves both: six for the visible text, three for the link.
constexpr WCHAR kHostMayorLine[] =
    u"<dt style=\"float:left;padding:0 10px 0 0\"><font style=\"font-size:13px\" "
    u"color=\"#FF0000\">【提示】：</font></dt><dt style=\"float:left\"><font "
    u"style=\"line-height: 22px; margin-bottom: 5px;color:%s; font-size:14px\" face=\"simsun\"> "
    u"%s 欢迎%s市长<font style=\"font-size:13px\" color=\"#2C4CB3\"> %s(%s) </font>莅临%s考察！"
    u"</font><font color=\"#FF0000\">--<a href=?replay=0&欢迎%s市长【%s(%s)】进入房间& "
    u"class=\"red1\">【欢迎一下】</a></font></dt>";
constexpr WCHAR kHostMadamLine[] =
    u"<dt style=\"float:left;padding:0 10px 0 0\"><font style=\"font-size:13px\" "
    u"color=\"#FF0000\">【提示】：</font></dt><dt style=\"float:left\"><font "
    u"style=\"line-height: 22px; margin-bottom: 5px;color:%s; font-size:14px\" face=\"simsun\"> "
    u"%s 欢迎%s市长夫人<font style=\"font-size:13px\" color=\"#2C4CB3\"> %s(%s) </font>莅临%s考察！"
    u"</font><font color=\"#FF0000\">--<a href=?replay=0&欢迎%s市长夫人【%s(%s)】进入房间& "
    u"class=\"red1\">【欢迎一下】</a></font></dt>";

bool IsDigits(const CString& text) {
  if (text.IsEmpty()) return false;
  for (char16_t c : text.view())
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Only the last component of a name sent by the network: no name can leave its folder.
CString FileNameOnly(const CString& name) {
  // ReverseFind gives -1 for a missing separator, so the larger result is the last separator of
  // either kind: "a/b\c.gif" has them at 1 and 3 and yields "c.gif". A name ending in a separator
  // yields an empty string, which GetGiftImagePath takes as no local file.
  const int slash = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
  CString file = slash >= 0 ? name.Mid(slash + 1) : name;
  return file == u".." || file == u"." ? CString() : file;
}

// One value shared by every room window of the process. Once filled it is not read again, so a
// later change in the URL table goes unnoticed.
CString& FileUpdateBaseCache() {
  static CString cache;  // UI thread only
  return cache;
}

}  // namespace

// Looks up a tip by title, or by level when there is no title, and picks the template from the
// tip, the title and the viewer's own rank. An empty result means that no line is to be shown.
// Nick, caption and id come from users, so they enter the HTML only in escaped form.
CString CChatRoomWnd::BuildUserTitleHtml(int titleId, const CString& nick, const CString& idText,
                                         const CString& caption, int levelIndex,
                                         int noWelcome) const {
  // An image tag for a title id: the skin's own file first, then the lobby's titles address. It is
  // empty when neither is usable, and the line is then built without a picture.
  auto picture_of = [&](int id) -> CString {
    const CString skin = Singleton<CEnvConfig>::Instance()->GetSkinPath();
    const CString local = FormatChecked(u"%s%s\\head\\%d.gif", {GetSkinRootFolder(), skin, id});
    if (FileExists(local)) return u"<img src=\"file://" + HtmlEscapeAttribute(local) + u"\"/>";
    if (m_pLobbySettings == nullptr) return CString();
    const CString remote = JoinAddress(m_pLobbySettings->GetUrl(u"titlesurl"),
                                       FormatChecked(u"%d.gif", {id}));
    return IsWebAddress(remote) ? u"<img src=\"" + HtmlEscapeAttribute(remote) + u"\"/>"
                                : CString();
  };

  const EnterRoomTip* entry = nullptr;
  CString level_name;
  CString picture;
  // -1 means that no tip is searched. A title id always decides over the level; without a title
  // only level indexes 12 and 14 have a tip, stored under ids 0 and 1.
  int64_t wanted = -1;
  if (titleId != 0) {
    wanted = titleId;
  } else if (levelIndex == 12) {
    wanted = 0;
  } else if (levelIndex == 14) {
    wanted = 1;
  }
  if (wanted >= 0) {
    for (const EnterRoomTip& tip : m_enterRoomTips) {
      // A tip with an empty id must not pass for id 0, the one level index 12 looks for. With
      // duplicate ids the first tip wins.
      if (ParseId64(tip.id) != wanted || (wanted == 0 && tip.id.IsEmpty())) continue;
      entry = &tip;
      break;
    }
  }
  // Most members entering have neither a title nor a tip: they make no line, and a big room's
  // entry makes none for thousands of them.
  if (entry == nullptr && (m_pLobbySettings == nullptr || titleId == 0)) return CString();
  // A line with a tip carries either the title's picture or the level name, never both; the other
  // placeholder stays empty.
  if (entry != nullptr && titleId != 0) picture = picture_of(titleId);
  if (entry != nullptr && titleId == 0) level_name = UserLevel::Name(levelIndex);

  const CString nick_text = HtmlEscape(nick);
  const CString caption_text = HtmlEscape(caption);
  const CString room_word = LoadResString(kRoomWordString);
  // A title without a tip still gets a line, in the fixed colour and with both the level name and
  // the picture.
  if (entry == nullptr) {
    if (m_pLobbySettings == nullptr || titleId == 0) return CString();
    return FormatChecked(LoadResString(kTitleLineString),
                         {kUntitledColour, kUntitledColour, HtmlEscape(UserLevel::Name(levelIndex)),
                          picture_of(titleId), nick_text, caption_text, room_word});
  }

  const CString rgb = HtmlEscapeAttribute(entry->rgb);
  // This is about the user at this client, not the one entering: levels 5 to 10, or admin role 3
  // or 4. Before the own user is known nobody counts as host.
  const bool host =
      m_pOwnUser != nullptr && ((m_pOwnUser->level >= 5 && m_pOwnUser->level <= 10) ||
                                m_pOwnUser->adminRole == 3 || m_pOwnUser->adminRole == 4);
  // Lines chosen by level have title id 0 and so never carry the link; titles 1 and 100043 are
  // left out as well.
  const bool welcome = host && titleId != 0 && titleId != 1 && titleId != 100043 && noWelcome == 0;
  const CString level_text = HtmlEscape(level_name);
  // Texts inside the welcome link's command lose white space as well.
  const CString caption_link = HtmlLinkValue(caption);
  const CString nick_link = HtmlLinkValue(nick);
  const CString id_link = HtmlLinkValue(idText);
  const CString id_text = HtmlEscape(idText);

  const int64_t entry_id = ParseId64(entry->id);
  // These two titles show the application name and the user's id in place of the level name and
  // caption.
  if (entry_id == kMayorTitle || entry_id == kMadamTitle) {
    const bool madam = entry_id == kMadamTitle;
    const CString app = GetConfigText(u"IDS_VERSION_APP_NAME");
    if (welcome)
      return FormatChecked(madam ? kHostMadamLine : kHostMayorLine,
                           {rgb, picture, HtmlEscape(app), nick_text, id_text, room_word,
                            HtmlLinkValue(app), nick_link, id_link});
    return FormatChecked(LoadResString(madam ? kMadamLineString : kMayorLineString),
                         {rgb, picture, HtmlEscape(app), nick_text, id_text, room_word});
  }
  if (welcome)
    return FormatChecked(kHostTitleLine, {rgb, rgb, level_text, picture, nick_text, caption_text,
                                          room_word, caption_link, nick_link, id_link});
  return FormatChecked(LoadResString(kTitleLineString),
                       {rgb, rgb, level_text, picture, nick_text, caption_text, room_word});
}

CString CChatRoomWnd::GetColorWordHtml(int n) const {
  for (const ColourWord& word : m_colourWords) {
    if (word.id != n) continue;
    // The replacement works on a copy, so the stored word keeps its "images/" prefix and the next
    // call uses the skin path valid then. "images/a.gif" becomes a file address ending in
    // "\colorword\a.gif".
    CString html = word.html;
    const CString folder = u"file://" + GetSkinRootFolder() +
                           Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"\\colorword\\";
    html.Replace(u"images/", folder.GetString());
    return html;
  }
  return CString();
}

CString CChatRoomWnd::GetFileUpdateBase() const {
  CString& cache = FileUpdateBaseCache();
  // Filled once the URL table gives a value; an empty value leaves it to the next call.
  if (cache.IsEmpty() && m_pLobbySettings != nullptr)
    cache = m_pLobbySettings->GetUrl(u"fileupdate");
  return cache;
}

// Returns the folder that holds the picture, not the picture's own path; the name only decides
// between the local folder and the site's. Empty when the file is not here and no base address is
// known.
CString CChatRoomWnd::GetGiftImagePath(const CString& picture) const {
  const CString local = FindResourceFolder(u"gift");
  const CString file = FileNameOnly(picture);
  if (!file.IsEmpty() && FileExists(local + u"\\" + file)) return u"file://" + local;
  // The site's folder: its address takes '/' between every part, whatever the base ends with.
  const CString base = GetFileUpdateBase();
  return base.IsEmpty() ? CString() : JoinAddress(base, u"gift");
}

// Returns 1 only when the animation was handed to the player. The counter goes up for every call,
// including those that play nothing.
int CChatRoomWnd::PlayGiftFlash(const GiftItem& gift) {
  ++m_giftFlashes;
  if (m_viewState.magic == 0) return 0;
  CWnd* host = GetParent();
  // Nothing is started while the parent window is minimized.
  if (host != nullptr && host->IsIconic()) return 0;
  const CString id(gift.id);
  if (!IsDigits(id)) return 0;  // the id names a file: digits only
  const CString path = FormatChecked(u"%s\\%s.swf", {FindResourceFolder(u"gift"), id});
  if (!FileExists(path)) return 0;
  m_flashPlayer.Play(path.GetString(), gift.flash, m_worldPropSoundOff,
                     host != nullptr ? host->m_hWnd : nullptr);
  return 1;
}

void CChatRoomWnd::UpdateCollapseTip(UINT message, UINT flags, CPoint point) {
  // A tip already on screen is left alone: it gets neither the message nor a new text.
  if (m_toolTip.m_hWnd != nullptr && m_toolTip.IsWindowVisible()) return;
  RelayToolTip(message, flags, MAKELPARAM(point.x, point.y));
  if (m_toolTip.m_hWnd != nullptr)
    m_toolTip.UpdateTipText(m_giftPanelShown == 1 ? u"隐藏道具框" : u"显示道具框", this, 0);
}

void CChatRoomWnd::OnMouseMove(UINT flags, CPoint point) {
  if (PtInRect(&m_collapseBar, point)) UpdateCollapseTip(WM_MOUSEMOVE, flags, point);
  Default();
}

void CChatRoomWnd::OnLButtonDown(UINT flags, CPoint point) {
  if (PtInRect(&m_collapseBar, point)) {
    // The flag has to change before UpdateCollapseTip below, which chooses between the hide and
    // show texts by it.
    m_giftPanelShown = m_giftPanelShown == 0 ? 1 : 0;
    // Posted, not sent: the size handling runs after this handler has returned and finds the new
    // flag. The message itself carries a zero size.
    PostMessage(WM_SIZE, 0, 0);
    Invalidate(TRUE);
  }
  UpdateCollapseTip(WM_LBUTTONDOWN, flags, point);
  Default();
}
