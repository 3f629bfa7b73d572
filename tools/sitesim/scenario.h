// Scenario mode for tests: a small JSON file that bends the site's behaviour.
//
//   {
//     "answers": [                       // first matching rule wins; "times" limits it
//       {"type": 18, "result": "0x80010012", "times": 1},  // answer with this result only
//       {"type": 28, "withhold": 40},    // answer normally, N seconds late
//       {"type": 258, "no_answer": true},
//       {"type": 38, "drop": true},      // close the connection instead of answering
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
//     "site_query": {"answer": "normal" | "none" | "twice", "servers": 3, "closed_port": true}
//   }
//
// "server" is "lobby" (every lobby server, the default), "lobby2" (one of them) or "room".
// "after" is "connect", "hello" or "login" (the default). Times are real seconds (fractions
// allowed). Thread-safe.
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
  enum class Action { kResult, kWithhold, kNoAnswer, kDrop, kOmit } action = Action::kResult;
  int32_t result = 0;
  double seconds = 0;
  std::string omit;  // kOmit: "key" or "server"
};

struct PushRule {
  std::string server = "lobby";
  std::string after = "login";
  double at = 0;
  enum class Action { kNotify, kDrop, kRefuseNext } action = Action::kNotify;
  int type = 0;
  std::string key, value;    // 296
  std::string sid = "same";  // 32: "same" or "other"
  std::string addr;          // 32
  int servers = 1;           // 129
  int count = 1;             // refuse_next
  int times = -1;            // -1: after every such event
};

struct SiteQueryRule {
  enum class Answer { kNormal, kNone, kTwice } answer = Answer::kNormal;
  int servers = 0;  // 0: one per lobby server
  bool closed_port = false;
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
  // Counts down one refused connection; true when this connection is to be refused.
  bool TakeRefusal();
  void AddRefusals(int count);

 private:
  static bool ServerMatches(const std::string& rule, const std::string& server);

  mutable std::mutex lock_;
  std::vector<AnswerRule> answers_;
  std::vector<PushRule> pushes_;
  SiteQueryRule site_query_;
  int refuse_next_ = 0;
};

}  // namespace sitesim
