/*
 * Runs the client's side of one connection: `connect` builds the reactor, its thread and the
 * transceiver, `send` turns a record into a request or answer packet, and events and received
 * messages reach the owner's callbacks on the reactor thread. `lock_` guards the connection
 * objects, the keep-alive handle and the default header. Methods copy or move these out under the
 * lock and do the blocking or calling work after releasing it. `close` stops the reactor and waits
 * for its thread before it clears the callbacks.
 */
#include "kycom/kycom_pimpl.h"

#include <arpa/inet.h>

#include <cstring>

#include "kycom/core/usys_log.h"

kycom::Pimpl::Pimpl(kycom* owner, kycom_message_callback on_message,
                    kycom_event_callback on_event, void* user)
    : owner_(owner), on_message_(on_message), on_event_(on_event), user_(user) {}

kycom::Pimpl::~Pimpl() { usys_log(__FILE__, __LINE__, "kycom::Pimpl::~Pimpl, this = %p", this); }

// Returns a counted reference, so the reactor outlives a `close` that empties the member
// meanwhile.
usys_smartptr<usys_reactor> kycom::Pimpl::reactor() {
  std::lock_guard<std::mutex> lock(lock_);
  return reactor_;
}

usys_smartptr<gep_transceiver_tcp> kycom::Pimpl::transceiver() {
  std::lock_guard<std::mutex> lock(lock_);
  return transceiver_;
}

// Takes no lock, so the hooks have to be in place before `connect` starts the thread that reads
// `raw_receive_`. A hook that is set replaces the typed dispatch for every message type.
void kycom::Pimpl::set_raw_hooks(raw_receive_hook on_receive, raw_send_hook on_send) {
  raw_receive_ = std::move(on_receive);
  raw_send_ = std::move(on_send);
}

int kycom::Pimpl::connect(const char* host, uint16_t port) {
  usys_log(__FILE__, __LINE__, "kycom::Pimpl::connect, this = %p", this);
  std::unique_lock<std::mutex> lock(lock_);
  // The members stay set when a later step fails, so another `connect` is refused here until
  // `close` has taken them.
  if (transceiver_ || host == nullptr || host[0] == '\0' || port == 0) return -1;
  usys_smartptr<usys_reactor_select> reactor = usys_reactor_select::create();
  reactor_ = reactor.get();
  thread_ = new kycomthread(reactor.get());
  transceiver_ = new gep_transceiver_tcp(reactor.get(), kSendLimit, kReceiveSize);
  transceiver_->set_owner(this);
  usys_smartptr<gep_transceiver_tcp> t = transceiver_;
  usys_smartptr<kycomthread> thread = thread_;
  lock.unlock();
  // The reactor thread is not running yet, so nothing else touches the transceiver here.
  if (!t->open()) return -1;
  // A numeric address needs no look-up, so a connect that fails at once is reported by this call's
  // -1. For a name the outcome is known only later, on the reactor thread.
  if (!usys_transceiver_tcp::is_name(host)) {
    if (t->connect(host, port) != 0) return -1;
    return thread->start();
  }
  // A name is looked up on the reactor's thread, never on the caller's (a resolver that does not
  // answer would hold it for its whole time-out), and close walks away from the look-up.
  usys_smartptr<usys_task> task(new ConnectTask(t, host, port, closing_));
  // Posted before the thread starts, so the look-up is already waiting when the reactor begins to
  // run.
  if (reactor->post_task(task.get(), false) != 0) return -1;
  return thread->start();
}

void kycom::Pimpl::ConnectTask::execute() {
  // A name not found (or a close meanwhile) ends the attempt as a refused connection does.
  if (transceiver_->connect(host_.c_str(), port_, closing_.get()) != 0 && !closing_->load())
    transceiver_->fail_connect();
}

