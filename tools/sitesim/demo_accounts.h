// The demo accounts of a site file as a person reads them: login name, password and role, the
// role worked out the way the client and the room server read the account (its level value on
// the site's level table, the rooms it owns or manages).
#pragma once

#include <string>
#include <vector>

#include "tools/sitesim/site_file.h"

namespace sitesim {

// The display name of a level index on the site's table ("游客", "注册用户", "VIP", ...); ""
// outside 0..23.
const char* LevelName(int index);

// What the account is on the site: "guest", "member", "VIP", "room owner of 欢乐大厅",
// "site manager" ..., followed by its level name in brackets.
std::string AccountRole(const SiteData& data, const Account& account);

// One line per demo account, in file order: "<name> <password> <role>".
std::vector<std::string> DemoAccountLines(const SiteData& data);

}  // namespace sitesim
