/*
 * Answers site queries on a loopback UDP socket, with the content of each answer chosen by the
 * caller's handler. The reactor thread reads a datagram, kyudp_parse_query opens it, the handler
 * fills the answer, and kyudp_build_answer frames it for the way back to the sender. start creates
 * reactor, endpoint and thread in that order, and stop takes them down once the thread has ended;
 * a set reactor_ marks the responder as started.
 */
#include "kycom/kyudp_responder.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "kycom/core/usys_log.h"
#include "kycom/kyudp_frame.h"

// Returns 0, the frame's own error code, or a code for a wrong type or an undecodable record.
int kyudp_parse_query(const uint8_t* data, size_t length, gep_msg_128* query) {
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  const int r = kyudp_frame_parse(data, length, &type, &payload);
  if (r != 0) return r;
  if (type != 128) return KYUDP_E_TYPE;
  if (gep_body_decode(static_cast<int32_t>(payload.size()), payload.data(), *query) < 0)
    return KYUDP_E_DECODE;
  return 0;
}

std::vector<uint8_t> kyudp_build_answer(const gep_msg_129& answer) {
  const int32_t size = gep_body_size(answer);
  // Only a first limit; the frame's bound is tighter. A payload of 1237 bytes passes (32 + 1253 +
  // 208 = 1493, under 1494), one of 1238 gives an empty vector.
  if (size < 0 || size > KYUDP_ANSWER_MAX) return {};
  std::vector<uint8_t> payload(static_cast<size_t>(size));
  if (size > 0 && gep_body_encode(size, payload.data(), answer) != size) return {};
  return kyudp_frame_build(129, payload, kyudp_random_filler(), KYUDP_ANSWER_MAX);
}

// The responder's socket, watched by its reactor.
class kyudp_responder::endpoint : public usys_socket_handler {
 public:
  explicit endpoint(handler h) : usys_socket_handler("kyudp_responder"), handler_(std::move(h)) {}
  ~endpoint() override { shut(); }

  // Port 0 lets the system choose, and getsockname then reports the real port. After a failure the
  // socket stays open until the destructor closes it.
  int bind(uint16_t port, uint16_t* bound) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return -1;
    *bound = ntohs(a.sin_port);
    return 0;
  }
  void shut() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = INVALID_SOCKET;
  }
  // Atomic because the reactor thread counts while other threads may read.
  int answered() const { return answered_.load(); }
  // Sends a ready datagram outside the query path, so it does not count as answered. An empty
  // vector, as a failed build returns, gives -1.
  int send_to(const std::vector<uint8_t>& datagram, const sockaddr_in& to) {
    if (socket_ < 0 || datagram.empty()) return -1;
    return ::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0
               ? 0
               : -1;
  }

  bool want_read() override { return socket_ >= 0; }
  bool want_write() override { return false; }
  bool want_except() override { return false; }
  void handle_output() override {}
  void handle_exception() override {}
  void handle_input() override {
    for (;;) {
      uint8_t buffer[KYUDP_RECEIVE_MAX];
      sockaddr_in from{};
      socklen_t from_length = sizeof from;
      const ssize_t got = ::recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
      // The loop drains the socket until nothing is waiting. An empty datagram gives 0, not an
      // error, so it goes on to the parser and is dropped there.
      if (got < 0) return;
      gep_msg_128 query;
      const int r = kyudp_parse_query(buffer, static_cast<size_t>(got), &query);
      if (r != 0) {
        usys_log(__FILE__, __LINE__, "kyudp_responder: dropped datagram, 0x%x",
                 static_cast<unsigned>(r));
        continue;
      }
      gep_msg_129 answer;
      // A handler that returns false leaves the query without an answer. It runs on the reactor
      // thread.
      if (!handler_ || !handler_(query, from, &answer)) continue;
      const std::vector<uint8_t> datagram = kyudp_build_answer(answer);
      if (datagram.empty()) {
        usys_log(__FILE__, __LINE__, "kyudp_responder: answer does not fit a datagram");
        continue;
      }
      if (::sendto(socket_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from) > 0)
        ++answered_;
    }
  }

 private:
  handler handler_;
  std::atomic<int> answered_{0};
};

kyudp_responder::kyudp_responder() = default;

kyudp_responder::~kyudp_responder() { stop(); }

int kyudp_responder::start(handler h, uint16_t port) {
  // A second start without a stop in between is refused and leaves the running responder
  // untouched.
  if (reactor_) return -1;
  reactor_ = usys_reactor_select::create();
  endpoint_ = new endpoint(std::move(h));
  if (endpoint_->bind(port, &port_) != 0) {
    endpoint_.reset();
    reactor_.reset();
    return -1;
  }
  reactor_->register_handler(endpoint_.get());
  thread_ = new usys_reactor_thread(reactor_.get());
  return thread_->start();
}

// Does nothing when not started, so the destructor can call it at any time. It must not be called
// from the handler, because the join would wait for the thread it runs on.
void kyudp_responder::stop() {
  if (!reactor_) return;
  reactor_->terminate();
  if (thread_) thread_->join();
  // The reactor thread has ended: nothing polls the socket any more.
  reactor_->remove_handler(endpoint_.get());
  endpoint_->shut();
  endpoint_.reset();
  thread_.reset();
  reactor_.reset();
}

// Falls back to 0 after stop, so read the count before stopping.
int kyudp_responder::answered() const { return endpoint_ ? endpoint_->answered() : 0; }

int kyudp_responder::send_to(const std::vector<uint8_t>& datagram, const sockaddr_in& to) {
  return endpoint_ ? endpoint_->send_to(datagram, to) : -1;
}
