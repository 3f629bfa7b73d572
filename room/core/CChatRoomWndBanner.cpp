// The big-gift broadcast: the banner view's scrolling page, the chat lines that announce the
// gift and the honour-battle contribution text; timer 205 plays the show they leave behind.
//
// The caller (the keyed-notification handler) passes the nicknames, the platform texts, the room
// name and the broadcast's own text already through HtmlEscape; the gift's fields come from the
// catalogue and are escaped here for their place. The banner view runs no scripts; its page's
// <marquee> scrolls the gift across the banner.
#include <algorithm>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "platform/wnd/flash_window.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomViews.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "ui/SkinPaths.h"

namespace {

// Turns one gift broadcast into banner HTML and, for five gift ids, into a show in two phases.
// ShowBigGiftBroadcast formats everything up front, stores the final page and chat lines in
// members, puts a waiting page on the banner and starts a timer. OnMarqueeTimer then works from
// those members alone: it swaps in the stored page, starts the player or the sound and appends the
// chat lines. Other gifts, and the first broadcast after entering, get their page at once without
// a timer.
constexpr UINT kMysteryGuestString = 10284;
constexpr UINT kRoomWordString = 10571;
constexpr UINT kSamePlatformString = 10573;
constexpr UINT kOtherPlatformString = 10574;
constexpr UINT kMarqueePage511String = 10279;
constexpr UINT kMarqueePage1205String = 31802;
constexpr UINT kMarqueePage1206String = 32803;
constexpr UINT kMarqueePage653String = 10281;
constexpr UINT kChatLine653String = 10282;
constexpr UINT kAvatarPageString = 10283;
constexpr UINT kGiftPageString = 10289;

constexpr UINT kMarqueeMs = 5000;
constexpr UINT kMarquee655Ms = 3000;
constexpr UINT kMarqueeEndMs = 3000;
constexpr UINT kResumeDecodeMs = 5000;
// Caps the chat lines of one gift 511 show, since each piece gets a line of its own in two views.
constexpr int64_t kMarqueePieces = 20;

// Shown while the avatar phase runs: background, the gift's "a" picture folder, the gift id.
constexpr WCHAR kAvatarPhasePage[] =
    u"<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" /><style>body "
    u"{margin:0;padding:0; font-family:'黑体', Helvetica, sans-serif; font-size:16px; "
    u"color:#ff0072}.bar {float:left;margin:0;padding:1px;height:60px; "
    u"background:%s}</style></head><body scroll=\"no\"><div class=\"bar\"><div "
    u"overflow:hidden><div style=\"float:right\"><img "
    u"src=\"%s/%sa.gif\"/></div></div></div></body>";

// Gift 511's line, joined per piece as head + piece number + tail.
constexpr WCHAR kLine511Head[] =
    u"<dt><b><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:<font "
    u"color=\"#0090ff\">%s%s</font> 向 <font color=\"#0090ff\">%s%s</font> 发射%d%s <img "
    u"src=\"%s/%sb.gif\">%s，第";
// Opens with the unit because it directly follows the piece number that OnMarqueeTimer inserts
// after the head.
constexpr WCHAR kLine511Tail[] =
    u"%s。<font color=\"#0090ff\">%s</font> %s %s </font></b></dt><a href=?crossrank=1&><font "
    u"style=\"font-size:13px\"><b>环球风云</b></font></a>";
// Gifts 655, 1205 and 1206.
constexpr WCHAR kLineFired[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\"><b>【提示】:<font "
    u"color=\"#0090ff\">%s%s</font> 向 <font color=\"#0090ff\">%s%s</font> 发射%d%s%s<img "
    u"src=\"%s/%sb.gif\"> <font color=\"#0090ff\">%s</font>%s %s<a "
    u"href=?flash=1&giftid=%s& class=\"rgb1\">点击播放</a></b></font></dt>";

// The configured banner background as a CSS colour: "#", letters and digits only.
CString BannerBackground() {
  // The value is placed inside a style rule, so one character outside the set, such as a space,
  // semicolon or bracket, discards the whole colour and leaves the background empty.
  const CString colour = GetConfigText(u"IDS_VERSION_HTMLBACKGROUP_RGB");
  for (int i = 0; i < colour.GetLength(); ++i) {
    const WCHAR c = colour[i];
    const bool ok = c == u'#' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                    (c >= u'A' && c <= u'Z');
    if (!ok) return CString();
  }
  return colour;
}

}  // namespace

// Maps a gift id to its index in m_marqueePages and m_marqueeLines. A result of -1 means the gift
// has no show, and callers must test for it before indexing.
int CChatRoomWnd::MarqueeSlotOf(int64_t kind) {
  switch (kind) {
    case 511:
      return 0;
    case 653:
      return 1;
    case 655:
      return 2;
    case 1205:
      return 3;
    case 1206:
      return 4;
    default:
      return -1;
  }
}

CString CChatRoomWnd::BigGiftContributionText(const CString& senderPlatform) const {
  // Entry 0 is compared with the sender's platform and entry 2 is parsed as a gift id. An empty
  // entry 0 means there is no earlier gift to compare with, so the text stays empty.
  const CString& last_platform = m_lastBigGift[0];
  if (last_platform.IsEmpty()) return CString();
  if (last_platform == senderPlatform)
    return FormatChecked(LoadResString(kSamePlatformString), {senderPlatform});
  // The earlier platform is named only if that gift was 511; otherwise its place in the text is
  // filled with nothing.
  const CString first = ParseId64(m_lastBigGift[2]) == 511 ? last_platform : CString();
  return FormatChecked(LoadResString(kOtherPlatformString),
                       {first, m_lastBigGift[1], HtmlEscape(m_lastBigGift[3]), senderPlatform});
}

void CChatRoomWnd::ResetBannerView(const CString& page) {
  CHtmlCtrl& banner = m_html[kMarqueeView];
  if (banner.m_hWnd == nullptr) return;
  // Clearing comes first because the header and the page are then written as one fresh document,
  // header before page. Without a window nothing is written, but the caller's stored pages remain.
  banner.Clear();
  if (!m_viewHeaders[0].IsEmpty()) banner.WriteHtml(m_viewHeaders[0]);
  banner.WriteHtml(page);
}

void CChatRoomWnd::ShowBigGiftBroadcast(const GiftItem& gift, const CString& srcNick, int64_t srcId,
                                        const CString& dstNick, int64_t dstId, int64_t realId,
                                        int64_t count, const CString& text, int64_t time,
                                        const CString& srcPlat, const CString& dstPlat,
                                        const CString& roomName, int64_t roomId, int64_t type) {
  // The id names files and a link command: digits only, else the gift counts as "any other".
  const int64_t id = ParseId64(CString(gift.id));
  // Rebuilt from the parsed number, so no raw catalogue text gets into a file name or the giftid
  // link. An id that is zero or negative gives an empty text and ends in the general gift page
  // below.
  const CString id_text = id > 0 ? FormatUserId(id) : CString();
  const CString picture = HtmlEscapeAttribute(CString(gift.picture));
  const CString picture_folder = HtmlEscapeAttribute(GetGiftImagePath(CString(gift.picture)));
  const CString a_folder = HtmlEscapeAttribute(GetGiftImagePath(id_text + u"a.gif"));
  const CString b_folder = HtmlEscapeAttribute(GetGiftImagePath(id_text + u"b.gif"));
  const CString unit = HtmlEscape(CString(gift.unit));
  const CString name = HtmlEscape(CString(gift.name));
  const CString mystery = LoadResString(kMysteryGuestString);
  // A sender id of 0 hides the nickname behind the mystery guest text. This form goes into the
  // page; the chat line may later use another one.
  CString sender = srcId == 0 ? mystery : FormatChecked(u"%s(%d)", {srcNick, srcId});
  const CString receiver = dstId == 0 ? mystery : FormatChecked(u"%s(%d)", {dstNick, dstId});
  const CString when = FormatChatTime(time, kShortTimeFormat);
  const CString background = BannerBackground();
  const CString room_word = LoadResString(kRoomWordString);
  const CString group = GroupText(type);

  const int slot = MarqueeSlotOf(id);
  if (slot < 0) {
    // Gift 323 and every other gift: their page at once, no show.
    const CString page = id == 323 ? FormatChecked(LoadResString(kAvatarPageString),
                                                   {background, a_folder, id_text, sender, receiver,
                                                    count, unit, name, text, when})
                                   : FormatChecked(LoadResString(kGiftPageString),
                                                   {background, picture_folder, picture, sender,
                                                    receiver, count, unit, name, text, when});
    // Counts as the first use of the banner, so a following show gift runs its full show.
    m_bannerUsed = 1;
    ResetBannerView(page);
    return;
  }

  // The page and line of gift 653 have no place for this text, so it is not built for them.
  const CString contribution = id == 653 ? CString() : BigGiftContributionText(srcPlat);
  CString page;
  if (id == 653) {
    page = FormatChecked(LoadResString(kMarqueePage653String),
                         {background, picture_folder, picture, srcPlat, sender, dstPlat, roomName,
                          roomId, room_word, group, count, unit, name, text, when});
  } else {
    // Gifts 511 and 655 share one page text.
    const UINT string_id = id == 1205   ? kMarqueePage1205String
                           : id == 1206 ? kMarqueePage1206String
                                        : kMarqueePage511String;
    page = FormatChecked(LoadResString(string_id),
                         {background, picture_folder, picture, srcPlat, sender, dstPlat, receiver,
                          count, unit, name, text, when});
  }
  m_marqueePages[slot] = page;

  // The first broadcast after entering only puts its page on the banner.
  if (m_bannerUsed == 0) {
    // Returning here also skips the chat lines, both timers and m_marqueeKind.
    m_bannerUsed = 1;
    ResetBannerView(page);
    return;
  }

  const CString avatar = FormatChecked(kAvatarPhasePage, {background, a_folder, id_text});
  if (id == 511) m_marqueeCount = count;
  const bool own_received = m_pOwnUser != nullptr && ParseId64(m_pOwnUser->idText) == dstId;
  // Done after the page was formatted, so only the chat line changes. With srcId 0 and realId 1234
  // the banner shows the mystery guest, while the receiver's own chat line shows the nickname with
  // 1234.
  if (own_received) sender = FormatChecked(u"%s(%d)", {srcNick, realId});

  if (id == 511) {
    // Split around the piece number, so the other fields are formatted once and not for every
    // piece.
    m_marqueeLine511Head = FormatChecked(
        kLine511Head, {srcPlat, sender, dstPlat, receiver, count, unit, b_folder, id_text, name});
    m_marqueeLine511Tail = FormatChecked(kLine511Tail, {unit, text, contribution, when});
  } else if (id == 653) {
    m_marqueeLines[slot] =
        FormatChecked(LoadResString(kChatLine653String),
                      {srcPlat, sender, dstPlat, roomName, roomId, room_word, group, count, unit,
                       name, text, b_folder, id_text, when, id_text});
  } else {
    m_marqueeLines[slot] =
        FormatChecked(kLineFired, {srcPlat, sender, dstPlat, receiver, count, unit, name, b_folder,
                                   id_text, text, when, contribution, id_text});
  }
  // Runs beside the main timer and is due earlier, after 3 seconds against 5, and only where the
  // receiver's platform is the own one.
  if ((id == 511 || id == 1205 || id == 1206) && dstPlat == m_ownPlatformText)
    StartRoomTimer(ROOM_TIMER_MARQUEE_END, kMarqueeEndMs);
  // Set only for a receiver whose own camera is running; the timer handler then leaves out the
  // gift 511 sound.
  m_marqueeReceiver = own_received && m_ownCameraRunning == 1 ? 1 : 0;
  // The timer handler picks its page and lines by this one value, so it must be set before the
  // timer starts. A newer show replaces it.
  m_marqueeKind = static_cast<int>(id);
  // Gift 653 plays during the waiting page; 655, 1205 and 1206 start their player when the timer
  // fires.
  if (id == 653) PlayGiftFlash(gift);
  StartRoomTimer(ROOM_TIMER_MARQUEE, id == 655 ? kMarquee655Ms : kMarqueeMs);
  ResetBannerView(avatar);
}

void CChatRoomWnd::OnMarqueeTimer() {
  // A window timer repeats until killed, and the show must run once per broadcast.
  KillTimer(ROOM_TIMER_MARQUEE);
  const int slot = MarqueeSlotOf(m_marqueeKind);
  if (slot < 0) return;
  ResetBannerView(m_marqueePages[slot]);

  const int kind = m_marqueeKind;
  if ((kind == 655 || kind == 1205 || kind == 1206) && m_viewState.magic != 0) {
    if (const GiftItem* found = m_toolWnd.FindGift(FormatUserId(kind), 0); found != nullptr) {
      const GiftItem gift = *found;  // the catalogue may change while the player starts
      PlayGiftFlash(gift);
    }
  }
  if (kind == 511 && m_marqueeReceiver == 0 && m_worldPropSoundOff == 0) {
    const CString sound =
        GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath() + u"/sound/icbm.wav";
    if (FileExists(sound)) {
      // The mike sound is paused only once the file is known to exist, just before playing.
      PauseMikeSound();
      m_wavePlayer.PlayFile(sound.GetString(), FALSE);
    }
  }
  if (CWnd* host = GetParent()) ::FlashWindow(host->m_hWnd, TRUE);
  // Started for every show, whether or not a sound was played.
  StartRoomTimer(ROOM_TIMER_RESUME_DECODE, kResumeDecodeMs);

  auto append = [this](const CString& line) {
    AppendHtml(line, 0, LineKind::kGift);
    AppendHtml(line, 1, LineKind::kGift);
  };
  // A count of 50 gives pieces 31 to 50, a count of 3 gives 1 to 3, and a count of 0 appends none.
  if (kind == 511) {
    // The last twenty pieces at most, each numbered after "第".
    for (int64_t piece = std::max<int64_t>(1, m_marqueeCount - (kMarqueePieces - 1));
         piece <= m_marqueeCount; ++piece)
      append(m_marqueeLine511Head + FormatUserId(piece) + m_marqueeLine511Tail);
  } else {
    append(m_marqueeLines[slot]);
  }
  // Follows the show's own lines and goes to view 1 only.
  if (!m_pendingGiftLine.IsEmpty()) AppendHtml(m_pendingGiftLine, 1, LineKind::kGift);
}
