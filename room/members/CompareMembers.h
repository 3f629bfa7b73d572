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

struct MemberOrderKey {
  int queueNumber = 0;
  int priority = 0;
  int badgeLevel = 0;
  int roleRank = 0;
  int64_t id = 0;
};

struct CompareMembers {
  bool newTable = false;  // the second priority table

  static CompareMembers FromConfig();
  int Priority(const MemberItem& item) const;
  MemberOrderKey KeyOf(const MemberItem& item) const;
  // True when a comes before b.
  bool operator()(const MemberItem& a, const MemberItem& b) const;
  bool operator()(const MemberOrderKey& a, const MemberOrderKey& b) const;
};

// The numeric id of an item (0 for a malformed id text).
int64_t MemberNumericId(const MemberItem& item);
