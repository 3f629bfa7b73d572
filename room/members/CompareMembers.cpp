#include "room/members/CompareMembers.h"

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

CompareMembers CompareMembers::FromConfig() {
  return CompareMembers{!GetConfigText(u"IDS_CHATROOM_MEMPAGELISTNEW").IsEmpty()};
}

int CompareMembers::Priority(const MemberItem& item) const {
  if (item.title == 2) return 230;
  if (item.title == 4) return 220;
  if (item.badgeLevel < 0 || item.badgeLevel >= kLevels) return 0;
  return newTable ? kSecondTable[item.badgeLevel] : kFirstTable[item.badgeLevel];
}

int64_t MemberNumericId(const MemberItem& item) { return ParseId64(item.idText); }

MemberOrderKey CompareMembers::KeyOf(const MemberItem& item) const {
  return MemberOrderKey{item.queueNumber, Priority(item), item.badgeLevel,
                        RoleRank(item.managerRole), MemberNumericId(item)};
}

bool CompareMembers::operator()(const MemberOrderKey& a, const MemberOrderKey& b) const {
  if (a.queueNumber != b.queueNumber) return a.queueNumber < b.queueNumber;
  if (a.priority != b.priority) return a.priority > b.priority;
  if (a.badgeLevel != b.badgeLevel) return a.badgeLevel > b.badgeLevel;
  if (a.roleRank != b.roleRank) return a.roleRank > b.roleRank;
  return a.id < b.id;
}

bool CompareMembers::operator()(const MemberItem& a, const MemberItem& b) const {
  return (*this)(KeyOf(a), KeyOf(b));
}
