// The gift pictures the site serves where its rooms ask for them, under the "fileupdate" address
// of the URL table:
//
//   /fileupdate/gift/<id>.gif    the gift's own picture (the grid's and the chat lines')
//   /fileupdate/gift/<id>a.gif   its large picture (the world gift banner)
//   /fileupdate/gift/<id>b.gif   its small picture (the world and big gift lines)
//
// for every gift of the site file and the cheque; 404 for any other name. The pictures are
// drawn in code, so the site needs no picture files: a wrapped present whose colours follow the
// id, the large one at twice the size.
//
// Threads: the pages run on the web server's threads and read only the site file's data.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
}

namespace sitesim {

enum class GiftPictureSize { kOwn, kLarge, kSmall };

// The bytes of a GIF picture of gift `id`.
std::string GiftPictureGif(uint32_t id, GiftPictureSize size);
// Whether the site names gift `id`: a gift of the site file or the cheque.
bool SiteNamesGift(const SiteData& data, uint32_t id);

void AddGiftPicturePages(httplib::Server& server, SiteContext& site);

}  // namespace sitesim
