/*
 * Turns a member's sort fields into one packed key and orders members by comparing keys. KeyOf
 * parses the id text once and looks up a priority from the title or badge level; the comparison
 * then works on those numbers alone. Rekey carries a key over to another priority table without
 * needing the item.
 */
#include "room/members/CompareMembers.h"

#include <algorithm>

#include "client/UserId.h"
#include "shell/CTextConfig.h"

namespace {

constexpr int kLevels = 24;
constexpr int kFirstTable[kLevels] = {0,   10, 50,  40,  51,  70,  80,  90,  100, 110, 140, 120,
                                      180, 60, 190, 130, 150, 160, 170, 200, 30,  22,  21,  20};
constexpr int kSecondTable[kLevels] = {0,   10, 30,  20,  41,  60,  70,  80,  90,  100, 130, 110,
                                       150, 50, 160, 120, 140, 190, 180, 200, 201, 202, 203, 170};

// Manager role with manager (1) and temporary manager (2) exchanged.
uint8_t RoleRank(int role) {
  if (role == 1) return 2;
  if (role == 2) return 1;
  return role >= 0 && role <= 5 ? static_cast<uint8_t>(role) : 0;
}

// Both titles stay above the largest table value (203) and fit uint8_t, so a title outranks every
// badge level and Title can be read back from the priority.
constexpr int kMajorPriority = 230;
constexpr int kMadamPriority = 220;

}  // namespace

CompareMembers CompareMembers::FromConfig() {
  return CompareMembers{!GetConfigText(u"IDS_CHATROOM_MEMPAGELISTNEW").IsEmpty()};
}

namespace {

int PriorityOf(bool newTable, int title, int badgeLevel) {
  if (title == 2) return kMajorPriority;
  if (title == 4) return kMadamPriority;
  if (badgeLevel < 0 || badgeLevel >= kLevels) return 0;
  return newTable ? kSecondTable[badgeLevel] : kFirstTable[badgeLevel];
}

}  // namespace

int CompareMembers::Priority(const MemberItem& item) const {
  return PriorityOf(newTable, item.title, item.badgeLevel);
}

MemberOrderKey CompareMembers::Rekey(MemberOrderKey key) const {
  // Badge level 3 goes from 40 in the first table to 20 in the second, while a titled key keeps
  // its 230 or 220.
  key.priority = static_cast<uint8_t>(PriorityOf(newTable, key.Title(), key.badgeLevel));
  return key;
}

int64_t MemberNumericId(const MemberItem& item) { return ParseId64(item.idText); }

MemberOrderKey CompareMembers::KeyOf(const MemberItem& item) const {
  MemberOrderKey key;
  key.id = MemberNumericId(item);
  key.queueNumber = item.queueNumber;
  key.badgeLevel = static_cast<int16_t>(std::clamp(item.badgeLevel, -32768, 32767));
  key.priority = static_cast<uint8_t>(Priority(item));
  key.roleRank = RoleRank(item.managerRole);
  return key;
}

int MemberOrderKey::Title() const {
  return priority == kMajorPriority ? 2 : priority == kMadamPriority ? 4 : 0;
}

bool CompareMembers::operator()(const MemberOrderKey& a, const MemberOrderKey& b) const {
  // The lower queue number comes first, so 0 goes ahead of 1; the next three fields put the larger
  // value first.
  if (a.queueNumber != b.queueNumber) return a.queueNumber < b.queueNumber;
  if (a.priority != b.priority) return a.priority > b.priority;
  if (a.badgeLevel != b.badgeLevel) return a.badgeLevel > b.badgeLevel;
  if (a.roleRank != b.roleRank) return a.roleRank > b.roleRank;
  return a.id < b.id;
}

bool CompareMembers::operator()(const MemberItem& a, const MemberItem& b) const {
  return (*this)(KeyOf(a), KeyOf(b));
}
