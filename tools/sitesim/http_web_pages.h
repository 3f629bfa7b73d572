// The site's pages behind the lobby's web commands and short requests:
//   "roomsearch.aspx"  a room by number ("roomidx=") or by name ("ac=ls&roomname=", UTF-8 after
//                      percent-decoding), listed as room directory rows with their links;
//   "collectroom.aspx" adds a room to the session's favourites: "1" added, "2" already there,
//                      "3" no such room, "0" refused (unknown session, no GUID);
//   "changescore.aspx" exchanges "score=" points: "0" done, "-1" refused (unknown session, no
//                      GUID, an amount that is not a positive number or more than the account's
//                      coins);
//   "userdata.aspx"    a user's information page ("uid="): nickname, number, level, place;
//   "bankcenter.aspx", "privilege.aspx"  the pages the bank and privilege links open;
//   "changemoney.aspx", "savepwd.aspx"   signed pages: the sign must be MD5 hex of the session
//                      id's 32 hex digits followed by the MD5 hex of the account's password,
//                      checked with the site's own digest; a wrong or missing sign gets 403.
// Sessions are the lobby logins the registry knows ("sessionId" or "sessionid", hex).
//
// Threads: the handlers run on the HTTP server's threads; their own state is locked.
#pragma once

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
}

namespace sitesim {

// Registers the pages. Call before the server's placeholder pages, so these answer first.
void AddWebCommandPages(httplib::Server& server, SiteContext& site);

}  // namespace sitesim
