// ChatQueue: the lines waiting for their turn on the room's chat views, whatever their kind:
// chat records (public lines, whispers, horns, temporary bulletins, short messages), and the
// lines the room makes itself for a view (members entering and leaving, gift and luck records,
// notices and system lines), which wait as their finished HTML. The room releases
// at most one line per tick of its chat-queue timer, and no more work than a tick's budget,
// whatever the arrival rate, so a flood shows at a steady pace instead of freezing the window.
//
// The queue holds at most kCapacity lines, kMaxWork of work, both half a second of the
// release pace, and kMaxBytes of records (its share of ChatFloodBound: a line's record may
// carry more than its text): lines go one a tick, so a longer queue of short lines would keep
// scrolling for seconds after the room went quiet; and what a line costs the window thread grows
// with its text and its faces (WorkOf), and a line may be as long as the protocol carries, so a
// count alone would let a flood of the longest lines hold the window thread for many seconds after
// it ended. What waits when a flood ends, short lines or long, is thus released within about 0.5 s
// plus the CPU of showing it (the drops then told), which leaves room for a window thread that
// gets only part of a processor to be idle within 2 s.
// Every kind shares the one bound: a flood of horns holds the window thread no longer than a
// flood of public lines. When a line arrives at a full queue the oldest waiting lines of the
// lowest rank are dropped (their records freed) to make room, and a line never pushes out one of
// a higher rank than its own: it is dropped itself instead. The ranks: the own user's lines (his
// chat, and the room's answers to what he did: a refusal, a "too long") first, which only others
// of his own push out, so no flood of another's lines hides why his line was not sent; then the
// lines addressed to him by others (kept); then the rest. Every
// drop is counted by the line's lane and by whether it was addressed to the own user
// (TakeDropped hands the counts over once), so the person is told what kind of line he missed,
// and lines to him are never dropped untold. The newest lines are the ones that wait: a person
// sees how a flood ended. Entries own their records: clearing or destroying the queue frees
// them. UI thread only.
//
// The pace is kept by due times, not by counting timer messages: a timer whose thread gets the
// CPU late fires once for all the ticks it missed, so StartPace sets the first line's due tick
// and DueLines tells how many lines have fallen due by `now` (one per tick period), of which
// the room releases as many as its time budget allows; NoteReleased moves the due tick on by
// one period. A debt older than kMaxDebt periods is forgiven, so a thread that stalled for
// seconds does not pour out seconds of lines at once.
//
// Lines are also released by their work: each period credits kWorkPerTick, saved up to one
// period's worth, and a line goes only while the credit is above zero; its work is taken from
// the credit, which may go below zero, so a long line is followed by as many idle periods as
// its work is beyond one period's. The work released in any span of periods is thus at most
// that span's credit and one period's, plus one line: a flood of the longest lines leaves the
// window thread most of each period for paints and input, while short lines keep the pace of
// one a period.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/base/CString.h"
#include "room/core/ChatFloodBound.h"
#include "room/core/RoomDispatch.h"

// The kinds of line as a flood's drops are counted and reported: the chat kinds (0 public,
// 1 whisper, 2 and 4 small horn, 3 temporary bulletin, 5 world horn, 6 short message), then
// the lines the room makes for a view.
enum class ChatLane : uint8_t {
  kPublic,
  kWhisper,
  kSmallHorn,
  kBulletin,
  kWorldHorn,
  kShortMessage,
  kEnterLeave,  // members entering and leaving, with their titles
  kGift,        // gift, prop and world-gift records
  kLuck,        // luck records
  kNotice,      // notices and system lines, the room's answers to the own user among them
};
constexpr size_t kChatLaneCount = 10;
// The lanes of chat records (those a connection may drop before the queue).
constexpr size_t kChatKindLaneCount = 6;
// The lane of chat kind `kind`. REQUIRES: kind <= 6.
ChatLane ChatLaneOf(uint32_t kind);

// ChatBacklog: the lines waiting, under the bound described above (kCapacity lines, kMaxWork of
// work, kMaxBytes of records) and the rule that drops the oldest lines that are not kept to stay
// within it, each drop counted by lane. The chat queue is one; the records a room holds while
// its login is applied are another, so both decide by the one rule. A backlog may also hold
// pinned entries: records outside the bound (what changes the room's state, the own user's
// gifts), never dropped and not counted, which keep their place among the lines. UI thread only.
class ChatBacklog {
 public:
  // Fifty periods of the pace (0.5 s at the 10 ms tick).
  static constexpr size_t kCapacity = 50;
  // Work is counted in characters of text; a face costs as much as kFaceWork characters (a
  // picture looked up, asked for and laid out).
  static constexpr size_t kFaceWork = 64;
  // The work credited per period: about 2-3 ms of parsing and layout on the window thread (a
  // 4,096-character line goes every other period at most).
  static constexpr size_t kWorkPerTick = 2048;
  // Fifty periods of credit (0.5 s at the 10 ms tick): kCapacity lines of up to a period's work
  // each fit, released one a period; of the protocol's longest lines with 40 faces (about 6,700
  // each), 15.
  static constexpr size_t kMaxWork = 50 * kWorkPerTick;
  // The bytes the waiting lines' records hold together (ChatRecordBytes).
  static constexpr size_t kMaxBytes = ChatFloodBound::kQueued;