int kycom::Pimpl::close() {
  usys_log(__FILE__, __LINE__, "kycom::Pimpl::close, this = %p", this);
  // Set before anything else, so that a look-up in progress can give up instead of holding the
  // join below for the resolver's time-out.
  closing_->store(true);
  usys_smartptr<gep_transceiver_tcp> t;
  usys_smartptr<usys_reactor> reactor;
  usys_smartptr<kycomthread> thread;
  usys_reactor::timer_handle keepalive;
  {
    // Moving the members out under the lock gives each of them to one caller: a second `close`
    // finds them empty and skips the teardown.
    std::lock_guard<std::mutex> lock(lock_);
    t = std::move(transceiver_);
    reactor = std::move(reactor_);
    thread = std::move(thread_);
    keepalive = std::move(keepalive_);
  }
  if (reactor) {
    if (keepalive) reactor->cancel_timer(keepalive);
    reactor->terminate();
  }
  if (thread) {
    if (thread->is_current()) {
      // Called from inside a callback: the reactor stops when the callback returns; waiting
      // for this very thread would never end.
      usys_log(__FILE__, __LINE__, "kycom::Pimpl::close from its own reactor thread, this = %p",
               this);
    } else {
      thread->join();
    }
  }
  // The reactor thread has ended (or is unwinding this very call): no callback may follow.
  on_message_ = nullptr;
  on_event_ = nullptr;
  if (t) {
    // The callbacks are already null, so a `handle_close` caused by this reports nothing. The
    // owner is cleared afterwards because the transceiver reaches its session through it.
    t->close();
    t->set_owner(nullptr);
  }
  // Requests still waiting are dropped without a callback, not even a time-out.
  clear_pending();
  return 0;
}

int kycom::Pimpl::handle_connect(gep_transceiver_tcp* t) {
  usys_log(__FILE__, __LINE__, "kycom::Pimpl::handle_connect, this = %p", this);
  if (on_event_ != nullptr) {
    sockaddr_in local{};
    uint32_t address = 0;
    uint16_t port = 0;
    if (t->getsockname(&local) == 0) {
      address = ntohl(local.sin_addr.s_addr);
      port = ntohs(local.sin_port);
    }
    on_event_(owner_, user_, KYCOM_EVENT_CONNECTED, address, port);
  }
  return 0;
}

void kycom::Pimpl::handle_close(gep_transceiver_tcp*) {
  usys_log(__FILE__, __LINE__, "kycom::Pimpl::handle_close, this = %p", this);
  cancel_keepalive();
  if (on_event_ != nullptr) on_event_(owner_, user_, KYCOM_EVENT_CLOSED, 0, 0);
}

// Moves the handle out under the lock and cancels after releasing it. When two threads come here,
// or one is in `close`, only one of them gets the handle. The reactor is copied, not moved,
// because it goes on running.
void kycom::Pimpl::cancel_keepalive() {
  usys_reactor::timer_handle keepalive;
  usys_smartptr<usys_reactor> reactor;
  {
    std::lock_guard<std::mutex> lock(lock_);
    keepalive = std::move(keepalive_);
    reactor = reactor_;
  }
  if (keepalive && reactor) reactor->cancel_timer(keepalive);
}

// Calling this again restarts the interval: the new timer takes the old one's place under the
// lock, and the old one is cancelled outside it.
void kycom::Pimpl::start_keepalive() {
  usys_smartptr<usys_reactor> reactor = this->reactor();
  if (!reactor) return;
  usys_reactor::timer_handle fresh;
  reactor->schedule_timer(fresh, kKeepAliveMs, true, this, 0, false);
  usys_reactor::timer_handle old;
  {
    std::lock_guard<std::mutex> lock(lock_);
    old = std::move(keepalive_);
    keepalive_ = std::move(fresh);
  }
  if (old) reactor->cancel_timer(old);
}

bool kycom::Pimpl::keepalive_running() {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<bool>(keepalive_);
}

void kycom::Pimpl::on_timer(uint32_t) {
  static const char kEmptyRecord = 0;  // type 28 carries no body; the record is never read
  // The null header makes `send` use the default header. A gep code such as 0x8102xxxx is negative
  // as an int, so this test catches it as well as -1, and a failed keep-alive ends the timer.
  if (send(nullptr, GEP_MSG_KEEPALIVE, &kEmptyRecord, nullptr) < 0) cancel_keepalive();
}

