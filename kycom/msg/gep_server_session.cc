/*
 * Runs the server end of the protocol on top of a listener and hands each decoded message to one
 * handler. The listener calls receive, which either queues the message or passes it to dispatch;
 * dispatch picks the type's receive procedure, and that calls back into deliver_request or
 * deliver_response here. While the server is held, and until the queue has drained after resume,
 * new messages join the back of the queue, which keeps arrival order. Two locks guard the queue
 * and the table of session ids, and neither is held while the handler runs.
 */
#include "kycom/msg/gep_server_session.h"

#include <algorithm>
#include <cstring>

#include "kycom/gep/gep_session_context.h"
#include "kycom/msg/gep_prot_receive_tpl.h"

// `r.record` points at a local of proc_request_tpl, so a handler that answers later may keep
// `context` but must copy what it needs from the record. Without a handler the request is dropped,
// yet the receive procedure still returns 0.
template <uint16_t N, class R>
void gep_server_session::deliver_request(const R& record,
                                         usys_smartptr<gep_request_context>& context) {
  if (!context || !handler_) return;
  received r;
  r.connection = current_connection_;
  r.type = N;
  r.record = &record;
  r.address = context->address;
  r.serial = context->serial;
  r.context = context.get();
  handler_(*this, r);
}

template <uint16_t N, class R>
void gep_server_session::deliver_response(usys_smartptr<gep_response_context>& context,
                                          const R& record) {
  if (!handler_) return;
  received r;
  r.connection = current_connection_;
  r.type = N;
  r.record = &record;
  // Starts as a failure, so an undecodable answer or a missing context reports -1. A timed-out
  // context keeps its status even if its empty body fails to decode, and so reports -2.
  r.result = -1;
  if (context) {
    if (context->status == gep_response_context::PENDING)
      r.result = 0;
    else if (context->status == gep_response_context::TIMED_OUT)
      r.result = -2;
    r.address = context->address;
    r.serial = context->serial;
    // Only contexts made by request_body carry a value; for others it stays null.
    if (auto sent = usys_smartptr_cast<response_context>(context)) r.value = sent->value;
    r.context = context.get();
  }
  handler_(*this, r);
}

int gep_server_session::start(uint16_t port) {
  // Installed before listening starts, so the first message already finds it. The lambda holds
  // `this`, so the object must stay in place while the listener runs.
  listener_.set_receiver(
      [this](gep_listener&, int connection, usys_smartptr<gep_packet_context>& context,
             usys_data_block_ptr& block) { return receive(connection, context, block); });
  return listener_.start(port);
}

// Returns 0 for a queued message; the result of its later dispatch goes nowhere.
int gep_server_session::receive(int connection, usys_smartptr<gep_packet_context>& context,
                                usys_data_block_ptr& block) {
  if (!context) return -1;
  {
    // Behind the kept ones too while they are being handled: the order is the arrival order.
    std::lock_guard<std::mutex> lock(hold_lock_);
    if (held_ || !kept_.empty()) {
      kept_.push_back(kept_message{connection, context, block});
      kept_grew_.notify_all();
      return 0;
    }
  }
  // Called with the lock released, so the handler may itself call hold, resume or kept.
  return dispatch(connection, context, block);
}

void gep_server_session::hold() {
  std::lock_guard<std::mutex> lock(hold_lock_);
  held_ = true;
}

void gep_server_session::resume() {
  {
    std::lock_guard<std::mutex> lock(hold_lock_);
    held_ = false;
  }
  // A message arriving before this task runs still finds the queue non-empty and lines up behind
  // it.
  listener_.post([this] { handle_kept(); });
}

void gep_server_session::resume(const std::function<void(std::vector<int>&)>& arrange) {
  {
    std::lock_guard<std::mutex> lock(hold_lock_);
    std::vector<int> connections;
    for (const kept_message& m : kept_)
      if (std::find(connections.begin(), connections.end(), m.connection) == connections.end())
        connections.push_back(m.connection);
    // Runs under hold_lock_, which is not recursive: `arrange` must not call hold, resume, held,
    // kept or wait_kept of this object.
    if (arrange) arrange(connections);
    // A connection that `arrange` removed from the list ranks after all listed ones. Kept messages
    // of connections 3, 1, 3, 2, arranged as 2, 3, 1, are read as 2, 3, 3, 1; the stable sort
    // keeps the two of connection 3 in order.
    auto rank = [&](int connection) {
      const auto at = std::find(connections.begin(), connections.end(), connection);
      return at - connections.begin();
    };
    std::stable_sort(kept_.begin(), kept_.end(), [&](const kept_message& a, const kept_message& b) {
      return rank(a.connection) < rank(b.connection);
    });
  }
  resume();
}

bool gep_server_session::held() {
  std::lock_guard<std::mutex> lock(hold_lock_);
  return held_;
}

size_t gep_server_session::kept() {
  std::lock_guard<std::mutex> lock(hold_lock_);
  return kept_.size();
}

// Meant to follow hold: otherwise messages go straight to the handler and the count may never
// rise.
bool gep_server_session::wait_kept(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(hold_lock_);
  return kept_grew_.wait_for(lock, limit, [&] { return kept_.size() >= count; });
}

