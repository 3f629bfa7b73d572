// The record-level server side for the test site and the tests (kycom_core, never exported).
//
// A gep_server_session listens on 127.0.0.1 through a gep_listener in its receiver mode: every
// message of a client goes through the same receive road as on the client (gep_session_context:
// checks, decompression, matching answers to pending requests, 30-second time-outs) and the
// same per-type receive procedures (gep_prot_servant::proc_request_tpl<N>), so the handler gets
// the decoded record of the type. The server sends
//   answer   the answer to a received request: its serial, its address swapped;
//   notify   a request or notification that expects nothing back: serial 0 takes the next
//            serial of the connection's session, as the server's own messages are numbered;
//   request  a server request that expects an answer (270 -> 271): a fresh serial of the
//            connection's session, a pending entry and a time-out; the answer (result 0), an
//            undecodable answer (-1) or the time-out (-2) reaches the handler like a client's.
// Raw bodies and broken frames go through listener().
//
// An answer's address is the request's the other way round with session 0; every answer,
// notification and server request then carries the session id of the server's own session of
// that connection in its header, unless the address names another.
//
// Threads: the handler runs on the listener's reactor thread and must not block; the record it
// gets is valid only during the call. Sends may come from any thread. Every type of the table is
// received (the server side is role-neutral); a type outside the table is refused and logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "kycom/gep/gep_listener.h"
#include "kycom/gep/gep_result.h"
#include "kycom/msg/gep_body_codec.h"

class gep_server_session {
 public:
  // A server request sent through `request`, with the caller's value.
  class response_context : public gep_response_context {
   public:
    void* value = nullptr;
  };

  struct received {
    int connection = -1;
    int result = 0;                // 0; for answers also -1 (undecodable) and -2 (timed out)
    uint16_t type = 0;             // the message type (for a time-out: the expected answer type)
    const void* record = nullptr;  // gep_msg_<R> of the type; valid during the handler call
    gep_address address;           // request: as received; answer: the server's request as sent
    uint32_t serial = 0;
    void* value = nullptr;                      // answers: the value given to request
    usys_smartptr<gep_packet_context> context;  // a request's context answers it
  };
  using handler = std::function<void(gep_server_session&, const received&)>;

  gep_server_session() = default;
  gep_server_session(const gep_server_session&) = delete;
  gep_server_session& operator=(const gep_server_session&) = delete;

  // Set before start.
  void set_handler(handler h) { handler_ = std::move(h); }
  // Listens on 127.0.0.1:`port` (0: any free port). 0 or -1.
  int start(uint16_t port = 0);
  void stop() { listener_.stop(); }
  uint16_t port() const { return listener_.port(); }
  gep_listener& listener() { return listener_; }
  // The session id the client last wrote on `connection`; 0 before its first message.
  uint32_t session_of(int connection);
  // A server that is stopped for a while (a stopped process, a route held): while held,
  // connections are still taken and every message that arrives is kept unhandled; `resume`
  // hands the kept messages to the handler in the order they came, on the reactor thread,
  // before any that arrive later. Any thread.
  void hold();
  void resume();
  // As `resume`, with the kept messages taken connection by connection: `arrange` gets the
  // connections in the order of their first kept message and puts them in the order they are
  // read in. Each connection's own messages keep their order. A stopped server process reads
  // what waits on its connections in whatever order it finds them.
  void resume(const std::function<void(std::vector<int>& connections)>& arrange);
  bool held();
  size_t kept();  // messages kept and not handled yet
  // Waits until at least `count` messages are kept, at most `limit`; true when they are.
  bool wait_kept(size_t count, std::chrono::milliseconds limit);

  template <class R>
  int answer(const received& request, const R& record, int type = -1,
             uint16_t compress_flag = GEP_COMPRESS_AUTO);
  template <class R>
  int notify(int connection, uint16_t type, uint32_t serial, const gep_address& address,
             const R& record, uint16_t compress_flag = GEP_COMPRESS_AUTO);
  template <class R>
  int request(int connection, uint16_t type, const gep_address& address, const R& record,
              void* value = nullptr, uint16_t compress_request = GEP_COMPRESS_AUTO);

  // The body forms of the three sends; `body` holds the encoded elements.
  int answer_body(const received& request, uint16_t type, const std::vector<uint8_t>& body,
                  uint16_t ie_count, uint16_t compress_flag);
  // `*sent_serial` (when given) gets the serial the notification went with.
  int notify_body(int connection, uint16_t type, uint32_t serial, const gep_address& address,
                  const std::vector<uint8_t>& body, uint16_t ie_count, uint16_t compress_flag,
                  uint32_t* sent_serial = nullptr);
  int request_body(int connection, uint16_t type, const gep_address& address,
                   const std::vector<uint8_t>& body, uint16_t ie_count, void* value,
                   uint16_t compress_request);

  // The deliverers of the receive procedures (reactor thread).
  template <uint16_t N, class R>
  void deliver_request(const R& record, usys_smartptr<gep_request_context>& context);
  template <uint16_t N, class R>
  void deliver_response(usys_smartptr<gep_response_context>& context, const R& record);

 private:
  int receive(int connection, usys_smartptr<gep_packet_context>& context,
              usys_data_block_ptr& block);
  template <class R>
  static bool encode(const R& record, std::vector<uint8_t>* body, uint16_t* ie_count) {
    const int32_t size = gep_body_size(record);
    if (size < 0) return false;
    body->assign(static_cast<size_t>(size), 0);
    if (size > 0 && gep_body_encode(size, body->data(), record) != size) return false;
    *ie_count = gep_body_ie_count(record);
    return true;
  }

  void remember_session(int connection, uint32_t session);
  int dispatch(int connection, usys_smartptr<gep_packet_context>& context,
               usys_data_block_ptr& block);
  void handle_kept();

  struct kept_message {
    int connection = -1;
    usys_smartptr<gep_packet_context> context;
    usys_data_block_ptr block;
  };

  gep_listener listener_;
  handler handler_;
  int current_connection_ = -1;  // reactor thread only: the connection being dispatched
  std::mutex sessions_lock_;
  std::vector<uint32_t> sessions_;  // by connection
  std::mutex hold_lock_;
  std::condition_variable kept_grew_;
  bool held_ = false;
  std::deque<kept_message> kept_;  // arrived while held, not yet handled
};

template <class R>
int gep_server_session::answer(const received& request, const R& record, int type,
                               uint16_t compress_flag) {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  if (!encode(record, &body, &ie_count)) return GEP_E_ENCODE;
  const uint16_t t = static_cast<uint16_t>(type < 0 ? request.type + 1 : type);
  return answer_body(request, t, body, ie_count, compress_flag);
}

template <class R>
int gep_server_session::notify(int connection, uint16_t type, uint32_t serial,
                               const gep_address& address, const R& record,
                               uint16_t compress_flag) {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  if (!encode(record, &body, &ie_count)) return GEP_E_ENCODE;
  return notify_body(connection, type, serial, address, body, ie_count, compress_flag);
}

template <class R>
int gep_server_session::request(int connection, uint16_t type, const gep_address& address,
                                const R& record, void* value, uint16_t compress_request) {
  std::vector<uint8_t> body;
  uint16_t ie_count = 0;
  if (!encode(record, &body, &ie_count)) return GEP_E_ENCODE;
  return request_body(connection, type, address, body, ie_count, value, compress_request);
}
