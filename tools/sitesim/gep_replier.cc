#include "tools/sitesim/gep_replier.h"

#include <chrono>

#include "tools/sitesim/room_codes.h"

namespace sitesim {

GepReplier::GepReplier(SiteContext& site, std::string name) : site_(site), name_(std::move(name)) {}

int GepReplier::Start(uint16_t port) {
  session_.set_handler([this](gep_server_session&, const Received& r) { OnReceived(r); });
  return session_.start(port);
}

void GepReplier::Drop(int connection, const std::string& why) {
  site_.log.Write({{"dir", "drop"}, {"server", name_}, {"conn", connection}, {"why", why}});
  session_.listener().close_connection(connection);
}

void GepReplier::OnReceived(const Received& r) {
  nlohmann::json line = Describe(r);
  if (!line.is_object()) line = nlohmann::json::object();
  line["dir"] = "in";
  line["server"] = name_;
  line["conn"] = r.connection;
  line["type"] = r.type;
  line["serial"] = r.serial;
  line["session"] = session_.session_of(r.connection);
  if (r.result != 0) line["result"] = r.result;
  site_.log.Write(line);
  if (site_.silent.load()) {
    site_.log.Write({{"dir", "withheld"},
                     {"server", name_},
                     {"conn", r.connection},
                     {"type", r.type},
                     {"serial", r.serial},
                     {"silent", true}});
    return;
  }

  if (!seen_[r.connection]) {
    seen_[r.connection] = true;
    if (site_.scenario.TakeRefusal()) {
      Drop(r.connection, "refused");
      return;
    }
    if (!OnFirstMessage(r.connection)) return;
  }
  if ((r.type & 1) != 0 || !r.context) return;  // answers to our own requests end here
  auto rule = site_.scenario.Match(name_, r.type);
  if (rule) {
    switch (rule->action) {
      case AnswerRule::Action::kResult:
        AnswerResultOnly(r, rule->result, {{"result", rule->result}, {"scenario", true}});
        return;
      case AnswerRule::Action::kNoAnswer:
        site_.log.Write({{"dir", "withheld"},
                         {"server", name_},
                         {"conn", r.connection},
                         {"type", r.type},
                         {"serial", r.serial}});
        return;
      case AnswerRule::Action::kDrop:
        Drop(r.connection, "scenario");
        return;
      case AnswerRule::Action::kWithhold:
        withhold_seconds_ = rule->seconds;
        break;
      case AnswerRule::Action::kOmit:
        omit_ = rule->omit;
        break;
    }
  }
  auto it = table_.find(r.type);
  if (it == table_.end()) {
    site_.log.Write({{"dir", "unhandled"}, {"server", name_}, {"type", r.type}});
  } else {
    it->second(r);
  }
  withhold_seconds_ = 0;
  omit_.clear();
}

void GepReplier::SendBody(const Received& request, uint16_t type, std::vector<uint8_t> body,
                          uint16_t ie_count, nlohmann::json fields) {
  if (!gep_body_fits(static_cast<int64_t>(body.size()))) {
    // The client would drop it and wait for its time-out: it is told at once that the server
    // could not pack its answer (a room login into a room of about 96,500 members or more).
    site_.log.Write({{"dir", "error"},
                     {"server", name_},
                     {"conn", request.connection},
                     {"type", type},
                     {"what", "answer over the message size limit"},
                     {"bytes", body.size()}});
    AnswerResultOnly(request, kPackFailed, {{"result", kPackFailed}, {"too_large", true}});
    return;
  }
  if (!fields.is_object()) fields = nlohmann::json::object();
  fields["dir"] = "out";
  fields["server"] = name_;
  fields["conn"] = request.connection;
  fields["type"] = type;
  fields["serial"] = request.serial;
  fields["session"] = session_.session_of(request.connection);
  Received copy = request;
  copy.record = nullptr;  // valid only during the handler call
  auto send = [this, copy, type, body = std::move(body), ie_count, fields]() mutable {
    const int rc = session_.answer_body(copy, type, body, ie_count, GEP_COMPRESS_AUTO);
    if (rc != 0) fields["send_failed"] = rc;
    site_.log.Write(std::move(fields));
  };
  if (withhold_seconds_ > 0) {
    site_.log.Write({{"dir", "withheld"},
                     {"server", name_},
                     {"conn", request.connection},
                     {"type", request.type},
                     {"serial", request.serial},
                     {"seconds", withhold_seconds_}});
    site_.scheduler.After(std::chrono::milliseconds(static_cast<int64_t>(withhold_seconds_ * 1000)),
                          std::move(send));
    return;
  }
  send();
}

void GepReplier::AnswerResultOnly(const Received& request, int32_t result,
                                  const nlohmann::json& fields) {
  // Answers whose record has required fields after the result carry them empty.
  auto answer = [&](auto record) {
    record.result = result;
    Answer(request, record, fields);
  };
  switch (request.type + 1) {
    case 17:
      return answer(gep_msg_17{});
    case 19:
      return answer(gep_msg_19{});
    case 29:
      return answer(gep_msg_29{});
    case 39:
      return answer(gep_msg_39{});
    case 257:
      return answer(gep_msg_257{});
    case 259:
      return answer(gep_msg_259{});
    case 261:
      return answer(gep_msg_261{});
    case 315:
      return answer(gep_msg_315{});
    default:
      return answer(gep_msg_result{});
  }
}

}  // namespace sitesim
