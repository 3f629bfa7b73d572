// Gift notifications (0x112): the visit's gift detail lists, the announcement lines and the gift
// queue that the animation timer (41) plays.
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomViews.h"
#include "room/core/ServerNumbers.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"
#include "shell/FileUtil.h"
#include "ui/SkinPaths.h"

namespace {

// Takes in gift notifications and decides how each one is shown. Every notification with a count
// first goes through RecordGiftDetail, which lists a received gift once per serial; world gifts
// stop there. Gifts with flag bit 0x4 are announced at once in both chat views and their flash is
// played. The others are merged into a waiting queue entry or added as a new one, with copies of
// both users kept in m_giftUsers, and the animation timer is started if it is not running. The
// queue, its byte tally and m_giftQueueNext are shared with the timer's steps and must change
// together.
constexpr UINT kGiftAnimationMs = 25;
constexpr WCHAR kMysteryGuest[] = u"神秘嘉宾";

constexpr WCHAR kOwnSentLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:您 送给 %s: %d %s <img "
    u"src=\"%s/%s\">%s, 共 %d %s %s%s <a href=\"?flash=1&giftid=%s&\" "
    u"class=\"rgb1\">点击播放</a></font></dt>";
constexpr WCHAR kOwnSentSystemLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: 您 送给 %s %d%s%s </font></dt>";
constexpr WCHAR kOwnReceivedLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:%s 送给 您: %d %s <img "
    u"src=\"%s/%s\">%s, 共 %d %s %s%s <a href=\"?flash=1&giftid=%s&\" "
    u"class=\"rgb1\">点击播放</a></font></dt>";
constexpr WCHAR kOwnReceivedReplayLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: %s(%d) 送给 您 %d%s%s <a "
    u"href=\"?replay=1&%s(%d)送给您:%d%s%s&\">转播</a></font></dt>";
constexpr WCHAR kOwnReceivedSystemLine[] =
    u"<dt><font style=\"font-size:13px\">【系统消息】: %s(%d) 送给 您 %d%s%s </font></dt>";
constexpr WCHAR kOthersLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:%s 送给 %s: %d %s <img "
    u"src=\"%s/%s\">%s, 共 %d %s %s%s <a href=\"?flash=1&giftid=%s&\" "
    u"class=\"rgb1\">点击播放</a></font></dt>";
constexpr WCHAR kToAbsentLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:%s 送给 神秘嘉宾: %d %s <img "
    u"src=\"%s/%s\">%s, 共 %d %s %s%s <a href=\"?flash=1&giftid=%s&\" "
    u"class=\"rgb1\">点击播放</a></font></dt>";

bool IsWorldPropId(int64_t id) { return id == 653 || id == 655 || id == 1205 || id == 1206; }

}  // namespace

// Returns whether the serial was new, so a repeated notification adds nothing to the dialog. The
// serial is noted even when there is no own user or the gift is unknown.
bool CChatRoomWnd::RecordGiftDetail(const gep_prop_record& p) {
  // The recent serials are kept in a bounded set: a visit of many gifts never grows it.
  const bool is_new = m_recentSerials.insert(p.serial).second;
  if (is_new) {
    m_recentSerialOrder.push_back(p.serial);
    // The set answers the lookup and the deque remembers the age, so both must lose the same
    // serial. One removal is enough because a call adds at most one. A serial pushed out this way
    // counts as new again.
    if (m_recentSerialOrder.size() > kRecentSerialLimit) {
      m_recentSerials.erase(m_recentSerialOrder.front());
      m_recentSerialOrder.pop_front();
    }
  }
  if (!is_new || m_pOwnUser == nullptr) return is_new;
  const GiftItem* found = m_toolWnd.FindGift(FormatUserId(p.prop_id), 0);
  if (found == nullptr) return is_new;
  const GiftItem gift = *found;
  int64_t price = gift.price;
  int count = static_cast<int>(p.total);
  // A cheque is listed as one item whose price is the count times the coin unit: a count of 500
  // becomes one gift worth 500 units.
  if (p.prop_id == kChequeGiftNumber) {
    price = SaturatingMul<int64_t>(p.count, kChequeCoinUnit);
    count = 1;
  }
  // What the own user gave is recorded from the site's answer to the request, the one place
  // every kind of gift passes once (world gifts are never noticed here).
  if (OwnId() == p.target_id) {
    if (const RoomUser* sender = FindUserById(p.user_id); sender != nullptr)
      m_giftDetailDlg.AddGift(CString(gift.name), sender->nick, ParseUserId(sender->idText), price,
                              count, CGiftDetailDlg::kReceived);
  }
  return is_new;
}

