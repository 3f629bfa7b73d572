/*
 * Turns the scenario's JSON into typed rules and hands them to the servers, counting down how
 * often each still applies. Load reads a file and passes its text to LoadText, which builds
 * everything in local variables and replaces the stored rules only once the whole text has been
 * accepted. The helpers report bad input by throwing, which LoadText turns into false and a
 * message. Afterwards Match, Pushes and TakeRefusal count down in the stored rules, while the
 * other getters return copies; all of them take the same lock.
 */
#include "tools/sitesim/scenario.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sitesim {

namespace {

using nlohmann::json;

// A result code as a number or as text ("0x800A0002", "-1").
int32_t ResultValue(const json& v) {
  if (v.is_number_integer()) return static_cast<int32_t>(v.get<int64_t>());
  const std::string s = v.get<std::string>();
  size_t used = 0;
  // Base 0 lets the prefix choose the base, so "0x10" is 16 and "010" is 8. Text without a number
  // makes stoll throw, and the length check below refuses trailing characters such as "12x".
  const long long n = std::stoll(s, &used, 0);
  if (used != s.size()) throw std::invalid_argument("bad result code " + s);
  // Going through uint32_t keeps the 32 bits as written: "0x800A0002" does not fit a positive
  // int32_t and becomes the negative code with the same bits, and "-1" stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}

// A null, a boolean or a fraction throws, even 10001.0, so a key that is present with such a value
// fails the load instead of counting as left out.
int64_t Id(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) return std::stoll(v.get<std::string>());
  throw std::invalid_argument("a user id is a number");
}

// A scripted manager's act: who acts ("by"), on whom ("target"), and the act's number.
void ManagerAct(const json& k, PushRule::Action action, uint32_t number, PushRule* r) {
  r->action = action;
  r->number = number;
  // Ids left out become 0, which stands for the first scripted member as the actor and the
  // connection's client as the target; neither is known while the file is read.
  r->by = Id(k.value("by", json(0)));
  r->target = Id(k.value("target", json(0)));
}

// The room pushes that are not notifications: {"kick": {...}} and the like.
bool RoomAction(const json& p, PushRule* r) {
  // The first key found decides, so a push with both "kick" and "mute" is only a kick. When none
  // is found the rule is left untouched, and LoadText goes on to read it as a notification.
  if (p.contains("kick")) {
    const json& k = p.at("kick");
    ManagerAct(k, PushRule::Action::kKick, k.value("kind", 0u), r);
  } else if (p.contains("mute")) {
    const json& k = p.at("mute");
    ManagerAct(k, PushRule::Action::kMute, k.value("mode", 0u), r);
  } else if (p.contains("role")) {
    const json& k = p.at("role");
    // The value has no default, unlike a kick's kind and a mute's mode: a role push without it
    // fails the load.
    ManagerAct(k, PushRule::Action::kRole, k.at("value").get<uint32_t>(), r);
  } else if (p.contains("stall_keepalive")) {
    r->action = PushRule::Action::kStallKeepAlive;
    r->seconds = p.at("stall_keepalive").get<double>();
  } else if (p.contains("media")) {
    const json& m = p.at("media");
    r->action = PushRule::Action::kMedia;
    // The chosen word is also the key the slot is read from: {"pause": 0, "seconds": 2} gives slot
    // 0 held for 2 seconds. With neither key present, the lookup of "pause" throws.
    r->media = m.contains("drop") ? "drop" : "pause";
    r->slot = m.at(r->media).get<int>();
    r->seconds = m.value("seconds", 0.0);
    if (r->slot < 0 || r->slot >= 14) throw std::invalid_argument("a media slot is 0..13");
  } else if (p.contains("refuse_login")) {
    r->action = PushRule::Action::kRefuseLogin;
    r->result = ResultValue(p.at("refuse_login"));
  } else {
    return false;
  }
  return true;
}

void RoomNotification(const json& p, PushRule* r) {
  if (r->type != 272 && r->type != 274 && r->type != 276 && r->type != 296)
    throw std::invalid_argument("a room push is of type 272, 274, 276 or 296");
  r->count = p.value("count", 1);
  r->rate = p.value("rate", 0.0);
  if (r->count < 0 || r->count > 1000000) throw std::invalid_argument("count is 0..1000000");
  if (r->rate < 0) throw std::invalid_argument("rate is not negative");
  // An event push names its number "event" in the file but keeps it in the same field as the kind
  // of the other types.
  r->kind = p.value(r->type == 276 ? "event" : "kind", 0u);
  r->text = p.value("text", "");
  r->longest = p.value("longest", false);
  if (r->longest && (r->type != 272 || !r->text.empty()))
    throw std::invalid_argument("\"longest\" is for type 272 without a text of its own");
  r->from = Id(p.value("from", json(0)));
  r->target = Id(p.value("target", json(0)));
  r->nick = p.value("nick", "");
  r->src_bytes = p.value("src_bytes", 0);
  // A parameter value holds at most 8192 characters.
  if (r->src_bytes < 0 || r->src_bytes > 8192) throw std::invalid_argument("src_bytes is 0..8192");
  r->key = p.value("key", "");
  r->value = p.value("value", "");
}

RoomRule RoomOf(const json& j) {
  RoomRule r;
  // value() reads in the type of its default, so the 64-bit zero keeps an id such as 4294967301
  // whole; a plain 0 would read it as an int.
  r.id = j.value("id", int64_t{0});
  r.members = j.value("members", 0);
  if (r.members < 0 || r.members > 100000) throw std::invalid_argument("members is 0..100000");
  for (const json& id : j.value("member_ids", json::array())) r.member_ids.push_back(Id(id));
  const json ranks = j.value("ranks", json::object());
  // JSON object keys are text, so the user id is parsed here: {"10001": 1400} becomes the pair
  // 10001, 1400.
  for (const auto& [id, value] : ranks.items())
    r.ranks.emplace_back(std::stoll(id), value.get<uint32_t>());
  r.heart_time = j.value("heart_time", uint16_t{30});
  r.gmt = j.value("gmt", int64_t{0});
  if (j.contains("welcome")) {
    const json& w = j.at("welcome");
    // The welcome text is a post of kind 0 and goes in ahead of the bulletins; a bulletin that
    // gives no kind gets 3.
    r.posts.push_back({0, Id(w.value("from", json(0))), w.value("text", "")});
  }
  for (const json& b : j.value("bulletins", json::array()))
    r.posts.push_back({b.value("kind", 3u), Id(b.value("from", json(0))), b.value("text", "")});
  for (const json& id : j.value("queue", json::array())) r.queue.push_back(Id(id));
  for (const json& m : j.value("mikes", json::array())) {
    const int slot = m.at("slot").get<int>();
    if (slot < 0 || slot >= 14) throw std::invalid_argument("a mike slot is 0..13");
    r.mikes.emplace_back(slot, Id(m.at("user")));
  }
  r.settings = j.value("settings", 0u);
  if (j.contains("server_text")) {
    const json& t = j.at("server_text");
    r.has_server_text = true;
    r.server_value = t.value("value", 0u);
    r.server_texts = t.value("texts", std::vector<std::string>{});
    // Makes the list exactly five long, as the rule promises its readers: two texts are followed
    // by three empty ones, and a sixth is dropped.
    r.server_texts.resize(5);
  }
  r.hostile = j.value("hostile", false);
  return r;
}

// "plain" needs no branch of its own because it is the rule's default; a misspelt variant throws
// rather than passing for plain.
IpPageRule IpPageOf(const json& j) {
  IpPageRule r;
  const std::string variant = j.value("variant", "plain");
  if (variant == "continuation")
    r.variant = IpPageRule::Variant::kContinuation;
  else if (variant == "no_close")
    r.variant = IpPageRule::Variant::kNoClose;
  else if (variant == "hostile")
    r.variant = IpPageRule::Variant::kHostile;
  else if (variant != "plain")
    throw std::invalid_argument("ip_page variant is plain, continuation, no_close or hostile");
  r.place = j.value("place", "");
  return r;
}

}  // namespace

