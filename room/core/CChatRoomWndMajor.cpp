// Site-wide gift and activity notifications (keyed "mjor", "majorActivity", "kpar", "game"):
// big gifts, world props, cheques, the room's mayor and madam, the reign notice and the web
// side pane. The "name=" field says what happened.

#include "client/CheckedFormat.h"
#include "client/HostMessages.h"
#include "client/HostPayloads.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/KeyedFields.h"
#include "room/core/RoomViews.h"
#include "room/members/MemberUpdate.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

// Reads one keyed notification and acts on its "name" field. The fields, the escaped names and a
// copy of the gift are prepared once at the top, then a single branch uses them: gift branches
// format HTML for the room's views, "major" moves the title marks in the user list,
// "majorActivity" hands two texts to the parent window, and "mordal" opens the side pane. Gift
// branches stop when the gift is not found. m_lastBigGift carries the platform, sender and gift
// from one notification to the next, so the points at which it is written matter.
constexpr UINT kMysteryGuestString = 10284;
constexpr UINT kPlatformWordString = 10575;
constexpr UINT kWorldProp511String = 10285;
constexpr UINT kWorldProp654String = 10286;
constexpr UINT kWorldProp653String = 10287;
constexpr UINT kChequeString = 10288;
constexpr UINT kRoomWordString = 10571;
// Inclusive minimum: an own user with exactly 200 coins still gets the pane.
constexpr int64_t kMordalCoins = 200;
constexpr int kThirdPaneMode = 3;

constexpr WCHAR kWorldProp655Line[] =
    u"<dt><font style=\"font-size:13px\" color=\"#FF5500\"><b>【提示】: <font "
    u"color=\"#0090ff\">%s %s</font> 向 <font color=\"#0090ff\">%s %s</font> "
    u"发射%s%s%s<img src=\"%s/%sb.gif\"><font color=\"#0090ff\">%s</font> %s <a "
    u"href=\"?flash=1&giftid=%s&\" class=\"rgb1\">点击播放</a> </font></b></dt>";
constexpr WCHAR kHiddenBigGiftLine[] =
    u"<dt><font style=\"font-size:13px\" >【系统消息】:%s %s(%s) 送给 您: %s %s %s </font></dt>";
// Takes twelve values: the same six fill the visible line and then the link's query, so both
// halves must change together.
constexpr WCHAR kBigGiftLine[] =
    u"<dt><font style=\"font-size:13px\" >【系统消息】:%s %s(%s) 送给 您: %s %s %s <a "
    u"href=\"?replay=1&%s%s(%s)送给您:%s%s%s&\">转播</a></font></dt>";

}  // namespace

