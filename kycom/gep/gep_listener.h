// A small gep peer that listens on 127.0.0.1: accepts connections, frames what they send with the
// same header code and lets its user send raw gep messages (type, serial, address, body,
// compress flag) or raw bytes back. Tests and the test site use it in place of a server.
//
// Threads: its own reactor thread accepts, reads and sends; every public member may be called
// from any thread. Received messages are queued for `wait_message` and, when a handler is set,
// also handed to it on the reactor thread (it must not block).
//
// With a receiver set instead, each connection's session takes the common receive road of
// gep_session_context (checks, decompression, answers matched to the listener's own pending
// requests, time-outs) and hands every message to the receiver; nothing is queued then. The
// record layer's server session (kycom/msg/gep_server_session.h) is built on this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/gep/gep_header.h"
#include "kycom/gep/gep_packet_context.h"
#include "kycom/gep/gep_transceiver_tcp.h"

class gep_session_context;

class gep_listener {
 public:
  struct message {
    int connection = -1;
    gep_header header;
    std::vector<uint8_t> body;  // uncompressed
    int decompress_result = 0;
  };
  using handler = std::function<void(gep_listener&, const message&)>;

  gep_listener();
  ~gep_listener();
  gep_listener(const gep_listener&) = delete;
  gep_listener& operator=(const gep_listener&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port). 0 or -1.
  int start(uint16_t port = 0);
  void stop();
  uint16_t port() const { return port_; }
  // Called on the reactor thread for every message; set before start.
  void set_handler(handler h) { handler_ = std::move(h); }
  // The common receive road (see above): called on the reactor thread with the connection, the
  // message's context and a block holding the header and uncompressed body (empty for a
  // time-out). Set before start.
  using receiver = std::function<int(gep_listener&, int connection,
                                     usys_smartptr<gep_packet_context>&, usys_data_block_ptr&)>;
  void set_receiver(receiver r) { receiver_ = std::move(r); }
  // Wakes the reactor (after a virtual clock moved, so that due time-outs fire).
  void wake();
  // Runs `job` on the reactor thread, after what it is doing now. -1 when not started.
  int post(std::function<void()> job);

  // Waits until at least `count` connections were accepted; false on time-out.
  bool wait_connections(int count, int timeout_ms);
  // Waits until connection `connection` was closed by the peer; false on time-out.
  bool wait_closed(int connection, int timeout_ms);
  // Takes the oldest received message; false on time-out.
  bool wait_message(message* out, int timeout_ms);

  // Sends one message: the body is compressed by `compress_flag` (0, 1 bzip2, 2, 3 snappy) the
  // way a sender does it, and the header is written with the given fields; an address with
  // session 0 gets the connection's own session id, as every sender writes it. 0 or -1;
  // GEP_E_TOO_LARGE, with nothing sent, for a body over the protocol's limit.
  int send_message(int connection, uint16_t type, uint32_t serial, const gep_address& address,
                   const std::vector<uint8_t>& body, uint16_t compress_flag = 0,
                   uint16_t ie_count = 0);
  // Sends bytes as they are (broken frames, wrong magic...). 0 or -1.
  int send_raw(int connection, const void* data, size_t length);
  // Closes one accepted connection.
  void close_connection(int connection);
  int connections();
  // The transceiver of an accepted connection, or empty; its session() holds the connection's
  // serials, pending table and request road.
  usys_smartptr<gep_transceiver_tcp> connection_at(int connection);

 private:
  class session;
  class acceptor;
  friend class session;
  friend class acceptor;
  void on_accepted(int fd);
  void on_message(const message& m);
  void on_closed(int connection);

  usys_smartptr<usys_reactor_select> reactor_;
  usys_smartptr<usys_reactor_thread> thread_;
  usys_smartptr<acceptor> acceptor_;
  uint16_t port_ = 0;
  handler handler_;
  receiver receiver_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<usys_smartptr<gep_transceiver_tcp>> connections_;
  std::vector<bool> closed_;
  std::deque<message> messages_;
};

// Builds the bytes of one gep message (header + body compressed by `compress_flag`), as
// gep_listener::send_message sends them; empty for a body over the protocol's limit.
std::vector<uint8_t> gep_build_message(uint16_t type, uint32_t serial, const gep_address& address,
                                       const std::vector<uint8_t>& body, uint16_t compress_flag,
                                       uint16_t ie_count = 0, uint32_t session = 0);
