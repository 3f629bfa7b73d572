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
  const long long n = std::stoll(s, &used, 0);
  if (used != s.size()) throw std::invalid_argument("bad result code " + s);
  return static_cast<int32_t>(static_cast<uint32_t>(n));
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
  if (!LoadText(text.str(), error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool Scenario::LoadText(const std::string& text, std::string* error) {
  std::vector<AnswerRule> answers;
  std::vector<PushRule> pushes;
  SiteQueryRule query;
  int refuse = 0;
  try {
    const json doc = json::parse(text);
    for (const json& a : doc.value("answers", json::array())) {
      AnswerRule r;
      r.server = a.value("server", "lobby");
      r.type = a.at("type").get<int>();
      r.times = a.value("times", -1);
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
      if (p.value("drop", false)) {
        r.action = PushRule::Action::kDrop;
      } else if (p.contains("refuse_next")) {
        r.action = PushRule::Action::kRefuseNext;
        r.count = p.at("refuse_next").get<int>();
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
    }
    refuse = doc.value("refuse_next", 0);
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  std::lock_guard<std::mutex> lock(lock_);
  answers_ = std::move(answers);
  pushes_ = std::move(pushes);
  site_query_ = query;
  refuse_next_ = refuse;
  return true;
}

bool Scenario::ServerMatches(const std::string& rule, const std::string& server) {
  if (rule == server) return true;
  return rule == "lobby" && server.rfind("lobby", 0) == 0;
}

std::optional<AnswerRule> Scenario::Match(const std::string& server, int type) {
  std::lock_guard<std::mutex> lock(lock_);
  for (AnswerRule& r : answers_) {
    if (r.type != type || r.times == 0 || !ServerMatches(r.server, server)) continue;
    if (r.times > 0) --r.times;
    return r;
  }
  return std::nullopt;
}

std::vector<PushRule> Scenario::Pushes(const std::string& server, const std::string& after) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<PushRule> out;
  for (PushRule& p : pushes_) {
    if (p.after != after || p.times == 0 || !ServerMatches(p.server, server)) continue;
    if (p.times > 0) --p.times;
    out.push_back(p);
  }
  return out;
}

SiteQueryRule Scenario::site_query() const {
  std::lock_guard<std::mutex> lock(lock_);
  return site_query_;
}

bool Scenario::TakeRefusal() {
  std::lock_guard<std::mutex> lock(lock_);
  if (refuse_next_ <= 0) return false;
  --refuse_next_;
  return true;
}

void Scenario::AddRefusals(int count) {
  std::lock_guard<std::mutex> lock(lock_);
  refuse_next_ += count;
}

}  // namespace sitesim