// Keeps one copy per idText and refreshes it in place. The purge relies on the queue already
// holding the new gift; otherwise adding the receiver could throw out the sender added just
// before.
void CChatRoomWnd::UpsertGiftUser(const RoomUser& user) {
  for (RoomUser& known : m_giftUsers)
    if (known.idText == user.idText) {
      known = user;
      return;
    }
  if (m_giftUsers.size() >= kGiftUsersLimit) {
    // Keep only the users a queued gift still names; failing that, the oldest goes.
    std::unordered_set<int64_t> named;
    for (const gep_prop_record& g : m_giftQueue) {
      named.insert(g.user_id);
      named.insert(g.target_id);
    }
    std::erase_if(m_giftUsers,
                  [&named](const RoomUser& u) { return named.count(ParseUserId(u.idText)) == 0; });
    if (m_giftUsers.size() >= kGiftUsersLimit) m_giftUsers.erase(m_giftUsers.begin());
  }
  m_giftUsers.push_back(user);
}

void CChatRoomWnd::OnGiftNotify(const gep_msg_274& msg, const SessionMessageRecord&) {
  gep_prop_record p = msg.prop;
  // Leaves before the serial is noted, so an empty notification does not make a later one with the
  // same serial look repeated.
  if (p.count == 0) return;
  // Must run before the cheque rewrite below, since it works out the price from the original
  // count.
  RecordGiftDetail(p);
  const GiftItem* found = m_toolWnd.FindGift(FormatUserId(p.prop_id), 0);
  // An unknown gift is not refused here: it takes the queue path, and PlayGiftStep looks it up
  // again and drops it if it is still missing.
  const GiftItem gift = found != nullptr ? *found : GiftItem();
  if (p.prop_id == kChequeGiftNumber) {
    // Folds a cheque into a single step. A total and count of 500 become 1 and 1, and a total of
    // 700 with a count of 500 becomes 201. The sum is done in 64 bits so that it cannot wrap
    // before the clamp.
    p.total = ClampToU32(static_cast<int64_t>(p.total) + 1 - static_cast<int64_t>(p.count));
    p.count = 1;
  }
  if (IsWorldPropId(p.prop_id)) return;

  if (found != nullptr && (gift.flag & 0x4) != 0) {
    const int64_t own = OwnId();
    RoomUser* sender_user = FindUserById(p.user_id);
    // The sender is named only when bit 0 of value4 is set and the user is found; otherwise the
    // mystery guest stands in.
    const CString sender = sender_user != nullptr && (p.value4 & 0x1) != 0
                               ? BuildUserLinkHtml(sender_user, u"#0090FF", u"blue", 0)
                               : CString(kMysteryGuest);
    const CString unit = HtmlEscape(CString(gift.unit));
    const CString name = HtmlEscape(CString(gift.name));
    const CString folder = HtmlEscapeAttribute(GetGiftImagePath(CString(gift.picture)));
    const CString picture = HtmlEscapeAttribute(CString(gift.picture));
    const CString gift_id = HtmlEscapeAttribute(CString(gift.id));
    const int64_t count = p.count;
    // The line's total is the low half of the server's 64-bit number.
    const int64_t total = static_cast<int32_t>(static_cast<uint64_t>(
        SaturatingAdd<int64_t>(SaturatingSub<int64_t>(p.value3, p.count), 1)));
    const CString greeting = HtmlEscape(CString(std::u16string_view(p.message)));
    const CString when = FormatChatTime(p.value1, kClockTimeFormat);
    RoomUser* receiver_user = FindUserById(p.target_id);
    // A null b is for templates that name one party, a set b for those that name two. The gift id
    // comes last because it fills the play link at the end of the template.
    auto tail_line = [&](const WCHAR* format, const CString& a, const CString* b) {
      if (b != nullptr)
        return FormatChecked(format, {a, *b, count, unit, folder, picture, name, total, unit,
                                      greeting, when, gift_id});
      return FormatChecked(
          format, {a, count, unit, folder, picture, name, total, unit, greeting, when, gift_id});
    };
    // The own user as sender is tested first and wins when both parties are the same. If the
    // receiver is not found no line is written, but the flash below still plays.
    if (own != 0 && own == p.user_id) {
      if (receiver_user != nullptr) {
        const CString link = BuildUserLinkHtml(receiver_user, u"#0090FF", u"blue", 0);
        const CString line = tail_line(kOwnSentLine, link, nullptr);
        AppendHtml(line, 0, LineKind::kGift);
        AppendHtml(line, 1, LineKind::kGift);
        AppendHtml(FormatChecked(kOwnSentSystemLine, {link, count, unit, name}), 1,
                   LineKind::kGift);
      }
    } else if (own != 0 && own == p.target_id) {
      const CString line = tail_line(kOwnReceivedLine, sender, nullptr);
      AppendHtml(line, 0, LineKind::kGift);
      AppendHtml(line, 1, LineKind::kGift);
      const CString nick = HtmlEscape(CString(std::u16string_view(p.send_nick)));
      // Bit 0 also decides on the rebroadcast link. Its template takes the same five values twice,
      // first for the visible text and then for the link.
      if ((p.value4 & 0x1) != 0)
        AppendHtml(FormatChecked(kOwnReceivedReplayLine, {nick, p.user_id, count, unit, name, nick,
                                                          p.user_id, count, unit, name}),
                   1, LineKind::kGift);
      else
        AppendHtml(FormatChecked(kOwnReceivedSystemLine, {nick, p.user_id, count, unit, name}), 1,
                   LineKind::kGift);
    } else if (receiver_user != nullptr) {
      const CString link = BuildUserLinkHtml(receiver_user, u"#0090FF", u"blue", 0);
      const CString line = tail_line(kOthersLine, sender, &link);
      AppendHtml(line, 0, LineKind::kGift);
      AppendHtml(line, 1, LineKind::kGift);
    } else {
      const CString line = tail_line(kToAbsentLine, sender, nullptr);
      AppendHtml(line, 0, LineKind::kGift);
      AppendHtml(line, 1, LineKind::kGift);
    }
    PlayGiftFlash(gift);
    return;
  }

  // Queue for the animation: merge into a waiting entry of the same sender, receiver and gift.
  bool merged = false;
  for (gep_prop_record& entry : m_giftQueue) {
    if (entry.user_id != p.user_id || entry.target_id != p.target_id || entry.prop_id != p.prop_id)
      continue;
    // Another part of the same gift: its count is added to the steps still waiting, while the
    // totals are replaced because the newer record carries the current ones.
    if (entry.serial == p.serial) {
      entry.count = ClampToU32(static_cast<int64_t>(entry.count) + p.count);
      entry.value3 = p.value3;
      entry.value2 = p.value2;
      entry.total = p.total;
      merged = true;
    } else if (p.count == p.total) {
      entry.count = ClampToU32(static_cast<int64_t>(entry.count) + p.count);
      entry.total = ClampToU32(static_cast<int64_t>(entry.total) + p.total);
      entry.value2 = SaturatingAdd(entry.value2, p.value2);
      entry.value3 = p.value3;
      merged = true;
    }
    if (merged) break;
  }
  if (!merged) {
    if (m_giftQueue.size() >= kGiftQueueLimit) {
      // Reports the first drop and then every thousandth after it; the counter has already moved
      // on when it is printed, so the messages show 1, 1001 and so on.
      if (m_giftQueueDrops++ % 1000 == 0)
        std::fprintf(stderr, "room: gift queue full, oldest waiting gifts dropped (%zu so far)\n",
                     m_giftQueueDrops);
      // Takes the bytes off before the entry is erased. The budget is told once, after the new
      // entry has been added.
      m_giftQueueBytes -=
          std::min(m_giftQueueBytes, RoomMemoryBudget::GiftEntryBytes(m_giftQueue.front()));
      m_giftQueue.erase(m_giftQueue.begin());
    }
    m_giftQueue.push_back(p);
    m_giftQueueBytes += RoomMemoryBudget::GiftEntryBytes(m_giftQueue.back());
    m_memoryBudget.SetGifts(m_giftQueueBytes);
    // Dropping the front entry shifts the indexes, so the round starts again at the front.
    m_giftQueueNext = 0;
    auto upsert = [this](int64_t id, const CString& nick) {
      if (const RoomUser* user = FindUserById(id); user != nullptr) {
        UpsertGiftUser(*user);
        return;
      }
      RoomUser absent;
      absent.idText = FormatUserId(id);
      absent.nick = nick.IsEmpty() ? absent.idText : nick;
      UpsertGiftUser(absent);
    };
    upsert(p.user_id, CString(std::u16string_view(p.send_nick)));
    // No nick is passed for the receiver, so an absent one appears under the id.
    upsert(p.target_id, CString());
  }
  // Started only when not running: restarting it on every arrival would keep a burst of gifts
  // less than one tick apart from ever being played.
  if (!m_giftTimerRunning && m_hWnd != nullptr &&
      SetTimer(ROOM_TIMER_GIFT_ANIMATION, kGiftAnimationMs, nullptr) != 0)
    m_giftTimerRunning = true;
}
