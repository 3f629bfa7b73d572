// The gift animation (timer 41): one step of one queued gift per tick, round robin over the
// queue that the gift notifications fill. Each step writes the gift's line (or, with prop lines
// folded away, one summary line per gift) and the last step the closing line.
#include <algorithm>

#include "client/CheckedFormat.h"
#include "client/UserId.h"
#include "room/core/CChatRoomWnd.h"
#include "room/core/RoomViews.h"
#include "room/core/ServerNumbers.h"
#include "shell/CTextConfig.h"
#include "shell/ChatText.h"

namespace {

// Plays the queued gifts as chat lines, driven by the animation timer. A tick takes steps from the
// queue until one has written a line, the silent-step limit is reached or the queue is empty; a
// tick that finds it empty stops the timer. A step looks up the gift and its users, works out from
// the remaining count and the view flags what to write, posts it with PostNoticeLine and lowers
// the count. m_giftQueueNext carries the turn from entry to entry. An entry that is finished or
// cannot be resolved leaves through DropGiftQueueEntry, which keeps the byte tally and that index
// in step with the queue.
constexpr WCHAR kMysteryGuest[] = u"神秘嘉宾";
constexpr int kTicksPerSecond = 30;  // the line time moves one second every 30 steps

// Filled by position from the argument list of step1 in PlayGiftStep, so the order of the
// placeholders and of that list must change together.
constexpr WCHAR kNoSenderLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:神秘嘉宾 送给 <font "
    u"color=\"0090FF\">%s:</font> %d <font color=\"000000\">%s <img src=\"%s/%s\">%s, 共 "
    u"%d %s %s%s</font></font></dt>";
constexpr WCHAR kOwnNoSenderLine[] =
    u"<dt><font style=\"font-size:13px\" color=\"#ff5500\">【提示】:%s(%s) 送给 <font "
    u"color=\"0090FF\">%s:</font> %d <font color=\"000000\">%s <img src=\"%s/%s\">%s, 共 "
    u"%d %s %s%s</font></font></dt>";
constexpr WCHAR kReceivedNoSenderClosing[] =
    u"<dt><font style=\"font-size:13px\" >【系统消息】:%s(%s) 送给 您: %d %s %s </font></dt>";

enum GiftLineString : UINT {
  kSpecialNoSender = 10327,
  kSpecialNamed = 10328,
  kKnownSender = 10329,
  kOthersSummary = 10330,
  kReceivedClosing = 10331,
  kSentClosing = 10332,
  kQueueUpThreeOwn = 10333,  // then own receiver, others
  kQueueFirstOwn = 10336,    // then own receiver, others
  kOwnSentSummary = 10562,
  kOwnReceivedSummary = 10563,
};

// Gifts with no line of their own (the cheque; the shows and the rocket have their banner).
bool HasNoStepLine(int64_t id) { return id == 411; }
// These ids get neither a step line nor a folded summary, while the id above loses only its step
// line. Closing lines are decided separately, by their own id tests.
bool HasNoPlacedLine(int64_t id) { return id == 511 || id == 654; }

}  // namespace

// The bytes are taken off while the entry still exists, and never more than the tally holds, so it
// cannot pass below zero. Erasing ends references into the queue, so a caller must not touch its
// entry afterwards. The turn goes back to the front because the later indexes have shifted.
void CChatRoomWnd::DropGiftQueueEntry(size_t index) {
  m_giftQueueBytes -=
      std::min(m_giftQueueBytes, RoomMemoryBudget::GiftEntryBytes(m_giftQueue[index]));
  m_giftQueue.erase(m_giftQueue.begin() + static_cast<std::ptrdiff_t>(index));
  m_memoryBudget.SetGifts(m_giftQueueBytes);
  m_giftQueueNext = 0;
}

void CChatRoomWnd::OnGiftAnimationTick() {
  // Each step wraps or resets the index, so it reaches the size only when the queue is empty.
  // Clearing the flag is what lets the next notification start the timer again.
  if (m_giftQueueNext >= m_giftQueue.size()) {
    if (m_toolWnd.HasWindow()) m_toolWnd.Invalidate(FALSE);
    KillTimer(ROOM_TIMER_GIFT_ANIMATION);
    m_giftTimerRunning = false;
    return;
  }
  // A step that wrote nothing does not use up the tick. The limit bounds the work of one tick when
  // many silent gifts wait in a row.
  for (int step = 0; step < kSilentGiftStepsPerTick && m_giftQueueNext < m_giftQueue.size(); ++step)
    if (PlayGiftStep()) return;
}