  // The work of a chat text of `length` characters that names `faces` faces.
  static size_t WorkOf(size_t length, size_t faces) { return length + faces * kFaceWork; }

  struct Entry {
    UINT message = 0;
    SessionRecordPtr record;  // a session record; null for a line made for a view
    LPARAM session = 0;
    bool keep = false;  // the own user's line or one addressed to him
    size_t work = 0;    // WorkOf the line
    ChatLane lane = ChatLane::kPublic;
    bool toOwnUser = false;  // addressed to the own user by someone else
    size_t bytes = 0;        // ChatRecordBytes of the line's record, or ViewLineBytes
    // A line made for a view: its HTML, and the room's place for it (an AppendHtml index, or
    // a twin view past them). -1 for a chat record.
    CString html{};
    int view = -1;
    // Outside the bound: never dropped, its work and bytes not counted.
    bool pinned = false;
    uint64_t order = 0;  // set by Push: entries leave in the order they came
    bool own = false;    // the own user's line (keep is set too): the highest rank
  };

  // What a line made for a view holds while it waits.
  static size_t ViewLineBytes(const CString& html) {
    return sizeof(Entry) + (static_cast<size_t>(html.GetLength()) + 1) * sizeof(char16_t);
  }

  // Lines dropped, by lane: those addressed to the own user apart from the rest.
  struct Dropped {
    std::array<size_t, kChatLaneCount> others{};
    std::array<size_t, kChatLaneCount> toOwnUser{};
    size_t total() const;
  };

  // Appends the entry; past the capacity, the work or the bytes the oldest lines that are not
  // kept are dropped first (see above). True when a line, this one or another, was dropped.
  bool Push(Entry entry);
  // The oldest entry. REQUIRES: !empty().
  Entry Pop();
  bool empty() const { return lines_.empty() && pinned_.empty(); }
  // The entries waiting, pinned ones included.
  size_t size() const { return lines_.size() + pinned_.size(); }
  // The pinned entries waiting (outside the bound).
  size_t pinned() const { return pinned_.size(); }
  // Frees every waiting entry (not counted as dropped).
  void Clear() {
    lines_.clear();
    pinned_.clear();
    work_ = 0;
    bytes_ = 0;
  }
  // The work of the lines waiting.
  size_t work() const { return work_; }
  // The bytes of the waiting lines' records.
  size_t bytes() const { return bytes_; }

  // A line dropped before it reached the backlog counts as well.
  void CountDropped(const Entry& entry);
  // `count` lines of `lane` dropped before they reached the backlog (by the connection's bound
  // on the lines posted to the room).
  void CountDropped(ChatLane lane, bool toOwnUser, size_t count);
  // The drops another backlog counted.
  void CountDropped(const Dropped& dropped);
  // The lines dropped since the last call, and resets the counts.
  Dropped TakeDropped();
  size_t dropped() const { return dropped_.total(); }
  size_t total_dropped() const { return total_dropped_; }

 private:
  std::deque<Entry> lines_;   // in the bound
  std::deque<Entry> pinned_;  // outside it
  uint64_t next_order_ = 0;
  size_t work_ = 0;
  size_t bytes_ = 0;
  Dropped dropped_;
  size_t total_dropped_ = 0;
};

class ChatQueue : public ChatBacklog {
 public:
  static constexpr uint64_t kMaxDebt = 50;  // periods

  // The oldest line. REQUIRES: !empty().
  Entry Pop() {
    ++released_;
    return ChatBacklog::Pop();
  }
  size_t released() const { return released_; }

  // Pacing on the tick clock (milliseconds): the first line is due one `period` after `now`,
  // which is read no later than the timer that paces the queue was set. Work is credited by
  // whole periods counted from `now`: the timer's ticks come on time or a little late, never
  // early, so each finds its own period credited. (Counted on any other grid, a tick a
  // millisecond late would find the next period's credit as well, and the tick after it none: a
  // long line's release put off a whole tick.)
  void StartPace(uint64_t now, uint64_t period) {
    CreditTo(now);
    period_ = period == 0 ? 1 : period;
    next_due_ = now + period_;
    credited_at_ = now;
  }
  // The lines due by `now` (at least those of every missed period, at most kMaxDebt), not
  // bounded by how many wait; credits the periods' work.
  size_t DueLines(uint64_t now);
  // True while the work credit allows another line.
  bool HasCredit() const { return credit_ > 0; }
  // One due line of `work` was released.
  void NoteReleased(size_t work) {
    next_due_ += period_;
    credit_ -= static_cast<int64_t>(work);
  }
  // A line of `work` was written at once, outside the queue (the room was quiet): its work is
  // taken from the credit, as a released line's.
  void NoteWrittenAtOnce(size_t work) { credit_ -= static_cast<int64_t>(work); }
  // The queue ran dry at `now`: lines that come later wait for the next tick, not for the debt
  // of the ticks that had no line to release.
  void ForgiveDebt(uint64_t now) { next_due_ = next_due_ > now ? next_due_ : now + 1; }

 private:
  size_t released_ = 0;
  // Credits the work of the periods passed since the last credit, up to one period's.
  void CreditTo(uint64_t now);

  uint64_t period_ = 1;
  uint64_t next_due_ = 0;
  int64_t credit_ = static_cast<int64_t>(kWorkPerTick);
  uint64_t credited_at_ = 0;  // tick of the last credit
};
