// The site's web server on 127.0.0.1: the room directory ("lobby.aspx", one page per zone), the
// banner, the install report ("zhuang.aspx", recorded), the registration page (its link hands out
// the site file's "signup" account), password recovery, the guest account answer
// ("guest_info.aspx", the "guest" accounts in turn), the bank links, the system message with its
// "url=" link, a plain page for every other address the hello answer hands out, and static files
// (version files, setups, resource packs, pictures) from a folder. Every request goes into the
// exchange log (password parameters masked).
//
// Threads: cpp-httplib's own threads serve; Start returns once the socket listens.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tools/sitesim/site_context.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sitesim {

// Page text shared by the site's page files: text from a request or the site file made safe
// for HTML, a whole UTF-8 page, and one room directory row (the room's link and occupancy).
std::string HtmlEscape(const std::string& text);
std::string HtmlPage(const std::string& title, const std::string& body);
std::string RoomDirectoryRow(const SiteContext& site, const Room& room);

class HttpSite {
 public:
  HttpSite(SiteContext& site, std::string files_dir);
  ~HttpSite();

  // Listens on 127.0.0.1:`port` (0: a port the system chooses). 0 or -1; sets the context's
  // http_port.
  int Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // Query parameters named like a password are replaced by "***" (for the log).
  static std::string MaskedQuery(const std::string& target);

 private:
  using Page = std::function<void(const httplib::Request&, httplib::Response&)>;
  void AddPages();
  void RoomDirectory(const httplib::Request& q, httplib::Response& a, int zone);
  void Registration(const httplib::Request& q, httplib::Response& a);
  void GuestAccount(const httplib::Request& q, httplib::Response& a);

  SiteContext& site_;
  std::string files_dir_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::atomic<size_t> next_guest_{0};  // guest accounts are handed out in turn
};

}  // namespace sitesim
