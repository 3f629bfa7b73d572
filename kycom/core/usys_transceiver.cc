#include "kycom/core/usys_transceiver.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "kycom/core/usys_log.h"
#include "kycom/gep/gep_header.h"
#include "platform/base/name_lookup.h"

usys_transceiver::usys_transceiver(usys_reactor* reactor, int send_limit, int receive_size)
    : reactor_(reactor),
      send_limit_(send_limit == 0 ? kDefaultSendLimit : send_limit),
      receive_size_(receive_size == 0 ? kDefaultReceiveSize : receive_size) {
  receive_block_ = usys_data_block::create(receive_size_);
}

usys_transceiver::~usys_transceiver() {
  if (socket_ >= 0) ::close(socket_);
}

int usys_transceiver::getpeername(sockaddr_in* address) {
  socklen_t len = sizeof *address;
  return ::getpeername(socket_, reinterpret_cast<sockaddr*>(address), &len);
}

int usys_transceiver::getsockname(sockaddr_in* address) {
  socklen_t len = sizeof *address;
  return ::getsockname(socket_, reinterpret_cast<sockaddr*>(address), &len);
}

int usys_transceiver::send_datablock(const usys_data_block_ptr& block) {
  if (!block) return -1;
  bool first = false;
  size_t queued = 0;
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(send_lock_);
    queued = send_queue_.size();
    if (static_cast<int>(queued) >= send_limit_) {
      refused = true;
    } else {
      send_queue_.push_back(block);
      first = send_queue_.size() == 1;
    }
  }
  if (refused) {
    usys_log(__FILE__, __LINE__, "send_datablock: send retry deque full, size = %u",
             static_cast<unsigned>(queued));
    return -1;
  }
  if (first && reactor_) reactor_->wake();
  return 0;
}

void usys_transceiver::handle_error(int code) {
  usys_log(__FILE__, __LINE__, "handle_error: %d winsock error: %d", code, errno);
}

size_t usys_transceiver::queued_blocks() {
  std::lock_guard<std::mutex> lock(send_lock_);
  return send_queue_.size();
}

usys_transceiver_tcp::usys_transceiver_tcp(usys_reactor* reactor, int send_limit,
                                           int receive_size)
    : usys_transceiver(reactor, send_limit, receive_size) {}

bool usys_transceiver_tcp::open() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ >= 0) set_state(OPEN);
  if (reactor_) reactor_->register_handler(this);
  return socket_ >= 0;
}

void usys_transceiver_tcp::attach_connected(int fd) {
  socket_ = fd;
  set_state(CONNECTED);
  if (reactor_) reactor_->register_handler(this);
}

bool usys_transceiver_tcp::is_name(const char* host) {
  return host != nullptr && std::isalpha(static_cast<unsigned char>(host[0]));
}

int usys_transceiver_tcp::connect(const char* host, uint16_t port, const std::atomic<bool>* stop) {
  if (host == nullptr || host[0] == '\0' || port == 0 || socket_ < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (is_name(host)) {
    if (platform::LookUpIpv4(host, &addr.sin_addr, stop) != platform::LookupResult::kFound)
      return -1;
  } else if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1 ||
             addr.sin_addr.s_addr == INADDR_NONE) {
    return -1;
  }
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    set_state(CONNECTING);
    const int r = on_connected();
    if (r < 0) return r;
    if (state() == CONNECTING) set_state(CONNECTED);
    return 0;
  }
  if (errno == EINPROGRESS || errno == EWOULDBLOCK) {
    set_state(CONNECTING);
    return 0;
  }
  return -1;
}

void usys_transceiver_tcp::close() {
  const state_t s = state();
  if (s == CLOSED) return;
  if (s == NEW) {
    // open may have registered it without a socket; the reactor must let it go all the same.
    usys_smartptr<usys_transceiver_tcp> hold(this);
    if (reactor_) reactor_->remove_handler(this);
    return;
  }
  std::deque<usys_data_block_ptr> dropped;
  int fd;
  {
    // Under the send lock: a direct write in another thread either finished before this or sees
    // the closed state and queues nothing onto the socket.
    std::lock_guard<std::mutex> lock(send_lock_);
    dropped.swap(send_queue_);
    set_state(CLOSED);
    fd = socket_;
    socket_ = INVALID_SOCKET;
  }
  const int saved = errno;
  // Leave the reactor before the descriptor goes, so it is never polled after its number
  // could be reused.
  usys_smartptr<usys_transceiver_tcp> hold(this);
  if (reactor_) reactor_->remove_handler(this);
  if (fd >= 0) ::close(fd);
  errno = saved;
}

int usys_transceiver_tcp::send_datablock(const usys_data_block_ptr& block) {
  if (!block) return -1;
  bool refused = false;
  bool wake = false;
  bool written = false;
  size_t queued = 0;
  {
    std::lock_guard<std::mutex> lock(send_lock_);
    queued = send_queue_.size();
    const state_t s = state();
    if (s == CLOSED) {
      // Nothing will ever send it: closed by the owner, or after the peer went away.
      return -1;
    } else if (static_cast<int>(queued) >= send_limit_) {
      refused = true;
    } else if (queued == 0 && s == CONNECTED && socket_ >= 0) {
      // Nothing waits before this block, so it may go out now, on this thread: the reactor is
      // woken only for a remainder.
      const int32_t want = block->length();
      ssize_t sent = want > 0 ? ::send(socket_, block->rd_ptr(), static_cast<size_t>(want),
                                       MSG_NOSIGNAL | MSG_DONTWAIT)
                              : 0;
      if (sent == want) {
        written = true;
      } else {
        if (sent > 0) block->rd_advance(static_cast<int32_t>(sent));
        send_queue_.push_back(block);
        wake = true;
      }
    } else {
      send_queue_.push_back(block);
      wake = send_queue_.size() == 1;
    }
  }
  if (refused) {
    usys_log(__FILE__, __LINE__, "send_datablock: send retry deque full, size = %u",
             static_cast<unsigned>(queued));
    return -1;
  }
  if (written) on_sent(block.get());
  if (wake && reactor_) reactor_->wake();
  return 0;
}

