/*
 * Runs a small web server on the loopback address and builds its HTML and XML answers from the
 * site data held in the shared SiteContext. Start registers the pages, binds the port, publishes
 * it in the context and then runs the library's loop on a thread of its own; Stop ends that loop
 * and joins the thread. Requests are matched against the page table in AddPages, whose handlers
 * either build a short page in place or call a member such as RoomDirectory or GuestAccount.
 * Handlers run on the library's threads and keep pointers to this object and its context, so both
 * must outlive the server's loop.
 */
#include "tools/sitesim/http_site.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <thread>

#include "tools/sitesim/banner_picture.h"
#include "tools/sitesim/gift_pictures.h"
#include "tools/sitesim/http_resources.h"
#include "tools/sitesim/http_update.h"
#include "tools/sitesim/http_web_pages.h"
#include "tools/sitesim/ip_location_page.h"
#include "tools/sitesim/lobby_server.h"
#include "tools/sitesim/room_pictures.h"
#include "tools/sitesim/text.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace sitesim {

namespace {

// Text from a request or the site file that goes into a page.
std::string Escape(const std::string& s) {
  // Works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above and can't equal one of the five characters replaced. Both quote characters are covered,
  // so the result fits inside an attribute as well as between tags.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the title is escaped here. The body goes in as markup, so callers must pass their own text
// through Escape before they build it.
std::string PageOf(const std::string& title, const std::string& body) {
  return "<html><head><meta charset=\"utf-8\"><title>" + Escape(title) + "</title></head><body>" +
         body + "</body></html>";
}

// Matches anywhere in the name and in either letter case, so "roompwd" and "UserPass" count as
// well as "pwd". The cast to unsigned char is needed because tolower is undefined for negative
// values other than EOF.
bool SecretKey(std::string key) {
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key.find("pwd") != std::string::npos || key.find("pass") != std::string::npos;
}

}  // namespace

std::string HtmlEscape(const std::string& text) { return Escape(text); }

std::string HtmlPage(const std::string& title, const std::string& body) {
  return PageOf(title, body);
}

// The link carries only whether a password is set, not the password itself. Room 12 with no
// password, hidden, of type 3 gives "room.aspx?roomid=12&roompwd=0&visable=1&type=3&" after the
// base. The spelling "visable" is part of the address. Escape then writes each & as &amp; for the
// attribute, which an HTML reader turns back.
std::string RoomDirectoryRow(const SiteContext& site, const Room& r) {
  // The client reads the link's query: room id, password asked, invisible entry, kind.
  const std::string link = site.HttpBase() + "room.aspx?roomid=" + std::to_string(r.id) +
                           "&roompwd=" + (r.password.empty() ? "0" : "1") +
                           "&visable=" + (r.hidden ? "1" : "0") +
                           "&type=" + std::to_string(r.type) + "&";
  return "<tr><td><a href=\"" + Escape(link) + "\">" + Escape(r.name) + "</a></td><td>" +
         std::to_string(site.registry.Online(r.id)) + "/" + std::to_string(r.capacity) +
         "</td></tr>";
}

HttpSite::HttpSite(SiteContext& site, std::string files_dir)
    : site_(site), files_dir_(std::move(files_dir)), server_(new httplib::Server) {}

HttpSite::~HttpSite() { Stop(); }

// Cuts the query at each '&' and rebuilds it with the separators kept, empty parts included:
// "/reg_c.aspx?name=7&pwd=x&" becomes "name=7&pwd=***&". A target without '?' gives an empty
// string, and a part without '=' is copied unchanged.
std::string HttpSite::MaskedQuery(const std::string& target) {
  const size_t q = target.find('?');
  if (q == std::string::npos) return "";
  std::string out;
  bool first = true;
  for (size_t start = q + 1;;) {
    size_t end = target.find('&', start);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(start, end - start);
    const size_t eq = part.find('=');
    if (!first) out += '&';
    first = false;
    if (eq != std::string::npos && SecretKey(part.substr(0, eq)))
      out += part.substr(0, eq) + "=***";
    else
      out += part;
    if (end >= target.size()) break;
    start = end + 1;
  }
  return out;
}

int HttpSite::Start(uint16_t wanted) {
  AddPages();
  if (!files_dir_.empty()) server_->set_mount_point("/", files_dir_);
  // The logger receives the target as it was requested, so the query goes through MaskedQuery
  // before it is written.
  server_->set_logger([this](const httplib::Request& q, const httplib::Response& a) {
    site_.log.Write({{"dir", "http"},
                     {"method", q.method},
                     {"path", q.path},
                     {"query", MaskedQuery(q.target)},
                     {"status", a.status}});
  });
  // Binding comes before the thread starts, so a port that can't be had is reported as -1 with no
  // thread left to join, and the chosen port is already in the context when the first handler
  // runs.
  const int port = wanted == 0 ? server_->bind_to_any_port("127.0.0.1")
                   : server_->bind_to_port("127.0.0.1", wanted) ? wanted
                                                                : -1;
  if (port <= 0) return -1;
  port_ = static_cast<uint16_t>(port);
  site_.http_port = port_;
  // Shared between this function and the thread, so the flag stays valid whichever of them
  // finishes with it last. It lets the wait below end when listen_after_bind returns without the
  // server being seen to run.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    server_->listen_after_bind();
    ended->store(true);
  });
  // A stop that comes before the server's loop runs finds nothing to stop, and the loop would
  // then wait for a connection for ever: the site is started once the loop runs (or has ended).
  while (!server_->is_running() && !ended->load()) std::this_thread::yield();
  return 0;
}

