/*
 * Answers the lobby's web links with small GET handlers on the site's HTTP server.
 * AddWebCommandPages binds each address to a function that resolves the session through SessionOf,
 * looks up rooms, accounts or coins in the site, and writes a short plain text or an HTML page.
 * Session ids and numbers arrive as text and go through ParseHex or WholeNumber before any lookup,
 * so malformed input ends in the same refusal as an unknown id. The state kept here is the set of
 * favourites, behind its own mutex. The handlers hold the site by reference, so it must outlive
 * the server.
 */
#include "tools/sitesim/http_web_pages.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tools/sitesim/demo_accounts.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/http_site.h"
#include "tools/sitesim/room_model.h"
#include "tools/sitesim/text.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace sitesim {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// The login of the request's session id, if the site handed it out.
std::optional<LobbyLogin> SessionOf(const SiteContext& site, const httplib::Request& q) {
  // Parameter names are matched exactly, so both spellings are tried; an empty first one counts as
  // absent.
  std::string hex = q.get_param_value("sessionId");
  if (hex.empty()) hex = q.get_param_value("sessionid");
  std::vector<uint8_t> sid;
  if (!ParseHex(hex, 16, &sid)) return std::nullopt;
  return site.registry.LoginBySid(sid);
}

// A whole decimal number (an optional "-" and 1 to 18 digits); nullopt for anything else.
std::optional<int64_t> WholeNumber(const std::string& text) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  // A lone "-" has size 1 and digits 1, so it fails here like the empty text. Eighteen digits stay
  // below 10^18, which int64_t holds, so the conversion at the end cannot overflow.
  if (text.size() <= digits || text.size() - digits > 18) return std::nullopt;
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  // The whole text is known to be digits by now, so no end pointer is needed; base 10 makes "-042"
  // come out as -42.
  return std::strtoll(text.c_str(), nullptr, 10);
}

void Text(httplib::Response& a, const std::string& value) { a.set_content(value, "text/plain"); }

void RoomSearch(const SiteContext& site, const httplib::Request& q, httplib::Response& a) {
  std::string rows;
  // The presence of "roomidx" picks the branch, not its value: "roomidx=abc" finds nothing and
  // does not fall back to the name search.
  if (q.has_param("roomidx")) {
    const std::optional<int64_t> id = WholeNumber(q.get_param_value("roomidx"));
    if (const Room* room = id ? site.data.FindRoom(*id) : nullptr)
      rows += RoomDirectoryRow(site, *room);
  } else if (q.get_param_value("ac") == "ls") {
    const std::string name = q.get_param_value("roomname");
    // An empty name is contained in every string and would list the whole directory, hence the
    // test. The match is a byte-wise substring search, so letter case counts.
    for (const Room& room : site.data.rooms)
      if (!name.empty() && room.name.find(name) != std::string::npos)
        rows += RoomDirectoryRow(site, room);
  }
  const std::string body = rows.empty() ? "<p>没有找到房间</p>" : "<table>" + rows + "</table>";
  a.set_content(HtmlPage("roomsearch", body), kHtml);
}

// The favourites of each user, kept while the site runs.
class Favourites {
 public:
  // "1" added, "2" already there, "3" no such room.
  std::string Add(const SiteContext& site, int64_t user_id, const std::string& room_text) {
    // The room is checked before the lock is taken: the check does not touch rooms_, and unknown
    // ids never get into a set.
    const std::optional<int64_t> room = WholeNumber(room_text);
    if (!room || site.data.FindRoom(*room) == nullptr) return "3";
    std::lock_guard<std::mutex> lock(lock_);
    // The first favourite of a user creates the empty set; insert then reports whether the room
    // was new to it.
    return rooms_[user_id].insert(*room).second ? "1" : "2";
  }

 private:
  // Guards rooms_, since requests on several server threads can call Add at once.
  std::mutex lock_;
  std::map<int64_t, std::set<int64_t>> rooms_;
};

std::string ChangeScore(const SiteContext& site, const httplib::Request& q) {
  const std::optional<LobbyLogin> login = SessionOf(site, q);
  if (!login || !q.has_param("guid")) return "-1";
  const std::optional<int64_t> score = WholeNumber(q.get_param_value("score"));
  const Account* account = site.data.FindAccount(login->user_id);
  // The account is tested for null before its id is used for the coins. The whole balance may be
  // asked for: with 100 coins, 100 gives "0", while 101, 0 and -5 give "-1".
  if (!score || *score <= 0 || account == nullptr || *score > site.registry.Coins(account->user_id))
    return "-1";
  return "0";
}

// The sign of a signed page, as the site computes it for the session's account.
bool GoodSign(const SiteContext& site, const httplib::Request& q) {
  const std::optional<LobbyLogin> login = SessionOf(site, q);
  if (!login) return false;
  // Both halves are joined as hex text, not as raw bytes, and the session id must be in lower case
  // to give the client's digest.
  const std::string want = Md5Hex(HexLower(login->sid) + site.registry.PasswordMd5(login->user_id));
  const std::string got = q.get_param_value("sign");
  // The sign is compared as sent, with no case folding. A missing one is empty, so its length
  // already differs from the digest's 32.
  return got.size() == want.size() && SameBytes(got, want);
}