void gep_server_session::handle_kept() {
  for (;;) {
    kept_message next;
    {
      std::lock_guard<std::mutex> lock(hold_lock_);
      // Checked before each message, so a hold called from the handler takes effect once the
      // current message is done.
      if (held_ || kept_.empty()) return;
      next = std::move(kept_.front());
    }
    dispatch(next.connection, next.context, next.block);
    // Taken off only once handled, so that what arrives meanwhile stays behind it.
    std::lock_guard<std::mutex> lock(hold_lock_);
    kept_.pop_front();
  }
}

int gep_server_session::dispatch(int connection, usys_smartptr<gep_packet_context>& context,
                                 usys_data_block_ptr& block) {
  // Set before the receive procedure runs, because the deliverers get no connection argument and
  // read it from here.
  current_connection_ = connection;
  // A zero session id does not overwrite the one already known.
  if (context->session != 0) remember_session(connection, context->session);
  // Every type of the table: the server side takes both directions.
  switch (context->msg_type) {
#define GEP_SERVER_RECEIVE_CASE(N, R, IN, OUT, C) \
  case N:                                         \
    return gep_prot_servant::proc_request_tpl<N>(context, *this, block);
    GEP_MSG_TYPES(GEP_SERVER_RECEIVE_CASE)
#undef GEP_SERVER_RECEIVE_CASE
    default:
      usys_log(__FILE__, __LINE__, "gep_server_session: no record for type %u",
               static_cast<unsigned>(context->msg_type));
      return -1;
  }
}

int gep_server_session::answer_body(const received& request, uint16_t type,
                                    const std::vector<uint8_t>& body, uint16_t ie_count,
                                    uint16_t compress_flag) {
  // Null when `request` is really an answer or a time-out, which can't be answered.
  auto context = usys_smartptr_cast<gep_request_context>(request.context);
  if (!context) return -1;
  // The request's address (session 0) the other way round; the header then carries this
  // side's own session id.
  gep_address back = context->address;
  gep_header::swap_ends(back);
  back.session = 0;
  return listener_.send_message(request.connection, type, context->serial, back, body,
                                compress_flag, ie_count);
}

int gep_server_session::notify_body(int connection, uint16_t type, uint32_t serial,
                                    const gep_address& address, const std::vector<uint8_t>& body,
                                    uint16_t ie_count, uint16_t compress_flag,
                                    uint32_t* sent_serial) {
  uint32_t numbered = serial;
  if (numbered == 0) {
    usys_smartptr<gep_transceiver_tcp> t = listener_.connection_at(connection);
    usys_smartptr<gep_session_context> session = t ? t->session() : nullptr;
    if (!session) return GEP_E_NO_CONNECTION;
    numbered = session->take_serial();
  }
  // Written before sending, so it is set even when the send fails; without a session it is left
  // untouched.
  if (sent_serial != nullptr) *sent_serial = numbered;
  return listener_.send_message(connection, type, numbered, address, body, compress_flag, ie_count);
}

int gep_server_session::request_body(int connection, uint16_t type, const gep_address& address,
                                     const std::vector<uint8_t>& body, uint16_t ie_count,
                                     void* value, uint16_t compress_request) {
  usys_smartptr<gep_transceiver_tcp> t = listener_.connection_at(connection);
  usys_smartptr<gep_session_context> session = t ? t->session() : nullptr;
  if (!session) return GEP_E_NO_CONNECTION;
  const int64_t length = static_cast<int64_t>(body.size());
  usys_data_block_ptr block = usys_data_block::create(GEP_HEADER_SIZE + length);
  if (!block) return GEP_E_NO_MEMORY;
  if (length > 0) std::memcpy(block->base() + GEP_HEADER_SIZE, body.data(), body.size());
  // Filled in completely before posting, since the answer may arrive on the reactor thread at
  // once. `value` is only carried, not owned: it must stay valid until the answer or time-out has
  // been handled.
  usys_smartptr<response_context> context(new response_context);
  context->address = address;
  context->connection = t;
  context->msg_type = static_cast<uint16_t>(type + 1);
  context->value = value;
  return session->post_request_block(block, static_cast<int32_t>(length), type, ie_count,
                                     compress_request, context.get());
}

void gep_server_session::remember_session(int connection, uint32_t session) {
  if (connection < 0) return;
  std::lock_guard<std::mutex> lock(sessions_lock_);
  // Grows on demand: connection 3 on an empty table makes four entries, the first three 0, which
  // session_of reports as not yet known.
  if (sessions_.size() <= static_cast<size_t>(connection))
    sessions_.resize(static_cast<size_t>(connection) + 1, 0);
  sessions_[static_cast<size_t>(connection)] = session;
}

uint32_t gep_server_session::session_of(int connection) {
  std::lock_guard<std::mutex> lock(sessions_lock_);
  if (connection < 0 || static_cast<size_t>(connection) >= sessions_.size()) return 0;
  return sessions_[static_cast<size_t>(connection)];
}
