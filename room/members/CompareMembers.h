// The member order (CompareMembers): who comes first in a member list. A total order over the
// 64-bit ids: two items compare equal only when their ids are equal.
//
// The priority table is chosen by the text "IDS_CHATROOM_MEMPAGELISTNEW"; a list reads it once
// when it is built or reloaded (CompareMembers::FromConfig) so the order of a live list never
// changes under it.
//
// A list compares keys (MemberOrderKey): the fields that decide a place, read once per item
// under one order, so a sort or a binary search compares numbers and parses no id text. A key
// belongs to the order that made it.
#pragma once

#include <cstdint>

#include "room/members/MemberItem.h"

// Packed into 16 bytes: a big room's panel keeps one key a member and nothing else.
struct MemberOrderKey {
  int64_t id = 0;
  int32_t queueNumber = 0;
  int16_t badgeLevel = 0;  // the item's, held within the 16-bit range
  uint8_t priority = 0;    // at most 230
  uint8_t roleRank = 0;    // 0..5; a role outside that range orders as 0

  // The title the key was made with (2 major, 4 madam, 0 none): only titles rank that high.
  int Title() const;
};
static_assert(sizeof(MemberOrderKey) == 16, "one key a member of a big room");

struct CompareMembers {
  bool newTable = false;  // the second priority table

  static CompareMembers FromConfig();
  int Priority(const MemberItem& item) const;
  MemberOrderKey KeyOf(const MemberItem& item) const;
  // The key under this order of a key made under another.
  MemberOrderKey Rekey(MemberOrderKey key) const;
  // True when a comes before b.
  bool operator()(const MemberItem& a, const MemberItem& b) const;
  bool operator()(const MemberOrderKey& a, const MemberOrderKey& b) const;
};

// The numeric id of an item (0 for a malformed id text).
int64_t MemberNumericId(const MemberItem& item);
