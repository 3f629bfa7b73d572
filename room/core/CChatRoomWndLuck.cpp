// Luck notifications (keyed "luck"): the payout line, the luck window's entry and, from 500
// times on, the framed broadcast box.
#include "client/CheckedFormat.h"
#include "client/ResourceFolders.h"
#include "client/UserLevel.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/KeyedFields.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "ui/SkinPaths.h"

namespace {

// Turns one keyed luck notification into as many as three outputs: a personal line in views 0 and
// 1, an entry in the luck window and a framed box in view 2. The handler reads the fields, looks
// the prop up in the tool window and builds the escaped HTML pieces that the line and the box
// share. The entry depends on whether the own user is one of the ids named, the box on the payout
// rate. An empty text or an unknown prop ends the handler before anything is shown.
constexpr UINT kOwnLuckLineString = 10557;
constexpr UINT kLuckLineString = 10558;
constexpr UINT kLuckBroadcastString = 10559;
constexpr UINT kSystemWordString = 10219;
constexpr WCHAR kMysteryGuest[] = u"神秘嘉宾";
// Inclusive, and used for both the box and the entry's bigWin mark: a rate of 499 brings no box,
// 500 does.
constexpr int64_t kBigWinRate = 500;
constexpr int kLongBadgeLevel = 12;

// The broadcast box page: nine times the skin folder (attribute-escaped), then the text.
constexpr WCHAR kBroadcastBoxPage[] =
    u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    u"<style type=\"text/css\">"
    u"body{padding:5px;}"
    u"*{margin:0;padding:0;}"
    u".box-cir{overflow:hidden;position:relative;width:100%;margin:5px auto;padding:0;}"
    u".boxinside{padding:8px;}"
    u".t_l,.t_m,.t_r{position:absolute;top:0;z-index:2;height:4px;font-size:0%;}"
    u".t_l{left:0;width:4px;background:url(file:///%s/broad/t_l.gif);}"
    u".t_m{z-index:1;width:100%;background:url(file:///%s/broad/t_m.gif);}"
    u".t_r{right:0;width:4px;background:url(file:///%s/broad/t_r.gif);}"
    u".m_l,.m_r{position:absolute;width:4px;top:4px;height:500px;z-index:1;}"
    u".m_l{left:0;background:url(file:///%s/broad/m_l.gif);}"
    u".m_r{right:0;background:url(file:///%s/broad/m_r.gif);}"
    u".b_l,.b_m,.b_r{position:absolute;bottom:0;z-index:2;height:9px;font-size:0%;}"
    u".b_l{left:0;width:4px;background:url(file:///%s/broad/b_l.gif);}"
    u".b_m{z-index:1;width:100%;background:url(file:///%s/broad/b_m.gif);}"
    u".b_r{right:0;width:31px;background:url(file:///%s/broad/b_r.gif);}"
    u".m_m{width:100%;font-size:12px;background:url(file:///%s/broad/m_m.gif);}"
    u".m_m p{color:#cc441a;line-height:20px;}"
    u"</style></head><body><div style=\"clear:both\"></div>"
    u"<div class=\"box-cir\"><div class=\"t_l\"></div><div class=\"t_m\"></div>"
    u"<div class=\"t_r\"></div><div class=\"m_l\"></div>"
    u"<div class=\"m_m\"><div class=\"boxinside\"><p>%s</p></div></div>"
    u"<div class=\"m_r\"></div><div class=\"b_l\"></div><div class=\"b_m\"></div>"
    u"<div class=\"b_r\"></div></div></body></html>";

}  // namespace

