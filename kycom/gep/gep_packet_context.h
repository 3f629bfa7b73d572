// The contexts of one message on a gep connection.
//
// `gep_request_context`: a request or notification received from the peer (made on the reactor
// thread; the answer path fills its answer address). `gep_response_context`: one request this
// side sent, kept in the session's pending table until its answer or its time-out; its time-out
// timer fires on the connection's reactor thread. Contexts hold their connection; the pending
// table and an armed timer hold the response context, and both let go when the request ends.
#pragma once

#include <cstdint>
#include <mutex>

#include "kycom/core/usys_reactor.h"
#include "kycom/gep/gep_header.h"

class gep_transceiver_tcp;

class gep_packet_context : public virtual usys_smartptr_mtbase {
 public:
  ~gep_packet_context() override;

  uint32_t session = 0;
  uint32_t serial = 0;
  uint16_t msg_type = 0;  // a response context's expected answer type
  uint16_t compress_flag = 0;
  uint8_t request_flag = 0;
  gep_address address;  // (source, destination) of the request the context is about
  usys_smartptr<gep_transceiver_tcp> connection;
};

class gep_request_context : public gep_packet_context {
 public:
  gep_request_context() { request_flag = 1; }
  gep_address answer_address;
};

class gep_response_context : public usys_timer_doozer, public gep_packet_context {
 public:
  enum status_t : int32_t { PENDING = 0, TIMED_OUT = 1, UNDECODABLE = 2 };

  int32_t status = PENDING;

  // The answer time-out: removes the pending entry and reports the time-out through the
  // session's dispatch (no block); nothing when the answer came first.
  void on_timer(uint32_t arg) override;
  // Arms a one-shot time-out on the connection's reactor (replacing an earlier one); nothing
  // without a connection.
  void arm_timeout(int seconds);
  // Cancels an armed time-out.
  void cancel_timeout();
  bool timeout_armed();

 private:
  // The sender arms the time-out while the reactor thread may already be taking the answer.
  std::mutex timer_lock_;
  usys_reactor::timer_handle timer_;
};
