/*
 * Offers an update over HTTP as two answers: a version document and the setup file it names. The
 * document's md5 is computed from the same UpdateSetupBytes that the second page sends, so the two
 * agree even if the text changes. Both pages look at update_version on each request and answer 404
 * while it is empty. The handlers keep a reference to the site, which must outlive the server.
 */
#include "tools/sitesim/http_update.h"

#include "tools/sitesim/digest.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace sitesim {

namespace {
constexpr char kSetupName[] = "setup.bin";
}  // namespace

std::string UpdateSetupBytes() {
  return "Plinovo test site update.\n"
         "This file stands in for a setup program; it is data and cannot be run.\n";
}

std::string UpdateVersionFile(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<version ver=\"" + version + "\" md5=\"" +
         Md5Hex(UpdateSetupBytes()) + "\" setup=\"" + kSetupName + "\"/>\n";
}

// An address set in the site data wins, even when update_version is empty. Otherwise an empty
// version gives an empty address, and any other version points at the page served below.
std::string UpdateAddress(const SiteContext& site) {
  if (!site.data.update_url.empty()) return site.data.update_url;
  if (site.data.update_version.empty()) return std::string();
  return site.HttpBase() + "update/ver.xml";
}

void AddUpdatePages(httplib::Server& server, const SiteContext& site) {
  server.Get("/update/ver.xml", [&site](const httplib::Request&, httplib::Response& a) {
    if (site.data.update_version.empty()) {
      a.status = 404;
      return;
    }
    a.set_content(UpdateVersionFile(site.data.update_version), "text/xml; charset=utf-8");
  });
  server.Get(std::string("/update/") + kSetupName,
             [&site](const httplib::Request&, httplib::Response& a) {
               if (site.data.update_version.empty()) {
                 a.status = 404;
                 return;
               }
               a.set_content(UpdateSetupBytes(), "application/octet-stream");
             });
}

}  // namespace sitesim
