// The client update the site offers when its site file names a version (update_version): the
// lobby's hello answer points at the version file, which names the setup and carries its MD5,
// as the client's update check reads them.
//
//   /update/ver.xml    <version ver="<update_version>" md5="<setup's MD5>" setup="setup.bin"/>
//   /update/setup.bin  the setup: a few lines of text, never a program, so a client that tried
//                      to start it would start nothing
//
// Without update_version both pages answer 404. Threads: the web server's; nothing changes
// after start.
#pragma once

#include <string>

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
}

namespace sitesim {

// The setup's bytes and the version file as served (for tests that check what arrived).
std::string UpdateSetupBytes();
std::string UpdateVersionFile(const std::string& version);
// The address the hello answer carries: the site file's update_url when it names one, else the
// version file above when the site offers a version, else empty (no update).
std::string UpdateAddress(const SiteContext& site);

void AddUpdatePages(httplib::Server& server, const SiteContext& site);

}  // namespace sitesim
