// A buffered non-blocking TCP socket that a reactor drives. It knows no message format: a
// subclass says how long the next message is (`message_length`) and takes whole messages
// (`on_message`); the transceiver hands the receive block itself up, switching to a fresh block
// when the consumer keeps it.
//
// Threads: everything but `send_datablock` runs on the reactor's thread (or, for `close`, after
// that thread has ended). `send_datablock` may be called from any thread. On a connected TCP
// transceiver whose queue is empty it writes the block straight to the socket under the send
// lock (no reactor wake-up, no thread hand-off); whatever does not go out at once is queued and
// the reactor, woken because the queue became non-empty, sends the rest when the socket is
// writable. `close` takes the descriptor away under the same lock, so a direct write never
// meets a closed or reused descriptor. A failed direct write is queued too: the reactor's own
// write meets the error and closes. `on_sent` runs on the thread that wrote a block's last
// byte, with no lock held.
// A peer close or an I/O failure ends in `close` followed by `on_closed`; `close` by the owner
// calls nothing.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>

#include <netinet/in.h>

#include "kycom/core/usys_data_block.h"
#include "kycom/core/usys_reactor.h"

class usys_transceiver : public virtual usys_socket_handler {
 public:
  enum state_t : int32_t { NEW = 0, CLOSED = 1, OPEN = 2, LISTENING = 3, CONNECTING = 4,
                           CONNECTED = 5 };
  static constexpr int kDefaultSendLimit = 256;
  static constexpr int kDefaultReceiveSize = 2048;

  usys_transceiver(usys_reactor* reactor, int send_limit, int receive_size);
  ~usys_transceiver() override;

  virtual int message_length(usys_data_block* block) = 0;
  virtual int on_message(usys_data_block_ptr& block) = 0;
  virtual void on_sent(usys_data_block* block) = 0;
  virtual int getpeername(sockaddr_in* address);
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual int getsockname(sockaddr_in* address);
  // Queues the unread bytes of `block` for sending; -1 for an empty holder or a full queue.
  virtual int send_datablock(const usys_data_block_ptr& block);
  virtual void handle_error(int code);

  usys_reactor* reactor() const { return reactor_.get(); }
  usys_smartptr_mtbase* owner() const { return owner_.get(); }
  void set_owner(usys_smartptr_mtbase* owner) { owner_ = owner; }
  size_t queued_blocks();

 protected:
  usys_smartptr<usys_reactor> reactor_;
  usys_smartptr<usys_smartptr_mtbase> owner_;
  const int send_limit_;
  const int receive_size_;
  usys_data_block_ptr receive_block_;
  std::deque<usys_data_block_ptr> send_queue_;
  std::mutex send_lock_;
};

class usys_transceiver_tcp : public usys_transceiver {
 public:
  usys_transceiver_tcp(usys_reactor* reactor, int send_limit, int receive_size);

  bool open() override;
  void close() override;
  // As usys_transceiver::send_datablock, writing at once when connected and nothing waits;
  // -1 also once closed.
  int send_datablock(const usys_data_block_ptr& block) override;
  // Starts a connect to host:port (a host name or dotted numbers); -1 when refused at once, when
  // the name is not found, or when `stop` (may be null) was set while it was looked up (the
  // look-up is then walked away from: platform/base/name_lookup.h). A name's look-up waits for
  // the resolver: call it with a name only where that wait may be stopped.
  int connect(const char* host, uint16_t port, const std::atomic<bool>* stop = nullptr);
  // Whether connect would look `host` up by name (it does not start with dotted numbers).
  static bool is_name(const char* host);
  // A connect that could not start on the reactor's thread ends as any failed one: closed, and
  // the owner told (on_closed).
  void fail_connect() { close_and_notify(); }
  // Takes over an accepted, connected socket (the listening side of tests and the test site).
  void attach_connected(int fd);
  virtual int accept() { return 0; }
  virtual int on_connected() { return 0; }
  virtual int read();
  virtual int on_writable() = 0;
  virtual void on_closed() = 0;

  state_t state() const { return state_.load(std::memory_order_acquire); }

  bool want_read() override;
  bool want_write() override;
  bool want_except() override;
  void handle_input() override;
  void handle_output() override;
  void handle_exception() override;

 protected:
  void set_state(state_t s) { state_.store(s, std::memory_order_release); }
  void close_and_notify();
  void send_queued();

 private:
  std::atomic<state_t> state_{NEW};
};