bool Scenario::Load(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // LoadText has set its message by the time it returns false, so the path is only put in front of
  // it.
  if (!LoadText(text.str(), error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool Scenario::LoadText(const std::string& text, std::string* error) {
  // Everything is gathered in these locals, so a text that fails halfway leaves the earlier
  // scenario in force with its counters as they were.
  std::vector<AnswerRule> answers;
  std::vector<PushRule> pushes;
  SiteQueryRule query;
  std::optional<RoomRule> room;
  IpPageRule ip_page;
  int refuse = 0;
  std::string resources;
  try {
    const json doc = json::parse(text);
    resources = doc.value("resources", json::object()).dump();
    for (const json& a : doc.value("answers", json::array())) {
      AnswerRule r;
      r.server = a.value("server", "lobby");
      r.type = a.at("type").get<int>();
      r.times = a.value("times", -1);
      r.skip = a.value("skip", 0);
      // The first of these that applies is the action, so "result" wins over "withhold" in the
      // same rule. "no_answer" and "drop" count only when true: a rule with nothing but "drop":
      // false is refused.
      if (a.contains("result")) {
        r.action = AnswerRule::Action::kResult;
        r.result = ResultValue(a.at("result"));
      } else if (a.contains("withhold")) {
        r.action = AnswerRule::Action::kWithhold;
        r.seconds = a.at("withhold").get<double>();
      } else if (a.value("no_answer", false)) {
        r.action = AnswerRule::Action::kNoAnswer;
      } else if (a.value("drop", false)) {
        r.action = AnswerRule::Action::kDrop;
      } else if (a.contains("omit")) {
        r.action = AnswerRule::Action::kOmit;
        r.omit = a.at("omit").get<std::string>();
        if (r.omit != "key" && r.omit != "server")
          throw std::invalid_argument("\"omit\" is key or server");
      } else {
        throw std::invalid_argument(
            "an answer rule needs result, withhold, no_answer, drop or omit");
      }
      answers.push_back(r);
    }
    for (const json& p : doc.value("pushes", json::array())) {
      PushRule r;
      r.server = p.value("server", "lobby");
      r.after = p.value("after", "login");
      if (r.after != "connect" && r.after != "hello" && r.after != "login")
        throw std::invalid_argument("\"after\" is connect, hello or login");
      r.at = p.value("at", 0.0);
      r.times = p.value("times", -1);
      // Dropping the connection and refusing the next ones work for either server, so they are
      // tested before the rule is read as a room or a lobby push.
      if (p.value("drop", false)) {
        r.action = PushRule::Action::kDrop;
      } else if (p.contains("refuse_next")) {
        r.action = PushRule::Action::kRefuseNext;
        // Here the count is a number of connections to refuse, not of notifications to send.
        r.count = p.at("refuse_next").get<int>();
      } else if (r.server == "room") {
        if (!RoomAction(p, &r)) {
          r.type = p.at("type").get<int>();
          RoomNotification(p, &r);
        }
      } else {
        r.type = p.at("type").get<int>();
        if (r.type != 32 && r.type != 129 && r.type != 296)
          throw std::invalid_argument("a push is of type 32, 129 or 296");
        r.key = p.value("key", "");
        r.value = p.value("value", "");
        r.sid = p.value("sid", "same");
        r.addr = p.value("addr", "");
        r.servers = p.value("servers", 1);
      }
      pushes.push_back(r);
    }
    if (doc.contains("site_query")) {
      const json& q = doc.at("site_query");
      const std::string answer = q.value("answer", "normal");
      if (answer == "none")
        query.answer = SiteQueryRule::Answer::kNone;
      else if (answer == "twice")
        query.answer = SiteQueryRule::Answer::kTwice;
      else if (answer != "normal")
        throw std::invalid_argument("site_query answer is normal, none or twice");
      query.servers = q.value("servers", 0);
      query.closed_port = q.value("closed_port", false);
      if (query.servers < 0 || query.servers > 64)
        throw std::invalid_argument("site_query servers is 0..64");
      query.delay = q.value("delay", 0.0);
      if (!(query.delay >= 0 && query.delay <= 60))
        throw std::invalid_argument("site_query delay is 0..60 seconds");
    }
    // Without this key no room has a rule, whereas an empty object is a rule with id 0 and default
    // values that applies to every room.
    if (doc.contains("room")) room = RoomOf(doc.at("room"));
    if (doc.contains("ip_page")) ip_page = IpPageOf(doc.at("ip_page"));
    refuse = doc.value("refuse_next", 0);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  // All parts change under one hold of the lock, so no getter sees a mix of two scenarios. The
  // counters start again from the new file's numbers.
  std::lock_guard<std::mutex> lock(lock_);
  answers_ = std::move(answers);
  pushes_ = std::move(pushes);
  site_query_ = query;
  room_ = std::move(room);
  ip_page_ = ip_page;
  refuse_next_ = refuse;
  resources_ = std::move(resources);
  return true;
}

bool Scenario::ServerMatches(const std::string& rule, const std::string& server) {
  if (rule == server) return true;
  // A rule for "lobby" takes any server whose name begins so, such as "lobby1"; a rule for
  // "lobby2" or "room" needs the exact name.
  return rule == "lobby" && server.rfind("lobby", 0) == 0;
}

std::optional<AnswerRule> Scenario::Match(const std::string& server, int type) {
  std::lock_guard<std::mutex> lock(lock_);
  // The rules are taken by reference because the counting below must change the stored ones, not
  // copies.
  for (AnswerRule& r : answers_) {
    // A rule that is used up is passed over, so a later rule for the same type takes its place.
    if (r.type != type || r.times == 0 || !ServerMatches(r.server, server)) continue;
    if (r.skip > 0) {
      --r.skip;
      // A skipped request ends the search, so later rules for the type do not see it. Skipping
      // does not use up "times": with skip 1 and times 1 the first request is answered as usual,
      // the second gets the rule, and the third passes this rule by.
      return std::nullopt;
    }
    // A negative count is never lowered, which is what makes -1 last for every request.
    if (r.times > 0) --r.times;
    return r;
  }
  return std::nullopt;
}

std::vector<PushRule> Scenario::Pushes(const std::string& server, const std::string& after) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<PushRule> out;
  // Unlike Match this takes every rule that fits, in the order of the file. The counts are shared
  // by all connections, so a push with times 1 goes to the first connection that reaches the event
  // and to no later one.
  for (PushRule& p : pushes_) {
    if (p.after != after || p.times == 0 || !ServerMatches(p.server, server)) continue;
    if (p.times > 0) --p.times;
    out.push_back(p);
  }
  return out;
}

std::string Scenario::resources() const {
  std::lock_guard<std::mutex> lock(lock_);
  return resources_;
}

SiteQueryRule Scenario::site_query() const {
  std::lock_guard<std::mutex> lock(lock_);
  return site_query_;
}

std::optional<RoomRule> Scenario::room(int64_t room_id) const {
  std::lock_guard<std::mutex> lock(lock_);
  // The file holds a single room rule; id 0 makes it answer for whichever room is asked about.
  if (room_ && (room_->id == 0 || room_->id == room_id)) return room_;
  return std::nullopt;
}

IpPageRule Scenario::ip_page() const {
  std::lock_guard<std::mutex> lock(lock_);
  return ip_page_;
}

bool Scenario::TakeRefusal() {
  std::lock_guard<std::mutex> lock(lock_);
  // Testing and counting down under one lock keeps two connections arriving together from using
  // the same refusal.
  if (refuse_next_ <= 0) return false;
  --refuse_next_;
  return true;
}

void Scenario::AddRefusals(int count) {
  std::lock_guard<std::mutex> lock(lock_);
  // Adds to what is still pending: with one refusal left, a push of 2 makes it three.
  refuse_next_ += count;
}

}  // namespace sitesim