void CChatRoomWnd::OnMajorNotify(const WCHAR* text) {
  if (text == nullptr || text[0] == 0) return;
  const KeyedFields fields{CString(text)};
  auto escaped = [&fields](const WCHAR* name) { return HtmlEscape(fields.Text(name)); };

  const CString name = fields.Text(u"name");
  CString src_plat = escaped(u"srcplat");
  CString det_plat = escaped(u"detplat");
  // The platform word is added only to a nonzero number; a field that reads as 0 keeps its bare
  // text.
  if (fields.Number(u"srcplat") != 0) src_plat += LoadResString(kPlatformWordString);
  if (fields.Number(u"detplat") != 0) det_plat += LoadResString(kPlatformWordString);
  const int64_t src_uid = fields.Number(u"srcuid");
  const int64_t det_uid = fields.Number(u"detuid");
  const CString src_nick = escaped(u"srcnick");
  const CString det_nick = escaped(u"detnick");
  const CString src_uid_text = escaped(u"srcuid");
  const CString det_uid_text = escaped(u"detuid");
  const CString mystery = LoadResString(kMysteryGuestString);
  // Already HTML, with nick and number escaped above; escaping it again would show the entities as
  // text. A uid of 0 hides the name.
  const CString sender = src_uid == 0 ? mystery : src_nick + u"(" + src_uid_text + u")";
  const CString receiver = det_uid == 0 ? mystery : det_nick + u"(" + det_uid_text + u")";
  // A big gift's contribution text compares its platform with the previous broadcast's, so
  // that one records its platform only after the broadcast is drawn.
  if (!src_plat.IsEmpty() && name != u"bigavatar") m_lastBigGift[0] = src_plat;

  const GiftItem* found = m_toolWnd.FindGift(fields.Text(u"avataridx"), 0);
  // A copy: nothing below may be left holding a catalogue item.
  const GiftItem gift = found != nullptr ? *found : GiftItem();
  const CString gift_id = HtmlEscapeAttribute(CString(gift.id));
  const CString gift_name = HtmlEscape(CString(gift.name));
  const CString unit = HtmlEscape(CString(gift.unit));
  const CString folder =
      found != nullptr ? HtmlEscapeAttribute(GetGiftImagePath(CString(gift.picture))) : CString();
  // Builds the name of the large picture from the gift's id, not its picture field: id 511 gives
  // "511b.gif". Being a lambda, it runs only in the branches that need it.
  auto big_folder = [&] {
    return HtmlEscapeAttribute(GetGiftImagePath(CString(gift.id) + u"b.gif"));
  };
  const int64_t time = fields.Number(u"time");
  const CString words = escaped(u"text");
  const CString count = escaped(u"avatarnum");
  const int64_t own = OwnId();

  if (name == u"bigavatar") {
    if (found == nullptr) return;
    // Emptied for each known big gift, so a line meant for an earlier one cannot remain when this
    // gift goes to somebody else.
    m_pendingGiftLine.Empty();
    const int64_t id = ParseUserId(CString(gift.id));
    const CString real = escaped(u"realuid");
    // The line is for the own user as receiver only. A gift without a platform text counts only
    // while the own platform text is empty too, and prop 653 is left out.
    if (m_pOwnUser != nullptr && fields.Text(u"detuid") == m_pOwnUser->idText &&
        (!src_plat.IsEmpty() || m_ownPlatformText.IsEmpty()) && id != 653) {
      // A hidden sender's line comes without the forwarding link.
      if (src_uid == 0)
        m_pendingGiftLine =
            FormatChecked(kHiddenBigGiftLine, {src_plat, src_nick, real, count, unit, gift_name});
      else
        m_pendingGiftLine =
            FormatChecked(kBigGiftLine, {src_plat, src_nick, real, count, unit, gift_name, src_plat,
                                         src_nick, real, count, unit, gift_name});
    }
    ShowBigGiftBroadcast(gift, src_nick, src_uid, det_nick, det_uid, fields.Number(u"realuid"),
                         fields.Number(u"avatarnum"), words, time, src_plat, det_plat,
                         escaped(u"roomname"), fields.Number(u"roomid"), fields.Number(u"type"));
    // An empty platform leaves the previous one in place, while the sender and gift slots below
    // are replaced each time.
    if (!src_plat.IsEmpty()) m_lastBigGift[0] = src_plat;
    // This slot holds escaped HTML, unlike the gift name in slot 3, which is the raw catalogue
    // text.
    m_lastBigGift[1] = sender;
    m_lastBigGift[2] = CString(gift.id);
    m_lastBigGift[3] = CString(gift.name);
  } else if (name == u"worldavatar") {
    if (found == nullptr) return;
    const int64_t id = ParseUserId(CString(gift.id));
    const CString when = FormatChatTime(time, kShortTimeFormat);
    CString line;
    if (id == 511) {
      line = FormatChecked(LoadResString(kWorldProp511String),
                           {src_plat, sender, det_plat, receiver, count, unit, big_folder(),
                            gift_id, gift_name, words, when});
    } else if (id == 655) {
      line = FormatChecked(kWorldProp655Line,
                           {src_plat, sender, det_plat, receiver, count, unit, gift_name,
                            big_folder(), gift_id, words, when, gift_id});
    } else if (id == 654) {
      // Prop 654 goes to view 3 at once and leaves line empty, unlike the other props here, which
      // share the append to view 1 at the end.
      AppendHtml(FormatChecked(LoadResString(kWorldProp654String),
                               {src_plat, sender, det_plat, receiver, count, unit, gift_name, words,
                                folder, gift_id, when}),
                 3, LineKind::kGift);
    } else if (id == 653) {
      // This prop is aimed at a room: room name, number and group text take the receiver's place.
      // The gift id is passed twice because the format uses it in two places.
      line = FormatChecked(LoadResString(kWorldProp653String),
                           {src_plat, sender, det_plat, escaped(u"roomname"), escaped(u"roomid"),
                            LoadResString(kRoomWordString), GroupText(fields.Number(u"type")),
                            fields.Number(u"avatarnum"), unit, gift_name, words, big_folder(),
                            gift_id, when, gift_id});
    }
    AppendHtml(line, 1, LineKind::kGift);
  } else if (name == u"checkavatar") {
    if (found == nullptr) return;
    const CString when = FormatChatTime(time, kShortTimeFormat);
    // The name is inserted as HTML, so callers pass text that is ready for it.
    auto cheque_line = [&](const CString& who) {
      return FormatChecked(LoadResString(kChequeString),
                           {who, receiver, unit, folder, HtmlEscapeAttribute(CString(gift.picture)),
                            count, gift_name, when});
    };
    if (src_uid == 0) {
      const CString line = cheque_line(mystery);
      AppendHtml(line, 0, LineKind::kGift);
      // The test for 0 keeps an own id of 0 from matching a hidden receiver.
      const bool own_received = own != 0 && det_uid == own;
      // Only the receiver's view 1 names a hidden sender by nick; view 0 keeps the mystery name
      // for him as well.
      const CString shown = own_received ? cheque_line(src_nick) : line;
      if (session_ready()) AppendHtml(shown, 1, LineKind::kGift);
    } else {
      const CString line = cheque_line(sender);
      AppendHtml(line, 0, LineKind::kGift);
      if (session_ready()) AppendHtml(line, 1, LineKind::kGift);
    }
  } else if (name == u"major") {
    // The old marks go first, because this loop finds their holders by the ids that are replaced
    // right after it. Someone who keeps the title is marked again below, and the panel's batch
    // sends only his last change.
    for (RoomUser& user : m_users) {
      if (user.idText.IsEmpty()) continue;
      if (user.idText != m_mayorIdText && user.idText != m_madamIdText) continue;
      user.titleMark = 0;
      PostMemberUpdate(MEMBER_OP_CHANGE, user);
    }
    // An empty field is stored too and leaves the title without a holder, since TitleMarkOf skips
    // empty ids.
    m_mayorIdText = fields.Text(u"majoruid");
    m_madamIdText = fields.Text(u"madamuid");
    if (RoomUser* mayor = FindUserByIdText(m_mayorIdText); mayor != nullptr) {
      mayor->titleMark = 2;
      PostMemberUpdate(MEMBER_OP_CHANGE, *mayor);
    }
    if (RoomUser* madam = FindUserByIdText(m_madamIdText); madam != nullptr) {
      madam->titleMark = 4;
      PostMemberUpdate(MEMBER_OP_CHANGE, *madam);
    }
  } else if (name == u"majorActivity") {
    CWnd* host = GetParent();
    if (host == nullptr || host->m_hWnd == nullptr) return;
    const CString holder = fields.Text(u"text");
    const CString start = FormatChatTime(time, kShortTimeFormat);
    // The pair only points into holder and start, so both strings must stay alive and unchanged
    // until the call returns.
    RoomReignTexts pair{holder.GetString(), start.GetString()};
    // Sent, not posted: the texts live for the call only.
    host->SendMessage(WM_ROOM_STATUS_EVENT, 1, reinterpret_cast<LPARAM>(&pair));
  } else if (name == u"mordal") {
    if (m_pOwnUser == nullptr || m_pOwnUser->coins < kMordalCoins) return;
    // Set before ShowSidePane, which takes no argument to say which pane is wanted.
    m_sidePaneMode = kThirdPaneMode;
    ShowSidePane();
  }
}
