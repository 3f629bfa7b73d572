/*
 * Orders two members for the lists: queue number first, then a priority, badge level, manager role
 * and numeric id, each consulted only when the ones before it tie. FromConfig picks one of two
 * priority tables from a site text, and the comparison reads that choice through Priority.
 */
#include "room/members/MemberOrder.h"

#include "client/UserId.h"
#include "shell/CTextConfig.h"

namespace {

constexpr int kLevels = 24;
constexpr int kFirstTable[kLevels] = {0,   10, 50,  40,  51,  70,  80,  90,  100, 110, 140, 120,
                                      180, 60, 190, 130, 150, 160, 170, 200, 30,  22,  21,  20};
constexpr int kSecondTable[kLevels] = {0,   10, 30,  20,  41,  60,  70,  80,  90,  100, 130, 110,
                                       150, 50, 160, 120, 140, 190, 180, 200, 201, 202, 203, 170};

// Manager role with manager (1) and temporary manager (2) exchanged.
int RoleRank(int role) {
  if (role == 1) return 2;
  if (role == 2) return 1;
  return role;
}

}  // namespace

MemberOrder MemberOrder::FromConfig() {
  return MemberOrder{!GetConfigText(u"IDS_CHATROOM_MEMPAGELISTNEW").IsEmpty()};
}

int MemberOrder::Priority(const MemberItem& item) const {
  // Titles are tested before the badge level, so 230 and 220 beat both tables, whose highest
  // values are 200 and 203.
  if (item.title == 2) return 230;
  if (item.title == 4) return 220;
  if (item.badgeLevel < 0 || item.badgeLevel >= kLevels) return 0;
  return newTable ? kSecondTable[item.badgeLevel] : kFirstTable[item.badgeLevel];
}

int64_t MemberNumericId(const MemberItem& item) { return ParseId64(item.idText); }

bool MemberOrder::operator()(const MemberItem& a, const MemberItem& b) const {
  // Lower queue numbers and ids come first; the keys between them sort from high to low.
  if (a.queueNumber != b.queueNumber) return a.queueNumber < b.queueNumber;
  const int pa = Priority(a), pb = Priority(b);
  if (pa != pb) return pa > pb;
  if (a.badgeLevel != b.badgeLevel) return a.badgeLevel > b.badgeLevel;
  const int ra = RoleRank(a.managerRole), rb = RoleRank(b.managerRole);
  if (ra != rb) return ra > rb;
  return MemberNumericId(a) < MemberNumericId(b);
}
