// The part of a gep server that the lobby and room servers share: it receives every record
// through a gep_server_session, logs it, applies the scenario's answer rules (answer with a
// result only, answer late, do not answer, drop the connection), calls the server's handler of
// the type from its table, and sends, logs or schedules what the handler answers. An answer over
// the protocol's message size limit is never sent: the request is answered with kPackFailed
// instead, and the error is logged; a notification over it is logged as not sent.
//
// Threads: handlers run on the session's reactor thread; pushes and withheld answers are sent
// from the scheduler's thread. Per-connection state belongs to the servers (under their locks).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "kycom/msg/gep_server_session.h"
#include "tools/sitesim/site_context.h"

namespace sitesim {

using Received = gep_server_session::received;

class GepReplier {
 public:
  // `fields` describes a received record for the log (no secrets in clear).
  using Handler = std::function<void(const Received&)>;

  GepReplier(SiteContext& site, std::string name);
  virtual ~GepReplier() = default;

  int Start(uint16_t port = 0);  // 0: a port the system chooses
  void Stop() { session_.stop(); }
  // A held server handles nothing and pushes nothing until resumed (gep_server_session::hold).
  void Hold() { session_.hold(); }
  void Resume() { session_.resume(); }
  // Resumes with what waits read connection by connection in the order `arrange` gives
  // (gep_server_session::resume).
  void Resume(const std::function<void(std::vector<int>&)>& arrange) { session_.resume(arrange); }
  uint16_t port() const { return session_.port(); }
  const std::string& name() const { return name_; }
  gep_server_session& session() { return session_; }

  // Answers `request` with `record` as its type + 1 (or `type`), at once or, while a withheld
  // request is handled, after the rule's delay. `fields` go into the log line.
  template <class R>
  void Answer(const Received& request, const R& record, nlohmann::json fields = {}, int type = -1);
  // A notification on `connection`, sent now and logged.
  template <class R>
  void Notify(int connection, uint16_t type, const R& record, nlohmann::json fields = {});
  void Drop(int connection, const std::string& why);

 protected:
  // The table: type -> handler. Types outside it are logged and left unanswered.
  void Handle(uint16_t type, Handler handler) { table_[type] = std::move(handler); }
  // Called once per connection, before its first message is handled; false refuses it (closed).
  virtual bool OnFirstMessage(int connection) {
    (void)connection;
    return true;
  }
  // Log fields of a received record; the default logs none.
  virtual nlohmann::json Describe(const Received&) { return nlohmann::json::object(); }
  // What the scenario asks the handler being called to leave out of its answer ("key",
  // "server"), or empty. Reactor thread only.
  const std::string& omit() const { return omit_; }
  SiteContext& site_;

 private:
  void OnReceived(const Received& r);
  void SendBody(const Received& request, uint16_t type, std::vector<uint8_t> body,
                uint16_t ie_count, nlohmann::json fields);
  // Answers `request` with its answer record carrying only `result`; `fields` go into the log.
  void AnswerResultOnly(const Received& request, int32_t result, const nlohmann::json& fields);
  template <class R>
  static bool Encode(const R& record, std::vector<uint8_t>* body, uint16_t* ie_count);

  std::string name_;
  gep_server_session session_;
  std::map<uint16_t, Handler> table_;
  std::map<int, bool> seen_;     // reactor thread only: connections that spoke
  double withhold_seconds_ = 0;  // reactor thread only: set while a withheld request is handled
  std::string omit_;             // reactor thread only: set while such a request is handled
};

template <class R>
bool GepReplier::Encode(const R& record, std::vector<uint8_t>* body, uint16_t* ie_count) {
  const int32_t size = gep_body_size(record);
  if (size < 0) return false;
  body->assign(static_cast<size_t>(size), 0);
  if (size > 0 && gep_body_encode(size, body->data(), record) != size) return false;
  *ie_count = gep_body_ie_count(record);
  return true;
}

template <class R>
void GepReplier::Answer(const Received& request, const R& record, nlohmann::json fields, int type) {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  const uint16_t t = static_cast<uint16_t>(type < 0 ? request.type + 1 : type);
  if (!Encode(record, &body, &ie_count)) {
    site_.log.Write({{"dir", "error"}, {"server", name_}, {"type", t}, {"what", "encode"}});
    return;
  }
  SendBody(request, t, std::move(body), ie_count, std::move(fields));
}

template <class R>
void GepReplier::Notify(int connection, uint16_t type, const R& record, nlohmann::json fields) {
  if (site_.silent.load() || session_.held()) return;
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  if (!Encode(record, &body, &ie_count)) {
    // A push that cannot be put into a message is never sent: the log says so, as it says a
    // send that failed, so that a test reading the log does not wait for it.
    site_.log.Write({{"dir", "error"},
                     {"server", name_},
                     {"conn", connection},
                     {"type", type},
                     {"what", "encode"}});
    return;
  }
  gep_address to;
  uint32_t serial = 0;
  const int rc =
      session_.notify_body(connection, type, 0, to, body, ie_count, GEP_COMPRESS_AUTO, &serial);
  if (!fields.is_object()) fields = nlohmann::json::object();
  fields["dir"] = "out";
  fields["server"] = name_;
  fields["conn"] = connection;
  fields["type"] = type;
  fields["serial"] = serial;
  fields["session"] = session_.session_of(connection);
  if (rc != 0) fields["send_failed"] = rc;
  site_.log.Write(std::move(fields));
}

}  // namespace sitesim