// An even type builds a request context that awaits an answer; an odd type builds the context of
// the peer's request from `header` and answers it.
int kycom::Pimpl::send(const kycom_context_header* header, uint32_t type, const void* record,
                       void* context) {
  if (record == nullptr) return -1;
  usys_smartptr<gep_transceiver_tcp> conn = transceiver();
  // After the peer closed, a request finds no connection instead of a dead queue.
  if (conn && conn->state() == usys_transceiver::CLOSED) conn.reset();
  usys_smartptr<gep_packet_context> packet;
  if ((type & 1) == 0) {
    kycom_context_header h;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The first header given with a request becomes the default for requests without one. After
      // a first request to peer 7, a null header means 7; a later header for peer 9 applies to its
      // own request only.
      if (header != nullptr && !default_set_) {
        default_header_ = *header;
        default_set_ = true;
      }
      h = header != nullptr ? *header : default_header_;
    }
    usys_smartptr<kycom_response_context> request(new kycom_response_context);
    request->address.src_id = static_cast<uint64_t>(h.self_id);
    std::memcpy(request->address.src_sid, h.self_sid, 16);
    request->address.dst_id = static_cast<uint64_t>(h.peer_id);
    std::memcpy(request->address.dst_sid, h.peer_sid, 16);
    request->address.version = GEP_VERSION;
    request->address.session = 0;
    request->connection = conn;
    // The answer's type is the request's plus one: request 28 expects 29.
    request->msg_type = static_cast<uint16_t>(type + 1);
    request->context_value = context;
    packet = request.get();
  } else {
    // An answer cannot do without the header, which carries the serial the peer matches it by and
    // both addresses.
    if (header == nullptr) return -1;
    gep_header h;
    h.msg_type = static_cast<uint16_t>(type);
    h.serial = static_cast<uint32_t>(header->request_id);
    h.session = session_id();
    // The addresses go in as the request carried them, with the peer as destination; `post_raw`
    // turns them round when it answers.
    h.dst_id = static_cast<uint64_t>(header->peer_id);
    std::memcpy(h.dst_sid, header->peer_sid, 16);
    h.src_id = static_cast<uint64_t>(header->self_id);
    std::memcpy(h.src_sid, header->self_sid, 16);
    usys_smartptr<gep_request_context> request(new gep_request_context);
    request->session = h.session;
    request->serial = h.serial;
    request->msg_type = h.msg_type;
    request->address = gep_address_from_header(h);
    request->connection = conn;
    packet = request.get();
  }
  return dispatch_send(this, record, packet, type);
}

void kycom::Pimpl::deliver(int result, unsigned int type, const void* record, void* context,
                           const kycom_context_header& header) {
  if (on_message_ != nullptr) on_message_(owner_, user_, result, type, record, context, header);
}

namespace {

// Both contexts keep the request's address as (source, destination): self is the source.
void header_from_packet(const gep_packet_context& p, kycom_context_header* out) {
  // A serial from 0x80000000 up shows as a negative id, and the cast back in `send` restores it:
  // 0xFFFFFFFF becomes -1 and then 0xFFFFFFFF again.
  out->request_id = static_cast<int32_t>(p.serial);
  out->peer_id = static_cast<int64_t>(p.address.dst_id);
  out->self_id = static_cast<int64_t>(p.address.src_id);
  std::memcpy(out->peer_sid, p.address.dst_sid, 16);
  std::memcpy(out->self_sid, p.address.src_sid, 16);
}

}  // namespace

void kycom::Pimpl::header_from_request(const gep_request_context& r, kycom_context_header* out) {
  header_from_packet(r, out);
}

void kycom::Pimpl::header_from_response(const gep_response_context& r,
                                        kycom_context_header* out) {
  header_from_packet(r, out);
}

int kycom::Pimpl::post_raw(usys_smartptr<gep_packet_context>& context, uint16_t type,
                           const uint8_t* body, int32_t length, uint16_t ie_count,
                           uint16_t compress_request) {
  if (length < 0) return GEP_E_ENCODE;
  // Reserves the header room in front of the body, so the header can be written later without
  // moving the body. The 64-bit sum cannot overflow for the largest `length`.
  usys_data_block_ptr block = usys_data_block::create(int64_t{GEP_HEADER_SIZE} + length);
  if (!block) return GEP_E_NO_MEMORY;
  if (length > 0) std::memcpy(block->base() + GEP_HEADER_SIZE, body, static_cast<size_t>(length));
  // The kind of context picks the road, not the parity of `type`: a response context means a
  // request is being sent.
  if (auto response = usys_smartptr_cast<gep_response_context>(context))
    return post_request_block(block, length, type, ie_count, compress_request, response.get());
  auto request = usys_smartptr_cast<gep_request_context>(context);
  if (!request || !request->connection) return -1;
  // Only the copy is swapped; `address` keeps the request's own direction, which
  // `header_from_request` relies on.
  request->answer_address = request->address;
  gep_header::swap_ends(request->answer_address);
  return post_answer_block(block, length, type, ie_count, request.get());
}