void usys_transceiver_tcp::close_and_notify() {
  usys_smartptr<usys_transceiver_tcp> hold(this);
  close();
  on_closed();
}

bool usys_transceiver_tcp::want_read() {
  const state_t s = state();
  return s == CONNECTED || s == LISTENING;
}

bool usys_transceiver_tcp::want_write() {
  const state_t s = state();
  if (s == CONNECTING) return true;
  if (s != CONNECTED) return false;
  std::lock_guard<std::mutex> lock(send_lock_);
  return !send_queue_.empty();
}

bool usys_transceiver_tcp::want_except() { return state() == CONNECTING; }

void usys_transceiver_tcp::handle_input() {
  const state_t s = state();
  int r = 0;
  if (s == LISTENING)
    r = accept();
  else if (s == CONNECTED)
    r = read();
  else
    return;
  if (r < 0) close_and_notify();
}

void usys_transceiver_tcp::handle_exception() { close_and_notify(); }

void usys_transceiver_tcp::handle_output() {
  const state_t s = state();
  if (s == CONNECTING) {
    int err = 0;
    socklen_t len = sizeof err;
    // A failed non-blocking connect shows as writability with SO_ERROR set.
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close_and_notify();
      return;
    }
    if (on_connected() < 0) {
      close_and_notify();
      return;
    }
    if (state() != CONNECTING) return;  // the owner closed it from inside the event
    set_state(CONNECTED);
    // Bytes may already be waiting; a bad first frame or a peer that closed at once must end
    // the connection here too, or the bytes are taken and nothing ever reports them.
    if (read() < 0) close_and_notify();
    return;
  }
  if (s == CONNECTED) {
    on_writable();
    send_queued();
  }
}

void usys_transceiver_tcp::send_queued() {
  for (;;) {
    usys_data_block_ptr block;
    ssize_t sent = 0;
    int32_t want = 0;
    {
      // The lock is held over the write: direct writes of other threads wait for the queue's
      // turn, and no block is ever written in two places at once.
      std::lock_guard<std::mutex> lock(send_lock_);
      if (send_queue_.empty()) return;
      block = send_queue_.front();
      if (block) {
        want = block->length();
        sent = want > 0 ? ::send(socket_, block->rd_ptr(), static_cast<size_t>(want),
                                 MSG_NOSIGNAL | MSG_DONTWAIT)
                        : 0;
        if (sent < 0) {
          const int err = errno;
          if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) sent = 0;
        }
        if (sent == want) {
          send_queue_.pop_front();
        } else if (sent > 0) {
          block->rd_advance(static_cast<int32_t>(sent));
        }
      }
    }
    if (!block) {
      close_and_notify();
      return;
    }
    if (sent == want) {
      on_sent(block.get());
      continue;
    }
    if (sent < 0) {
      handle_error(static_cast<int>(sent));
      close_and_notify();
    }
    return;  // the rest goes at the next writable event
  }
}

int usys_transceiver_tcp::read() {
  usys_data_block* rb = receive_block_.get();
  if (rb == nullptr) return -1;
  const int32_t room = rb->space();
  if (room > 0) {
    const ssize_t got = ::recv(socket_, rb->wr_ptr(), static_cast<size_t>(room), MSG_DONTWAIT);
    if (got == 0) return -1;
    if (got < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    } else {
      rb->wr_advance(static_cast<int32_t>(got));
    }
  }
  for (;;) {
    rb = receive_block_.get();
    const int n = message_length(rb);
    if (n < 0 || n > GEP_MAX_MESSAGE) return -1;
    if (n == 0) return 0;
    if (rb->length() < n) {
      if (n > rb->capacity() && !rb->grow(n)) return -1;
      return 0;
    }
    // The consumer sees exactly this message: the write position stops at its end while it
    // runs, so the next message's bytes are never taken for part of this one.
    usys_data_block_ptr message = receive_block_;
    const int32_t end = message->wr_pos();
    const int32_t message_end = message->rd_pos() + n;
    message->set_wr_pos(message_end);
    const int r = on_message(message);
    if (r < 0) return r;
    if (state() == CLOSED) return 0;
    if (message->ref_count() < 3) {  // the receive block and `message`: nobody kept it
      message->set_wr_pos(end);
      message->set_rd_pos(message_end);
      if (message->rd_pos() == message->wr_pos()) {
        message->set_rd_pos(0);
        message->set_wr_pos(0);
      } else {
        message->compact();
      }
    } else {
      usys_data_block_ptr fresh = usys_data_block::create(message->capacity());
      if (!fresh) return -1;
      fresh->append(message->base() + message_end, end - message_end);
      receive_block_ = fresh;
    }
    if (receive_block_->length() == 0) return r;
  }
}
