/*
 * Accepts TCP connections on loopback and runs each as a session on one reactor thread. The
 * acceptor hands a new socket to on_accepted, which gives it the next index; its frames then reach
 * session::process_block, which decodes them into the message queue or, with a receiver set,
 * leaves them to the base class. Connections, closed flags and queue are shared with waiting
 * threads under lock_, and changed_ wakes those threads. A closed connection keeps its slot, so an
 * index stays valid until stop.
 */
#include "kycom/gep/gep_listener.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "kycom/gep/gep_session_context.h"

// Holds its listener by plain pointer, so the listener has to outlive it; stop joins the reactor
// thread before it detaches the sessions.
class gep_listener::session : public gep_session_context {
 public:
  session(gep_listener* owner, int id) : owner_(owner), id_(id) {}

  int process_block(usys_data_block_ptr& block, gep_transceiver_tcp* t) override {
    if (owner_->receiver_) return gep_session_context::process_block(block, t);
    message m;
    m.connection = id_;
    if (gep_header_read(block->length(), block->rd_ptr(), &m.header) < 0) return -1;
    if (m.header.magic != GEP_MAGIC && m.header.magic != GEP_MAGIC_YK) return -1;
    usys_data_block_ptr plain;
    // A failed unpack is still delivered, with its code and an empty body, so a waiting caller
    // sees the bad message.
    m.decompress_result = decompress_block(m.header, block, &plain);
    if (m.decompress_result == 0)
      m.body.assign(plain->rd_ptr() + GEP_HEADER_SIZE, plain->wr_ptr());
    owner_->on_message(m);
    return 0;
  }
  void handle_close(gep_transceiver_tcp*) override { owner_->on_closed(id_); }
  int dispatch(usys_smartptr<gep_packet_context>& context, usys_data_block_ptr& block) override {
    return owner_->receiver_ ? owner_->receiver_(*owner_, id_, context, block) : 0;
  }

 private:
  gep_listener* owner_;
  int id_;
};

class gep_listener::acceptor : public usys_socket_handler {
 public:
  explicit acceptor(gep_listener* owner) : usys_socket_handler("gep_listener"), owner_(owner) {}
  ~acceptor() override {
    if (socket_ >= 0) ::close(socket_);
  }
  int listen(uint16_t port, uint16_t* bound) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return -1;
    const int one = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return -1;
    *bound = ntohs(addr.sin_port);
    return 0;
  }
  // Invalidates the descriptor after closing it, so the destructor does not close a number the
  // system may have reused.
  void shut() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = INVALID_SOCKET;
  }
  bool want_read() override { return socket_ >= 0; }
  bool want_write() override { return false; }
  bool want_except() override { return false; }
  void handle_input() override {
    // One readiness event can stand for several waiting peers, so this accepts until accept4
    // fails, normally because the non-blocking socket has none left.
    for (;;) {
      const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      // Without this, Nagle's algorithm could hold back a small frame while earlier data is
      // unacknowledged.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      owner_->on_accepted(fd);
    }
  }
  void handle_output() override {}
  void handle_exception() override {}

 private:
  gep_listener* owner_;
};

gep_listener::gep_listener() = default;

gep_listener::~gep_listener() { stop(); }

int gep_listener::start(uint16_t port) {
  if (reactor_) return -1;
  reactor_ = usys_reactor_select::create();
  acceptor_ = new acceptor(this);
  // Listening comes before the thread starts, so port() is right once start succeeds. After a
  // failure reactor_ stays set, and start returns -1 until stop has run.
  if (acceptor_->listen(port, &port_) != 0) return -1;
  reactor_->register_handler(acceptor_.get());
  thread_ = new usys_reactor_thread(reactor_.get());
  return thread_->start();
}

// Joins the reactor thread before touching the connections, so no callback runs beside the
// teardown. For the same reason it must not be called on that thread, which would join itself.
void gep_listener::stop() {
  if (!reactor_) return;
  reactor_->terminate();
  if (thread_) thread_->join();
  // Swapped out so that closing runs without lock_: on_closed takes it too, and std::mutex is not
  // recursive.
  std::vector<usys_smartptr<gep_transceiver_tcp>> conns;
  {
    std::lock_guard<std::mutex> lock(lock_);
    conns.swap(connections_);
  }
  for (auto& c : conns) {
    if (!c) continue;
    c->close();
    c->set_owner(nullptr);
  }
  if (acceptor_) {
    reactor_->remove_handler(acceptor_.get());
    acceptor_->shut();
  }
  acceptor_.reset();
  // The thread was built on a raw reactor pointer, so it is released before the reactor.
  thread_.reset();
  reactor_.reset();
}

void gep_listener::on_accepted(int fd) {
  int id;
  {
    // Reserves the slot first because the session needs its id: with two slots present, the next
    // id is 2. The slot stays empty until the transceiver is stored below.
    std::lock_guard<std::mutex> lock(lock_);
    id = static_cast<int>(connections_.size());
    connections_.emplace_back();
    closed_.push_back(false);
  }
  usys_smartptr<session> s(new session(this, id));
  usys_smartptr<gep_transceiver_tcp> t = s->make_transceiver(reactor_.get(), fd);
  {
    std::lock_guard<std::mutex> lock(lock_);
    connections_[static_cast<size_t>(id)] = t;
  }
  changed_.notify_all();
}

void gep_listener::on_message(const message& m) {
  // Runs before queueing and without lock_, so the handler can call send_message, which locks
  // through connection_at.
  if (handler_) handler_(*this, m);
  {
    std::lock_guard<std::mutex> lock(lock_);
    messages_.push_back(m);
  }
  changed_.notify_all();
}