// Does nothing if no thread was started or it was already joined, so the destructor can call it
// after an explicit Stop. The join matters there: handlers use the members, which must not be
// destroyed while one is still running.
void HttpSite::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

void HttpSite::RoomDirectory(const httplib::Request&, httplib::Response& a, int zone) {
  const std::string base = site_.HttpBase();
  std::string body = "<h3>" + Escape(site_.data.name) + "</h3>";
  // A zone's page lists its own rooms and those of the zones below it: the lobby's zone panel
  // shows the top zones only, so their pages are the way to every room.
  auto within = [this, zone](const Zone& z) {
    const Zone* at = &z;
    for (size_t depth = 0; at != nullptr && depth <= site_.data.zones.size(); ++depth) {
      if (static_cast<int>(at->id) == zone) return true;
      const Zone* up = nullptr;
      for (const Zone& p : site_.data.zones)
        if (at->parent != 0 && p.id == at->parent) up = &p;
      at = up;
    }
    return false;
  };
  // Zone 0 means no filter. Each room is listed under its own zone's heading only, and a zone
  // without rooms of its own gets no heading even when zones below it have some.
  for (const Zone& z : site_.data.zones) {
    if (zone != 0 && !within(z)) continue;
    std::string rows;
    for (const Room& r : site_.data.rooms) {
      if (r.zone == z.id) rows += RoomDirectoryRow(site_, r);
    }
    if (!rows.empty()) body += "<h4>" + Escape(z.name) + "</h4><table>" + rows + "</table>";
  }
  body += "<p><a href=\"" + Escape(base + "bank.aspx?bank=1&") + "\">银行中心</a> <a href=\"" +
          Escape(base + "bank.aspx?privilege=1&") + "\">特权</a></p>";
  a.set_content(PageOf(site_.data.name, body), "text/html; charset=utf-8");
}

void HttpSite::Registration(const httplib::Request& q, httplib::Response& a) {
  // Following the link below is the end of a registration: the page only confirms it.
  if (q.has_param("name")) {
    a.set_content(PageOf("注册", "<p>注册成功</p>"), "text/html; charset=utf-8");
    return;
  }
  // The first account marked signup is used, so later ones have no effect. With none marked, the
  // page is still served but has no link.
  const Account* fresh = nullptr;
  for (const Account& account : site_.data.accounts)
    if (account.signup && !fresh) fresh = &account;
  std::string body = "<p>新用户注册</p>";
  if (fresh) {
    // The registration dialog logs in with the number and password this link carries.
    const std::string link =
        "reg_c.aspx?name=" + std::to_string(fresh->user_id) + "&pwd=" + fresh->password + "&";
    body += "<p><a href=\"" + Escape(link) + "\">完成注册</a></p>";
  }
  a.set_content(PageOf("注册", body), "text/html; charset=utf-8");
}

// The counter is atomic because requests can arrive on several threads at once. With three guest
// accounts the answers use indexes 0, 1, 2 and then 0 again. The empty check also keeps the
// remainder from dividing by zero; the answer is then a bare root element. Escape's output is
// valid in XML too.
void HttpSite::GuestAccount(const httplib::Request&, httplib::Response& a) {
  std::vector<const Account*> guests;
  for (const Account& account : site_.data.accounts)
    if (account.guest) guests.push_back(&account);
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>";
  if (!guests.empty()) {
    const Account* g = guests[next_guest_++ % guests.size()];
    xml += "<user id=\"" + Escape(g->name) + "\" pwd=\"" + Escape(g->password) + "\"/>";
  }
  xml += "</root>";
  a.set_content(xml, "text/xml; charset=utf-8");
}