void CChatRoomWnd::OnLuckNotify(const WCHAR* text) {
  if (text == nullptr || text[0] == 0) return;
  const KeyedFields fields{CString(text)};
  const GiftItem* gift = m_toolWnd.FindGift(fields.Text(u"propid"), 0);
  if (gift == nullptr) return;

  const int64_t uid = fields.Number(u"uid");
  const int64_t real_uid = fields.Number(u"realuid");
  const int64_t dst_uid = fields.Number(u"dstuid");
  const int64_t rate = fields.Number(u"rate");
  const int64_t coin = fields.Number(u"coin");
  // Escaped because these texts go into HTML lines as they are; the luck window's entry further
  // down reads the raw fields instead.
  const CString prop_name = HtmlEscape(fields.Text(u"propname"));
  const CString nick = HtmlEscape(fields.Text(u"srcnick"));
  const CString uid_text = HtmlEscape(fields.Text(u"uid"));

  const int level = UserLevel::IndexOf(fields.Number(u"srclevel"));
  CString badge_html;
  if (const auto badge = m_memberWnd.FindBadge(level, 0);
      badge && !badge->picture.IsEmpty() && level >= kLongBadgeLevel)
    badge_html = u"<img src=\"file://" + HtmlEscapeAttribute(badge->picture) + u"\"/>";
  // A uid of 0 stands for a hidden sender: badge, nick and number are all dropped, even if srcnick
  // is filled.
  const CString sender =
      uid == 0 ? CString(kMysteryGuest) : badge_html + nick + u"(" + uid_text + u")";

  const CString root = m_resourceRoot.IsEmpty() ? GetSkinRootFolder() : m_resourceRoot;
  // The views take a local picture only as a file address.
  const CString gifts = HtmlEscapeAttribute(u"file://" + FindResourceFolder(u"gift"));
  const CString skin =
      HtmlEscapeAttribute(u"file://" + root + Singleton<CEnvConfig>::Instance()->GetSkinPath());
  // The picture is named by the catalogue's id, never by a text of the notification.
  const CString gift_id = HtmlEscapeAttribute(CString(gift->id));

  const int64_t own = OwnId();
  // The test for 0 keeps an own id of 0 from matching a hidden sender's uid of 0.
  const bool own_sent = own != 0 && uid == own;
  // The own line takes five values, the other seven, with skin and sender in front. The order has
  // to fit the placeholders of the string resources.
  const CString personal =
      own_sent ? FormatChecked(LoadResString(kOwnLuckLineString),
                               {prop_name, gifts, gift_id, rate, coin})
               : FormatChecked(LoadResString(kLuckLineString),
                               {skin, sender, prop_name, gifts, gift_id, rate, coin});

  if (own != 0 && (own == uid || own == real_uid || own == dst_uid)) {
    LuckMessage entry;
    if (uid == 0) {
      entry.who = kMysteryGuest;
    } else if (const RoomUser* user = FindUserById(uid); user != nullptr) {
      // The name comes from the listed member, so who is left unset for a sender who is not in the
      // room's list.
      entry.who = user->nick + u"(" + user->idText + u")";
    }
    entry.propName = fields.Text(u"propname");
    entry.rate = fields.Text(u"rate");
    entry.coin = fields.Text(u"coin");
    // Being only the receiver is not enough: with own equal to dst_uid alone, a rate of 800 still
    // gives 0, as does a minimized window.
    entry.bigWin = !IsIconic() && (own == uid || own == real_uid) && rate >= kBigWinRate ? 1 : 0;
    entry.owner = this;
    if (m_luckWnd.HasWindow()) m_luckWnd.AddLuckMessage(entry);
  }

  // The hide setting silences only these two lines; the luck window's entry and the broadcast box
  // ignore it.
  auto show_personal = [&] {
    if (m_hideLuckTips != 0) return;
    AppendHtml(personal, 0, LineKind::kLuck);
    AppendHtml(personal, 1, LineKind::kLuck);
  };
  if (rate < kBigWinRate) {
    show_personal();
    return;
  }
  const CString broadcast =
      FormatChecked(LoadResString(kLuckBroadcastString),
                    {LoadResString(kSystemWordString), sender, prop_name, rate, coin});
  AppendHtml(FormatChecked(kBroadcastBoxPage,
                           {skin, skin, skin, skin, skin, skin, skin, skin, skin, broadcast}),
             2, LineKind::kLuck);
  // After a box, the personal line follows only if the sender is in this room's list; below the
  // threshold it needs no such check.
  if (FindUserById(uid) != nullptr) show_personal();
}
