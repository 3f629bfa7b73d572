// Scenario mode for tests: a small JSON file that bends the site's behaviour.
//
//   {
//     "answers": [                       // first matching rule wins; "times" limits it
//       {"type": 18, "result": "0x80010012", "times": 1},  // answer with this result only
//       {"type": 28, "withhold": 40},    // answer normally, N seconds late
//       {"type": 258, "no_answer": true},
//       {"type": 38, "drop": true},      // close the connection instead of answering
//       {"type": 258, "skip": 1, "no_answer": true},  // the first N as usual, then the rule
//       {"type": 258, "omit": "key"},    // answer normally without the room key ("server":
//                                        // without the room server)
//       {"server": "room", "type": 260, "result": -1}
//     ],
//     "pushes": [                        // per connection, N seconds after its event
//       {"after": "login", "at": 0.5, "type": 296, "key": "msg", "value": "name=filter;"},
//       {"after": "login", "at": 1, "type": 32, "sid": "other", "addr": "10.0.0.9"},
//       {"after": "login", "at": 1, "type": 129, "servers": 2},
//       {"after": "hello", "at": 2, "drop": true, "times": 1},  // "times" limits any push
//       {"after": "login", "at": 2, "refuse_next": 1}  // the next N connections are closed
//       unanswered
//     ],
//     "refuse_next": 0,                  // the same from the start
//     "site_query": {"answer": "normal" | "none" | "twice", "servers": 3, "closed_port": true,
//                    "delay": 0.3}      // the answer N seconds after the query
//   }
//
// "server" is "lobby" (every lobby server, the default), "lobby2" (one of them) or "room".
// "after" is "connect", "hello" or "login" (the default). Times are real seconds (fractions
// allowed).
//
// The room server (pushes with "server": "room" run after the room login of a connection; ids
// of 0 or left out name the client of that connection; "by" left out: the room's first scripted
// member). Its requests take the "answers" rules too, e.g. a chat refusal:
// {"server": "room", "type": 272, "result": "0x80140007", "times": 1}.
//
//   "room": {                          // the state of every room, or of room "id" only
//     "id": 77,
//     "members": 5000,                 // scripted members inside from the start (ids 6000000..)
//     "member_ids": [2147483648, 4294967301],  // more scripted members with these ids
//     "ranks": {"10001": 1400},        // room rank values by user id (managers of the site
//                                      // file: 1200)
//     "heart_time": 30, "gmt": 1700000000,  // the login answer's; "gmt" 0: the real clock
//     "welcome": {"from": 90001, "text": "欢迎"},
//     "bulletins": [{"kind": 3, "text": "公告"}, {"kind": 1000, "text": "..."}],
//     "queue": [90001],                // the mike queue
//     "mikes": [{"slot": 0, "user": 90001}],  // scripted users on mikes (added to the room when
//                                      // absent) publishing a generated picture and a tone
//     "settings": 4096,                // the settings word
//     "server_text": {"value": 1, "texts": ["a", "b", "c", "d", "e"]},
//     "hostile": true                  // markup and link commands in nicknames, bulletins,
//                                      // the welcome text and the scripted lines
//   },
//   "pushes": [
//     {"server": "room", "at": 1, "type": 272, "kind": 0, "text": "好", "from": 90001,
//      "target": 0, "count": 10000, "rate": 1000},   // N chat lines, paced at `rate` per second
//         // (kinds as the room server routes them; "from": -1 a system line with user 0;
//         // "nick": the sender's nickname on the line; "src_bytes": a world horn (kind 5)
//         // whose "src" value is about that long, at most 8192)
//     {"server": "room", "at": 1, "type": 276, "event": 0, "count": 1000},  // a burst of new
//         // scripted members entering ("event" 2: the newest of them leave; 1, 3, 4, 5: one
//         // notice about "target"; 5 also closes the room's connections)
//     {"server": "room", "at": 1, "type": 274, "kind": 501, "count": 1000, "rate": 1000},
//         // a burst of gift records from scripted members ("kind": the gift, 501 when 0;
//         // "from" a member of the room; "target" the receiver)
//     {"server": "room", "at": 1, "type": 296, "key": "uown", "value": "value=5;"},
//     {"server": "room", "at": 5, "kick": {"kind": 0, "by": 90001, "target": 0}},
//     {"server": "room", "at": 5, "mute": {"mode": 0, "by": 90001}},
//     {"server": "room", "at": 5, "role": {"value": 900, "by": 90001}},
//     {"server": "room", "at": 2, "stall_keepalive": 60},  // no keep-alive answers for N s on
//                                                             // the connection pushed to
//     {"server": "room", "at": 2, "refuse_login": "0x80140002"},  // the next room login
//     {"server": "room", "at": 2, "drop": true},
//     {"server": "room", "at": 3, "media": {"drop": 0}},  // the media relay drops the stream of
//         // slot 0 (its subscribers lose their connection); {"pause": 0, "seconds": 2} holds it
//   ],
//   "ip_page": {"variant": "plain" | "continuation" | "no_close" | "hostile", "place": "北京"}
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sitesim {

struct AnswerRule {
  std::string server = "lobby";
  int type = 0;
  int times = -1;  // -1: every time
  int skip = 0;    // the first N matching requests are answered as usual
  enum class Action { kResult, kWithhold, kNoAnswer, kDrop, kOmit } action = Action::kResult;
  int32_t result = 0;
  double seconds = 0;
  std::string omit;  // kOmit: "key" or "server"
};

struct PushRule {
  std::string server = "lobby";
  std::string after = "login";
  double at = 0;
  enum class Action {
    kNotify,
    kDrop,
    kRefuseNext,
    kKick,
    kMute,
    kRole,
    kStallKeepAlive,
    kRefuseLogin,
    kMedia
  } action = Action::kNotify;
  int type = 0;
  std::string key, value;    // 296
  std::string sid = "same";  // 32: "same" or "other"
  std::string addr;          // 32
  int servers = 1;           // 129
  int count = 1;             // refuse_next; room notifications: how many
  int times = -1;            // -1: after every such event
  // Room pushes.
  double rate = 0;      // notifications per second; 0: all at once
  uint32_t kind = 0;    // 272: chat kind; 276: event
  std::string text;     // 272
  std::string nick;     // 272: the nickname on the line (empty: the sender's own)
  int src_bytes = 0;    // 272 kind 5: about the length of the "src" value (0: a short one)
  int64_t from = 0;     // 272: the sender (0: scripted members in turn)
  int64_t target = 0;   // 0: the client of the connection
  int64_t by = 0;       // kick, mute, role: who acts (0: the room's first scripted member)
  uint32_t number = 0;  // kick kind, mute mode, role value
  int32_t result = 0;   // refuse_login
  double seconds = 0;   // stall_keepalive; media pause
  std::string media;    // media: "drop" or "pause"
  int slot = 0;         // media: the mike slot whose stream is dropped or paused
  // 272: lines of the wire's longest length, each with ideographs of its own (no "text")
  bool longest = false;
};

struct RoomPostRule {
  uint32_t kind = 0;
  int64_t from = 0;
  std::string text;
};

struct RoomRule {
  int64_t id = 0;  // 0: every room
  int members = 0;
  std::vector<int64_t> member_ids;
  std::vector<std::pair<int64_t, uint32_t>> ranks;
  uint16_t heart_time = 30;
  int64_t gmt = 0;
  std::vector<RoomPostRule> posts;  // the welcome text (kind 0) and the bulletins
  std::vector<int64_t> queue;
  std::vector<std::pair<int, int64_t>> mikes;  // slot, scripted user publishing on it
  uint32_t settings = 0;
  bool has_server_text = false;
  uint32_t server_value = 0;
  std::vector<std::string> server_texts;  // five
  bool hostile = false;
};

struct IpPageRule {
  enum class Variant { kPlain, kContinuation, kNoClose, kHostile } variant = Variant::kPlain;
  std::string place;  // empty: the site's own guess from the address
};

struct SiteQueryRule {
  enum class Answer { kNormal, kNone, kTwice } answer = Answer::kNormal;
  int servers = 0;  // 0: one per lobby server
  bool closed_port = false;
  double delay = 0;  // seconds between the query and its answer
};

class Scenario {
 public:
  // False with a message for a file that cannot be read or does not fit the format.
  bool Load(const std::string& path, std::string* error);
  bool LoadText(const std::string& text, std::string* error);

  // The rule for a request of `type` arriving at `server` ("lobby1", "room"...), counting it.
  std::optional<AnswerRule> Match(const std::string& server, int type);
  // The pushes due after `after` on a connection of `server`, counting them.
  std::vector<PushRule> Pushes(const std::string& server, const std::string& after);
  SiteQueryRule site_query() const;
  // The "resources" object as JSON text ("{}" when absent); the site's resource pages read it
  // (tools/sitesim/http_resources.h).
  std::string resources() const;
  // The room rule for `room_id` ("id" equal, or none given), if any.
  std::optional<RoomRule> room(int64_t room_id) const;
  IpPageRule ip_page() const;
  // Counts down one refused connection; true when this connection is to be refused.
  bool TakeRefusal();
  void AddRefusals(int count);

 private:
  static bool ServerMatches(const std::string& rule, const std::string& server);

  mutable std::mutex lock_;
  std::vector<AnswerRule> answers_;
  std::vector<PushRule> pushes_;
  SiteQueryRule site_query_;
  std::optional<RoomRule> room_;
  IpPageRule ip_page_;
  int refuse_next_ = 0;
  std::string resources_ = "{}";
};

}  // namespace sitesim