// Returns true when a line was posted, which ends the tick, and false when the tick may go on with
// the next entry.
bool CChatRoomWnd::PlayGiftStep() {
  const size_t at = m_giftQueueNext;
  gep_prop_record& entry = m_giftQueue[at];
  const GiftItem* found = m_toolWnd.FindGift(FormatUserId(entry.prop_id), 0);
  if (found == nullptr) {
    DropGiftQueueEntry(at);
    return false;
  }
  const GiftItem gift = *found;
  const int64_t gift_id = ParseUserId(CString(gift.id));
  // Copies: the gift users list may change under the posted lines' handlers.
  const RoomUser* sender_found = (entry.value4 & 0x1) != 0 ? FindUserById2(entry.user_id) : nullptr;
  const RoomUser* receiver_found = FindUserById2(entry.target_id);
  // Without a receiver the whole gift goes, closing line included. A missing sender is tolerated
  // and only changes the wording.
  if (receiver_found == nullptr) {
    DropGiftQueueEntry(at);
    return false;
  }
  // False in two cases: bit 0 of value4 is clear, or the bit is set but the user was not found.
  const bool has_sender = sender_found != nullptr;
  const int64_t own = m_pOwnUser != nullptr ? OwnId() : 0;
  // The test against 0 keeps a record with user id 0 from matching when there is no own user.
  const bool own_sends = own != 0 && own == entry.user_id;
  const bool own_receives = own != 0 && own == entry.target_id;
  const bool special = gift.index == 5 || gift_id == 323;
  const bool tool_lines_folded = m_viewState.tool != 0;
  const int64_t per_line = entry.total;
  const int64_t final_count = entry.value2;

  // What this step writes: its own line (a special gift's in the broadcast column, another's
  // in the public view unless prop lines are folded away), or with prop lines folded the gift's
  // summary on its first step. When the steps after it would write nothing, they are taken with
  // this one: the gift ends now, with its closing line.
  const bool placed = !HasNoPlacedLine(gift_id);
  const bool step_line = placed && !HasNoStepLine(gift_id) && (special || !tool_lines_folded);
  // Compared before the count is cut to 1 below; after the cut, a gift of 10 would no longer match
  // its final count of 10 and would lose its summary.
  const bool summary =
      placed && !special && tool_lines_folded && final_count == static_cast<int64_t>(entry.count);
  // The exact opposite of step_line, so the count is cut only for gifts that write no step lines,
  // and the running number never sees a shortened count.
  const bool rest_silent = !placed || HasNoStepLine(gift_id) || (!special && tool_lines_folded);
  // Written into the queued entry itself, so the decrement at the end of this step brings it to 0
  // and the gift is dropped now.
  if (rest_silent && entry.count > 1) entry.count = 1;
  const bool last_step = entry.count <= 1;
  bool wrote = false;

  if (step_line || summary || last_step) {
    const RoomUser receiver = *receiver_found;
    const RoomUser sender = has_sender ? *sender_found : RoomUser();
    const bool mystery = (entry.value4 & 0x80) != 0;
    const CString unit = HtmlEscape(CString(gift.unit));
    const CString name = HtmlEscape(CString(gift.name));
    const CString sender_name = HtmlEscape(CString(std::u16string_view(entry.send_nick)));
    const CString sender_id = FormatUserId(entry.user_id);
    const CString receiver_link = BuildUserLinkHtml(&receiver, u"#0090FF", u"blue", 0);
    const CString sender_link =
        has_sender ? BuildUserLinkHtml(&sender, u"#0090FF", u"blue", 0) : CString();

    if (step_line || summary) {
      const CString folder = HtmlEscapeAttribute(GetGiftImagePath(CString(gift.picture)));
      const CString picture = HtmlEscapeAttribute(CString(gift.picture));
      const CString when = FormatChatTime(entry.value1, kClockTimeFormat);
      if (step_line) {
        const CString remark = HtmlEscape(CString(std::u16string_view(entry.message)));
        // Counts up to value3 as the remaining count falls: with value3 at 100 and 10 steps left
        // this gives 91, and the last step, with 1 left, gives 100.
        const int64_t running =
            SaturatingAdd<int64_t>(SaturatingSub<int64_t>(entry.value3, entry.count), 1);
        // Bit 0x80 hides the receiver in step lines from everyone but the receiver.
        const bool hide_receiver = mystery && !own_receives;
        CString receiver_text = hide_receiver ? CString(kMysteryGuest) : receiver_link;
        // Special gifts name the receiver as plain nick(id) text instead of a user link.
        if (special && !hide_receiver)
          receiver_text = HtmlEscape(receiver.nick) + u"(" + HtmlEscape(receiver.idText) + u")";
        // Every step line names one to three parties, then the count, the picture, the running
        // number, the remark and the time.
        auto step1 = [&](const CString& format, const CString& a) {
          return FormatChecked(
              format, {a, per_line, unit, folder, picture, name, running, unit, remark, when});
        };
        auto step3 = [&](const CString& format, const CString& a, const CString& b,
                         const CString& c) {
          return FormatChecked(format, {a, b, c, per_line, unit, folder, picture, name, running,
                                        unit, remark, when});
        };
        // With no sender found, a special gift shows the record's nick and id if the own user is
        // either party, but any other gift shows them only to the own user as sender. Everyone
        // else gets the line without a sender name.
        CString line;
        if (!has_sender && special)
          line = own_sends || own_receives
                     ? step3(LoadResString(kSpecialNamed), sender_name, sender_id, receiver_text)
                     : step1(LoadResString(kSpecialNoSender), receiver_text);
        else if (!has_sender)
          line = own_sends ? step3(kOwnNoSenderLine, sender_name, sender_id, receiver_text)
                           : step1(kNoSenderLine, receiver_text);
        else if (special)
          line = step3(LoadResString(kSpecialNamed), HtmlEscape(sender.nick),
                       HtmlEscape(sender.idText), receiver_text);
        else
          line = FormatChecked(LoadResString(kKnownSender),
                               {sender_link, receiver_text, per_line, unit, folder, picture, name,
                                running, unit, remark, when});
        PostNoticeLine(special ? 5 : 0, line, true);
      } else if (own_sends) {
        // Folded prop lines: one summary line per gift, on its first step.
        PostNoticeLine(
            1,
            FormatChecked(LoadResString(kOwnSentSummary),
                          {receiver_link, final_count, unit, folder, picture, name, when}),
            true, LineKind::kOwnUser);
      } else if (own_receives) {
        const CString from = has_sender ? sender_link : sender_name + u"(" + sender_id + u")";
        PostNoticeLine(1,
                       FormatChecked(LoadResString(kOwnReceivedSummary),
                                     {from, final_count, unit, folder, picture, name, when}),
                       true, LineKind::kOwnUser);
      } else {
        const CString from = has_sender ? sender_link : CString(kMysteryGuest);
        const CString to = mystery ? CString(kMysteryGuest) : receiver_link;
        PostNoticeLine(0,
                       FormatChecked(LoadResString(kOthersSummary),
                                     {from, to, final_count, unit, folder, picture, name, when}),
                       true);
      }
      wrote = true;
    }

    if (last_step) {
      CString closing;
      // The closing waits for an entry whose total has reached the final count; an entry still
      // short of it ends without one.
      if (per_line == final_count && m_pOwnUser != nullptr) {
        if (!tool_lines_folded) {
          if (own_receives && gift_id != 653 && gift_id != 511) {
            closing = has_sender
                          ? FormatChecked(LoadResString(kReceivedClosing),
                                          {HtmlEscape(sender.nick), ParseUserId(sender.idText),
                                           final_count, unit, name, HtmlEscape(sender.nick),
                                           ParseUserId(sender.idText), final_count, unit, name})
                          : FormatChecked(kReceivedNoSenderClosing,
                                          {sender_name, sender_id, final_count, unit, name});
          } else if (own_sends) {
            closing = FormatChecked(LoadResString(kSentClosing),
                                    {receiver_link, final_count, unit, name});
          }
        }
        // Stands outside the folding test, so these two gifts add their line even when prop lines
        // are folded. It is appended, and can follow a sent or received closing in the same post.
        if (has_sender && (gift_id == 322 || gift_id == 323)) {
          // The three string ids are consecutive: for gift 322 they are 10333 when the own user
          // sends, 10334 when the own user receives and 10335 for others.
          const UINT first = gift_id == 322 ? kQueueUpThreeOwn : kQueueFirstOwn;
          if (own_sends)
            closing += FormatChecked(LoadResString(first), {receiver_link, name});
          else if (own_receives)
            closing += FormatChecked(LoadResString(first + 1), {sender_link, name});
          else
            closing += FormatChecked(LoadResString(first + 2), {sender_link, receiver_link, name});
        }
      }
      if (!closing.IsEmpty()) {
        PostNoticeLine(1, closing, true);
        wrote = true;
      }
    }
  }

  entry.count = entry.count > 0 ? entry.count - 1 : 0;
  if (++m_giftAnimationTicks > kTicksPerSecond) {
    entry.value1 = SaturatingAdd<uint32_t>(entry.value1, 1);
    m_giftAnimationTicks = 0;
  }
  if (entry.count == 0) {
    // Flashes the parent window once per finished entry, not once per step.
    if (own_receives)
      if (CWnd* host = GetParent(); host != nullptr) ::FlashWindow(host->m_hWnd, TRUE);
    DropGiftQueueEntry(at);
    return wrote;
  }
  // Passes the turn on: in a queue of three, index 1 is followed by 2, and 2 by 0.
  m_giftQueueNext = at + 1 < m_giftQueue.size() ? at + 1 : 0;
  return wrote;
}
