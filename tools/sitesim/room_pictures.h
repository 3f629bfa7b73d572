// The room picture pages of the site:
//   "uploadroompic.aspx?<room>&sessionId=<hex>"  GET: the upload page of a room for a known
//                      session, with the "close=1&" link that ends the upload; POST (multipart,
//                      file field "picture"): stores the room's picture when the session's user
//                      manages the room (the site file's managers or owners), the bytes are a
//                      JPEG, PNG, GIF or BMP and at most kMaxRoomPictureBytes; 403 for an unknown
//                      session or a user who does not manage the room, 400 for anything else;
//   "roompic.aspx?roomid=<room>"    the picture preview page (the stored picture, or a note);
//   "roompicfile.aspx?roomid=<room>"  the stored picture's bytes (404 before an upload).
// The uploaded file's name is not used: the picture is kept under the room's number.
//
// Threads: the handlers run on the HTTP server's threads; the stored pictures are locked.
#pragma once

#include <cstddef>

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
}

namespace sitesim {

constexpr size_t kMaxRoomPictureBytes = 512 * 1024;

// Registers the pages. Call before the server's placeholder pages, so these answer first.
void AddRoomPicturePages(httplib::Server& server, SiteContext& site);

}  // namespace sitesim
