#include "tools/sitesim/demo_accounts.h"

#include <algorithm>

#include "tools/sitesim/room_model.h"

namespace sitesim {
namespace {

constexpr const char* kLevelNames[24] = {
    "游客", "注册用户", "VIP",  "代理", "终身VIP", "一星", "二星", "三星",
    "四星", "五星",     "超主", "临管", "大亨",    "咨询", "超亨", "正管",
    "副室", "室主",     "代理", "财主", "超管",    "富豪", "至尊", "巡管",
};

std::string RoomNames(const SiteData& data, int64_t user_id, bool owners) {
  std::string names;
  for (const Room& room : data.rooms) {
    const std::vector<int64_t>& ids = owners ? room.owners : room.managers;
    if (std::find(ids.begin(), ids.end(), user_id) == ids.end()) continue;
    names += (names.empty() ? "" : ", ") + room.name;
  }
  return names;
}

}  // namespace

const char* LevelName(int index) { return index >= 0 && index < 24 ? kLevelNames[index] : ""; }

std::string AccountRole(const SiteData& data, const Account& account) {
  const int level = LevelIndex(account.level);
  std::string role;
  if (account.guest || level == 0) {
    role = "guest";
  } else if (level >= kSiteAdminIndex) {
    role = "site manager";
  } else if (level == 2 || level == 4) {
    role = "VIP";
  } else {
    role = "member";
  }
  const std::string owned = RoomNames(data, account.user_id, true);
  if (!owned.empty()) role += ", room owner of " + owned;
  const std::string managed = RoomNames(data, account.user_id, false);
  if (!managed.empty()) role += ", room manager of " + managed;
  if (account.frozen) role += ", frozen";
  return role + " (" + LevelName(level) + ")";
}

std::vector<std::string> DemoAccountLines(const SiteData& data) {
  std::vector<std::string> lines;
  for (const Account& a : data.accounts)
    if (a.demo) lines.push_back(a.name + " " + a.password + " " + AccountRole(data, a));
  return lines;
}

}  // namespace sitesim
