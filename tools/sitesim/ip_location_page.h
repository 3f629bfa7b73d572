// The site's IP location page, "iplocate.asp?ip=<ip>&action=2": a GBK page whose
// "<li>本站主数据：<place></li>" names the address's place. The scenario picks a variant: the page
// itself; a first page that only points at a continuation ("&jdfwkey=<key>" in a link) whose
// address with that key gives the place; a place without its closing "</li>"; a place made of
// markup and link commands.
#pragma once

#include <string>

#include "tools/sitesim/scenario.h"

namespace sitesim {

// The continuation key the continuation variant hands out for `ip`.
std::string IpPageKey(const std::string& ip);

// The page (UTF-8; the server sends it in GBK) for `ip`, asked with `key` (empty: none).
std::string IpLocationPage(const IpPageRule& rule, const std::string& ip, const std::string& key);

}  // namespace sitesim