void SignedPage(const SiteContext& site, const httplib::Request& q, httplib::Response& a,
                const std::string& title) {
  // The return matters: without it the success page below would replace the body while the status
  // stayed 403.
  if (!GoodSign(site, q)) {
    a.status = 403;
    a.set_content(HtmlPage(title, "<p>签名错误</p>"), kHtml);
    return;
  }
  a.set_content(HtmlPage(title, "<p>" + HtmlEscape(title) + " 签名正确</p>"), kHtml);
}

// Unlike the signed pages this one never refuses: an unknown session still gets the page, with the
// title alone.
void AccountPage(const SiteContext& site, const httplib::Request& q, httplib::Response& a,
                 const std::string& title) {
  std::string body = "<p>" + HtmlEscape(title) + "</p>";
  if (const std::optional<LobbyLogin> login = SessionOf(site, q)) {
    if (const Account* account = site.data.FindAccount(login->user_id))
      body += "<p>" + HtmlEscape(account->nick) + " " +
              std::to_string(site.registry.Coins(account->user_id)) + "</p>";
  }
  a.set_content(HtmlPage(title, body), kHtml);
}

// The user information page the rooms open for a member: the account's public facts. Its
// address carries the user as "uid=", not "userid=": the client's web views take an address
// whose query starts with "userid=" for a link to a user and never load it.
void UserPage(const SiteContext& site, const httplib::Request& q, httplib::Response& a) {
  // The text is kept beside the number because the not-found page shows it again, and it may then
  // be anything the request held, hence the escaping there.
  const std::string id_text = q.get_param_value("uid");
  const std::optional<int64_t> id = WholeNumber(id_text);
  const Account* account = id ? site.data.FindAccount(*id) : nullptr;
  if (account == nullptr) {
    a.set_content(HtmlPage("用户信息", "<p>没有找到用户 " + HtmlEscape(id_text) + " 的资料</p>"),
                  kHtml);
    return;
  }
  // Only the value is escaped; the name goes in as it is, so it must remain a fixed label.
  const auto row = [](const char* name, const std::string& value) {
    return "<tr><td>" + std::string(name) + "</td><td>" + HtmlEscape(value) + "</td></tr>";
  };
  // A city that equals its province is named once: "北京" and "北京" give "北京", "广东" and "深圳" give "广东
  // 深圳". A city without a province gets no leading space.
  std::string place = account->province;
  if (!account->city.empty() && account->city != account->province)
    place += (place.empty() ? "" : " ") + account->city;
  const std::string body = "<h3>" + HtmlEscape(account->nick) + "</h3><table>" +
                           row("号码", std::to_string(account->user_id)) +
                           row("等级", LevelName(LevelIndex(account->level))) +
                           row("地区", place.empty() ? "未填写" : place) + "</table>";
  a.set_content(HtmlPage("用户信息", body), kHtml);
}

}  // namespace

void AddWebCommandPages(httplib::Server& server, SiteContext& site) {
  // Shared because the handler is stored as a copyable function object, while Favourites holds a
  // mutex and cannot be copied. The handler's pointer also keeps it alive after this function
  // returns.
  auto favourites = std::make_shared<Favourites>();
  server.Get("/roomsearch.aspx",
             [&site](const httplib::Request& q, httplib::Response& a) { RoomSearch(site, q, a); });
  server.Get("/collectroom.aspx",
             [&site, favourites](const httplib::Request& q, httplib::Response& a) {
               const std::optional<LobbyLogin> login = SessionOf(site, q);
               // Session and GUID are checked before the room, so a refused request answers "0"
               // even for a room that does not exist. Only the GUID's presence counts.
               if (!login || !q.has_param("guid")) return Text(a, "0");
               Text(a, favourites->Add(site, login->user_id, q.get_param_value("roomid")));
             });
  server.Get("/userdata.aspx",
             [&site](const httplib::Request& q, httplib::Response& a) { UserPage(site, q, a); });
  server.Get("/changescore.aspx", [&site](const httplib::Request& q, httplib::Response& a) {
    Text(a, ChangeScore(site, q));
  });
  // The name serves as address and title: "bankcenter" becomes "/bankcenter.aspx". The title is
  // captured by value because the loop's string is gone when a request comes.
  for (const char* name : {"bankcenter", "privilege"}) {
    const std::string title = name;
    server.Get("/" + title + ".aspx",
               [&site, title](const httplib::Request& q, httplib::Response& a) {
                 AccountPage(site, q, a, title);
               });
  }
  for (const char* name : {"changemoney", "savepwd"}) {
    const std::string title = name;
    server.Get("/" + title + ".aspx",
               [&site, title](const httplib::Request& q, httplib::Response& a) {
                 SignedPage(site, q, a, title);
               });
  }
}

}  // namespace sitesim
