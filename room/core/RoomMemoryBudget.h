// RoomMemoryBudget: the one bound on what a burst of notices of any mix fills in a room: members
// entering, chat lines of every kind, gift and luck records, and the records that wait while a
// login answer is applied. Each kind had a bound of its own and the bounds added up; here they
// are charged against one total, so no mix holds more than any one kind may.
//
// What counts (bytes, as each holder estimates what it keeps on the heap):
//   - the chat lanes of ChatFloodBound whose bounds are fixed (lines posted by the connection and
//     not yet taken, the chat queue, the pictures the chat views keep): reserved whole;
//   - the chat views' lines (their HTML): between kViewsFloor and ChatFloodBound::kViews, what
//     the members and the held records leave of the total;
//   - the members the room lists (its record of each, its id index and the member panel's key);
//   - the ids of members it counts without listing them (a share of its own, kUnlistedIds);
//   - the records held during a login (ChatBacklog's bytes, and an estimate for each record
//     that is never dropped);
//   - the gift records waiting for their animation (bounded by their count, up to the longest
//     greeting each).
// Who charges: the room window sets the members', the held records' and the gift queue's lanes
// whenever their size changes (SetMembers, SetHeld, SetGifts); the chat views ask ViewsShare
// before keeping a line.
// What is let go first, as the total fills: the oldest chat lines of the busiest view (each view
// keeps a sixth of the views' share, so the one that takes the most lines loses its oldest
// first), down to the views' floor; then the records of members entering are not kept: they are
// counted by their ids (the member count stays right), past kUnlistedIds by the notices alone,
// and the room says that its list leaves members out. The
// own user, the room's managers and title holders are always listed. Lines the own user typed or
// that are addressed to him are never dropped for others' (the chat queue's ranks), and records
// that change the room's state wait whole during a login (charged, so the others yield).
// Threads: the room window's thread only. Plain value, owned by the room window.
#pragma once

#include <algorithm>
#include <cstddef>

#include "room/core/ChatFloodBound.h"

class RoomMemoryBudget {
 public:
  static constexpr size_t kMiB = 1024 * 1024;
  // Everything charged together. What holding costs beyond the bytes charged (the allocator's
  // bookkeeping, the views' parsed and laid-out lines, the messages posted and not yet taken)
  // takes more than as much again: 12 MiB charged keeps a process's growth under 30 MB.
  static constexpr size_t kTotal = 12 * kMiB;
  // The chat lanes with bounds of their own, reserved whole.
  static constexpr size_t kChatFixed =
      ChatFloodBound::kPosted + ChatFloodBound::kQueued + ChatFloodBound::kPictures;
  // The chat views keep at least this much of their lines: a screenful of the longest lines in
  // each view, far more of ordinary ones.
  static constexpr size_t kViewsFloor = ChatFloodBound::kViews / 4;
  // The ids of members counted without being listed: past it, such members are counted by the
  // notices alone (an arrival and a departure of an id the room does not know).
  static constexpr size_t kUnlistedIds = kMiB;
  // What the members, the held records and the waiting gifts may take before members entering
  // are no longer listed.
  static constexpr size_t kMembersAndHeld = kTotal - kChatFixed - kViewsFloor - kUnlistedIds;
  // What the room keeps of a listed member: its record with a short nick and id text on the
  // heap, its slot in the id index and the member panel's key and item slot.
  static constexpr size_t kListedMemberBytes = 230;
  // What a member counted but not listed costs: his id in a hash set.
  static constexpr size_t kUnlistedMemberBytes = 40;
  // A held record that is never dropped: the record and a typical payload.
  static constexpr size_t kPinnedRecordBytes = 512;

  void SetMembers(size_t bytes) { members_ = bytes; }
  void SetUnlisted(size_t bytes) { unlisted_ = bytes; }
  void SetHeld(size_t bytes) { held_ = bytes; }
  void SetGifts(size_t bytes) { gifts_ = bytes; }
  size_t members() const { return members_; }
  size_t unlisted() const { return unlisted_; }
  size_t held() const { return held_; }
  size_t gifts() const { return gifts_; }

  // What a gift record waiting for its animation holds: the record and its two texts.
  static size_t GiftEntryBytes(const gep_prop_record& gift) {
    return sizeof gift + ChatTextBytes(gift.send_nick) + ChatTextBytes(gift.message);
  }

  // The bytes of HTML the chat views may keep together now.
  size_t ViewsShare() const {
    const size_t used = kChatFixed + kUnlistedIds + members_ + held_ + gifts_;
    const size_t left = used < kTotal ? kTotal - used : 0;
    return std::clamp(left, kViewsFloor, ChatFloodBound::kViews);
  }
  // True when one more member of `bytes` may be listed.
  bool MemberFits(size_t bytes) const {
    return members_ + held_ + gifts_ + bytes <= kMembersAndHeld;
  }
  // True when the id of one more member counted without a record may be kept.
  bool UnlistedIdFits() const { return unlisted_ + kUnlistedMemberBytes <= kUnlistedIds; }
  // What is charged now, the views at their share.
  size_t charged() const {
    return kChatFixed + ViewsShare() + members_ + unlisted_ + held_ + gifts_;
  }

 private:
  size_t members_ = 0;
  size_t unlisted_ = 0;
  size_t held_ = 0;
  size_t gifts_ = 0;
};
