/*
 * Takes room pictures over HTTP, holds them in memory and shows them again. An upload passes the
 * checks on session, room, the user's right to it, size and leading bytes before it reaches the
 * store that the handlers share. The pages do not hold the bytes themselves: their img tag leads
 * the browser back to roompicfile.aspx, which reads the store. No picture is written to disk, so
 * the pictures go when the handlers do.
 */
#include "tools/sitesim/room_pictures.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/sitesim/http_site.h"
#include "tools/sitesim/text.h"

// Last: the library defines INVALID_SOCKET as a macro, which the reactor headers declare.
#include <httplib.h>

namespace sitesim {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// The pictures uploaded while the site runs, by room number.
class PictureStore {
 public:
  void Put(int64_t room, std::string bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    pictures_[room] = std::move(bytes);
  }
  // Returns a copy, so the caller can go on using the bytes after the lock is released, even while
  // an upload replaces the entry.
  std::optional<std::string> Get(int64_t room) const {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = pictures_.find(room);
    if (it == pictures_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex lock_;
  std::map<int64_t, std::string> pictures_;
};

std::optional<int64_t> RoomNumber(const std::string& text) {
  // At most 18 digits, so that strtoll cannot overflow: the largest text accepted, eighteen nines,
  // is below the int64_t limit of about 9.2e18. Signs and spaces are refused too, so a result is
  // never negative.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// The room of the upload address: its "roomid=" value, else its first key that is a number
// (the lobby writes "uploadroompic.aspx?<room>&sessionId=...").
std::optional<int64_t> UploadRoom(const httplib::Request& q) {
  // A "roomid" that is present but malformed gives no room; the other keys are not tried then.
  if (q.has_param("roomid")) return RoomNumber(q.get_param_value("roomid"));
  // "?1001&sessionId=ab" gives the key "1001" with an empty value, hence room 1001; "close=1" is
  // skipped because it has a value.
  for (const auto& [key, value] : q.params)
    if (value.empty())
      if (std::optional<int64_t> room = RoomNumber(key)) return room;
  return std::nullopt;
}

std::optional<LobbyLogin> SessionLogin(const SiteContext& site, const httplib::Request& q) {
  std::string hex = q.get_param_value("sessionId");
  if (hex.empty()) hex = q.get_param_value("sessionid");
  std::vector<uint8_t> sid;
  if (!ParseHex(hex, 16, &sid)) return std::nullopt;
  return site.registry.LoginBySid(sid);
}

// The content type of a picture the site accepts, or empty.
std::string PictureType(const std::string& bytes) {
  const auto starts = [&](std::string_view head) {
    // The length test comes first, so a file shorter than a signature just fails to match. A
    // signature with a zero byte would be cut short by the conversion from a C string.
    return bytes.size() >= head.size() && std::string_view(bytes).substr(0, head.size()) == head;
  };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("BM")) return "image/bmp";
  return {};
}

std::string PictureImage(int64_t room) {
  return "<img src=\"roompicfile.aspx?roomid=" + std::to_string(room) +
         "\" width=\"80\" height=\"80\">";
}

std::string UploadPage(const PictureStore& store, int64_t room, const std::string& note) {
  std::string body = "<p>上传房间图片 " + std::to_string(room) + "</p>";
  if (!note.empty()) body += "<p>" + HtmlEscape(note) + "</p>";
  if (store.Get(room)) body += "<p>" + PictureImage(room) + "</p>";
  body += "<p><a href=\"uploadroompic.aspx?close=1&amp;\">完成</a></p>";
  return HtmlPage("上传房间图片", body);
}

}  // namespace

void AddRoomPicturePages(httplib::Server& server, SiteContext& site) {
  // Each handler keeps a shared pointer, so the store lives as long as the server holds one of
  // them.
  auto store = std::make_shared<PictureStore>();
  // Held as a plain pointer by the handlers, so `site` must outlive the server's use of them.
  SiteContext* context = &site;

  server.Get("/uploadroompic.aspx",
             [context, store](const httplib::Request& q, httplib::Response& a) {
               const std::optional<int64_t> room = UploadRoom(q);
               if (!SessionLogin(*context, q) || !room) {
                 a.status = 403;
                 return;
               }
               a.set_content(UploadPage(*store, *room, std::string()), kHtml);
             });

  server.Post("/uploadroompic.aspx",
              [context, store](const httplib::Request& q, httplib::Response& a) {
                const std::optional<LobbyLogin> login = SessionLogin(*context, q);
                const std::optional<int64_t> room = UploadRoom(q);
                const Room* known = room ? context->data.FindRoom(*room) : nullptr;
                // The room's owners reach the upload through their administration dialog, so
                // they may store its picture as its managers may.
                const auto among = [&](const std::vector<int64_t>& ids) {
                  return std::find(ids.begin(), ids.end(), login->user_id) != ids.end();
                };
                // The order matters: `among` reads through `login`, and the lists through `known`,
                // so both are tested before either is used. An unknown room is therefore answered
                // 403 as well.
                if (!login || known == nullptr ||
                    !(among(known->managers) || among(known->owners))) {
                  a.status = 403;
                  return;
                }
                if (!q.has_file("picture")) {
                  a.status = 400;
                  return;
                }
                const httplib::MultipartFormData file = q.get_file_value("picture");
                // The limit is inclusive: 524,288 bytes pass, one more is refused. The type is
                // judged by the leading bytes, not by the name or type the client declares.
                if (file.content.empty() || file.content.size() > kMaxRoomPictureBytes ||
                    PictureType(file.content).empty()) {
                  a.status = 400;
                  return;
                }
                context->log.Write({{"dir", "site"},
                                    {"event", "room picture"},
                                    {"room", *room},
                                    {"user", login->user_id},
                                    {"bytes", file.content.size()}});
                store->Put(*room, file.content);
                a.set_content(UploadPage(*store, *room, "图片已上传"), kHtml);
              });

  server.Get("/roompic.aspx", [store](const httplib::Request& q, httplib::Response& a) {
    const std::optional<int64_t> room = RoomNumber(q.get_param_value("roomid"));
    if (!room) {
      a.status = 400;
      return;
    }
    const std::string body = store->Get(*room) ? PictureImage(*room) : "<p>无图片</p>";
    a.set_content(HtmlPage("roompic", body), kHtml);
  });

  server.Get("/roompicfile.aspx", [store](const httplib::Request& q, httplib::Response& a) {
    const std::optional<int64_t> room = RoomNumber(q.get_param_value("roomid"));
    const std::optional<std::string> bytes = room ? store->Get(*room) : std::nullopt;
    if (!bytes) {
      a.status = 404;
      return;
    }
    // The type is worked out again from the bytes; it is not empty, as POST stores only what
    // PictureType recognises.
    a.set_content(*bytes, PictureType(*bytes));
  });
}

}  // namespace sitesim