void HttpSite::AddPages() {
  // The pages: address -> answer. Addresses the hello answer hands out and that have no page
  // of their own get a plain page naming them.
  const std::vector<std::pair<std::string, Page>> pages = {
      {"/lobby.aspx",
       [this](const httplib::Request& q, httplib::Response& a) { RoomDirectory(q, a, 0); }},
      {"/zone.aspx",
       [this](const httplib::Request& q, httplib::Response& a) {
         // A missing or non-numeric zoneid becomes 0, which RoomDirectory treats as a request for
         // every zone.
         RoomDirectory(q, a, std::atoi(q.get_param_value("zoneid").c_str()));
       }},
      {"/clientImg/clientImg.htm",
       [this](const httplib::Request&, httplib::Response& a) {
         a.set_content(PageOf("banner", "<p>" + Escape(site_.data.name) + "</p>"),
                       "text/html; charset=utf-8");
       }},
      {"/lobbypic.htm",
       [](const httplib::Request&, httplib::Response& a) {
         a.set_content(
             "<html><head><meta charset=\"utf-8\"><title>lobbypic</title></head>"
             "<body style=\"margin:0\"><img src=\"lobbypic.bmp\"></body></html>",
             "text/html; charset=utf-8");
       }},
      {"/lobbypic.bmp",
       [](const httplib::Request&, httplib::Response& a) {
         a.set_content(LobbyBannerPicture(), "image/bmp");
       }},
      {"/reg_c.aspx",
       [this](const httplib::Request& q, httplib::Response& a) { Registration(q, a); }},
      {"/getpwd.aspx",
       [](const httplib::Request&, httplib::Response& a) {
         a.set_content(PageOf("找回密码", "<p>请联系客服找回密码。</p>"),
                       "text/html; charset=utf-8");
       }},
      {"/guest_info.aspx",
       [this](const httplib::Request& q, httplib::Response& a) { GuestAccount(q, a); }},
      {"/bank.aspx",
       [](const httplib::Request&, httplib::Response& a) {
         // The lobby opens the bank centre and the privilege page from these links' commands.
         a.set_content(PageOf("bank",
                              "<p><a href=\"bank.aspx?bank=1&amp;\">银行中心</a></p>"
                              "<p><a href=\"bank.aspx?privilege=1&amp;\">特权</a></p>"),
                       "text/html; charset=utf-8");
       }},
      {"/msg.aspx",
       [this](const httplib::Request&, httplib::Response& a) {
         // The system message popup opens the "url=" value in the user's browser.
         const std::string link = "msg.aspx?url=" + site_.HttpBase() + "notice.htm&";
         a.set_content(
             PageOf("系统消息", "<p>" + Escape(site_.data.name) + " 系统消息</p><p><a href=\"" +
                                    Escape(link) + "\">详情</a></p>"),
             "text/html; charset=utf-8");
       }},
      {"/notice.htm",
       [this](const httplib::Request&, httplib::Response& a) {
         // The system message's details, which its 详情 link opens in the browser.
         a.set_content(PageOf("系统消息详情", "<h3>" + Escape(site_.data.name) +
                                                  " 系统消息</h3><p>今晚八点主播见面会，"
                                                  "欢迎光临欢乐大厅。</p>"),
                       "text/html; charset=utf-8");
       }},
      {"/iplocate.asp",
       [this](const httplib::Request& q, httplib::Response& a) {
         const std::string page = IpLocationPage(site_.scenario.ip_page(), q.get_param_value("ip"),
                                                 q.get_param_value("jdfwkey"));
         // The header declares gb2312 here where the HTML pages of this table declare UTF-8, so
         // the text goes through Ansi first.
         a.set_content(Ansi(page), "text/html; charset=gb2312");
       }},
      {"/zhuang.aspx",
       [this](const httplib::Request& q, httplib::Response& a) {
         // Keeps everything after the '?' as it was received. When there is none, npos + 1 wraps
         // to 0 and the whole target is recorded.
         site_.registry.RecordInstallReport(q.target.substr(q.target.find('?') + 1));
         a.set_content("1", "text/plain");
       }},
  };
  // The library tries handlers in the order they were registered, so this table comes before the
  // pages added below it, and the plain pages of the last loop come after them all.
  for (const auto& [path, page] : pages) server_->Get(path, page);
  AddResourcePages(*server_, site_);
  AddUpdatePages(*server_, site_);
  AddWebCommandPages(*server_, site_);
  AddRoomPicturePages(*server_, site_);
  AddGiftPicturePages(*server_, site_);
  for (const auto& [name, path] : LobbyServer::Extensions()) {
    std::string p = std::string("/") + path;
    // Drops the query, since handlers are matched on the path alone: "a.aspx?x=1&" is registered
    // as "/a.aspx".
    p = p.substr(0, p.find('?'));
    // Folders are served from the files folder.
    if (p.back() == '/' || p.find('.') == std::string::npos) continue;
    bool taken = false;
    for (const auto& page : pages) taken = taken || page.first == p;
    if (taken) continue;
    // The handler outlives this loop, so it captures its own copy of the title.
    const std::string title = name;
    server_->Get(p, [title](const httplib::Request&, httplib::Response& a) {
      a.set_content(PageOf(title, "<p>" + Escape(title) + "</p>"), "text/html; charset=utf-8");
    });
  }
}

}  // namespace sitesim
