// The site's word filter, resource packs and seal stamps over HTTP:
//
//   /filter.aspx?guid=..   the filtered words, UTF-8 <filters><filter>..</filter></filters>
//   /res/res.xml?guid=..   <version md5=".." name="res.zip"/>, the digest of the pack served
//   /res/res.zip?guid=..   the pack, built when the site starts
//   /sign/<id>_a.png       a seal's stamp (the rooms' "signdown" address) from the "sign" folder
//                          of a skin folder of the site's pack_from series folder; 404 when
//                          none has it
//
// The scenario's "resources" object bends them:
//
//   "resources": {
//     "filter": {"empty": 4,        // the first N answers are empty
//                "error": true},    // an error page instead of the list
//     "pack": "good",               // "good": gift pictures, the enciphered face/face.xml and
//                                   // its pictures (or the folders of the site's pack_from);
//                                   // "truncated": the good pack cut halfway;
//                                   // "hostile": a good entry, then "../" and absolute names
//                                   // and a link entry; "hostile-face": the good pack with a
//                                   // face catalogue of one group, HostileFaceGif first, then
//                                   // HostileFacePng (hostile_face_png.h), a small GIF and the
//                                   // same PNG under another name; "none":
//                                   no res.xml (404), so a client
//                                   // installs nothing into the program's folder. The default
//                                   // is the site file's resource_pack ("none" when absent).
//     "md5": "upper",               // the digest written in upper case
//     "cut": 1                      // the first N package downloads end halfway (the headers
//                                   // promise the whole); each package request is logged as
//                                   // {"dir": "package", "from": the range's first byte,
//                                   // "cut": true or false}
//   }
//
// Threads: the pages run on the web server's threads; the packs never change after start.
#pragma once

#include <string>

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
}

namespace sitesim {

// The packs as the site serves them (for tests that check what arrived).
std::string GoodResourcePack();
// The good pack of a site started with a series folder to pack: its "gift" and "face" folders
// (letter case ignored, files only). Empty when it has neither.
std::string FolderResourcePack(const std::string& series);
std::string HostileResourcePack();
// A face GIF just under 1 MiB: 69,900 frames of 1 x 1 on a 24 x 24 screen, with one 0x00 after
// the first frame where a block should start (the picture library passes over it and reads
// on), and the pack of `series`'s folders whose face catalogue holds one group, this face first.
std::string HostileFaceGif();
std::string HostileFacePack(const std::string& series);
// The stamp "<skin>/sign/<id>_a.png" of seal `id` (decimal digits) in a skin folder of `series`;
// empty when there is none.
std::string SealStamp(const std::string& series, const std::string& id);
// The plain text of the good pack's face catalogue and its group's picture names.
std::string ResourcePackFaces();
// The stored form of a catalogue under the client's default pass phrase.
std::string EncipherCatalogue(const std::string& plain);

void AddResourcePages(httplib::Server& server, SiteContext& site);

}  // namespace sitesim