void gep_listener::on_closed(int connection) {
  // Copied under the lock and detached after it, so a session destroyed by set_owner does not go
  // while lock_ is held. The slot keeps its transceiver.
  usys_smartptr<gep_transceiver_tcp> t;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (connection >= 0 && static_cast<size_t>(connection) < closed_.size())
      closed_[static_cast<size_t>(connection)] = true;
    if (connection >= 0 && static_cast<size_t>(connection) < connections_.size())
      t = connections_[static_cast<size_t>(connection)];
  }
  if (t) t->set_owner(nullptr);  // the session goes with its connection
  changed_.notify_all();
}

usys_smartptr<gep_transceiver_tcp> gep_listener::connection_at(int connection) {
  std::lock_guard<std::mutex> lock(lock_);
  if (connection < 0 || static_cast<size_t>(connection) >= connections_.size()) return {};
  return connections_[static_cast<size_t>(connection)];
}

void gep_listener::wake() {
  if (reactor_) reactor_->wake();
}

int gep_listener::post(std::function<void()> job) {
  if (!reactor_) return -1;
  struct job_task : usys_task {
    std::function<void()> job;
    void execute() override { job(); }
  };
  usys_smartptr<job_task> task(new job_task);
  task->job = std::move(job);
  return reactor_->post_task(task.get(), false);
}

int gep_listener::connections() {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int>(connections_.size());
}

// A slot counts once its transceiver is stored, and one empty slot delays success even beyond
// `count`: with count 1, slot 0 filled and slot 1 just reserved, the wait goes on until slot 1 is
// filled.
bool gep_listener::wait_connections(int count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    if (static_cast<int>(connections_.size()) < count) return false;
    for (auto& c : connections_)
      if (!c) return false;
    return true;
  });
}

bool gep_listener::wait_closed(int connection, int timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    // An id not accepted yet is simply waited for; a negative one runs into the time-out.
    return connection >= 0 && static_cast<size_t>(connection) < closed_.size() &&
           closed_[static_cast<size_t>(connection)];
  });
}

// On a time-out *out is left untouched.
bool gep_listener::wait_message(message* out, int timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                         [&] { return !messages_.empty(); }))
    return false;
  *out = std::move(messages_.front());
  messages_.pop_front();
  return true;
}

std::vector<uint8_t> gep_build_message(uint16_t type, uint32_t serial, const gep_address& address,
                                       const std::vector<uint8_t>& body, uint16_t compress_flag,
                                       uint16_t ie_count, uint32_t session) {
  // Leaves room for the header in front, since compress_with looks for the body GEP_HEADER_SIZE
  // past the write pointer.
  usys_data_block_ptr block = usys_data_block::create(GEP_HEADER_SIZE + body.size());
  if (!block) return {};
  if (!body.empty()) std::memcpy(block->base() + GEP_HEADER_SIZE, body.data(), body.size());
  int32_t length = static_cast<int32_t>(body.size());
  uint16_t flag = compress_flag;
  usys_data_block_ptr out;
  // Updates length and flag to what is really sent: a body that snappy packs into 12 bytes gets
  // length 16, counting the 4-byte size word in front.
  if (gep_session_context::compress_with(GEP_COMPRESS_AUTO, &length, &flag, &out, block) < 0)
    return {};
  const gep_header h =
      gep_header_from_address(address, session, flag, type, serial, ie_count,
                              static_cast<uint32_t>(length));
  gep_header_write(h, out->base());
  return std::vector<uint8_t>(out->base(), out->base() + GEP_HEADER_SIZE + length);
}

int gep_listener::send_message(int connection, uint16_t type, uint32_t serial,
                               const gep_address& address, const std::vector<uint8_t>& body,
                               uint16_t compress_flag, uint16_t ie_count) {
  // Checked here because gep_build_message reports every failure as an empty result, which would
  // become a plain -1.
  if (!gep_body_fits(static_cast<int64_t>(body.size()))) return GEP_E_TOO_LARGE;
  usys_smartptr<gep_transceiver_tcp> t = connection_at(connection);
  usys_smartptr<gep_session_context> session = t ? t->session() : nullptr;
  const std::vector<uint8_t> bytes = gep_build_message(
      type, serial, address, body, compress_flag, ie_count, session ? session->session_id() : 0);
  if (bytes.empty()) return -1;
  return send_raw(connection, bytes.data(), bytes.size());
}

int gep_listener::send_raw(int connection, const void* data, size_t length) {
  usys_smartptr<gep_transceiver_tcp> t = connection_at(connection);
  if (!t) return -1;
  usys_data_block_ptr block = usys_data_block::create(static_cast<int64_t>(length));
  if (!block || !block->append(data, static_cast<int32_t>(length))) return -1;
  return t->send_datablock(block);
}

void gep_listener::close_connection(int connection) {
  usys_smartptr<gep_transceiver_tcp> t = connection_at(connection);
  if (!t || !reactor_) return;
  // Closed on the reactor thread, which is the one that reads and writes its socket.
  struct close_task : usys_task {
    // Keeps the transceiver alive until the task has run.
    usys_smartptr<gep_transceiver_tcp> t;
    void execute() override {
      t->close();
      t->set_owner(nullptr);
    }
  };
  usys_smartptr<close_task> task(new close_task);
  task->t = t;
  reactor_->post_task(task.get(), true);
}
