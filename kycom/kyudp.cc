/*
 * Asks up to three numbered hosts over UDP for a site and hands valid answers to the caller's
 * callback. A query goes from query_bysite through post_query to the reactor thread as a task;
 * there send_query encodes and frames it, looks up each host and remembers the addresses it was
 * sent to. Answers arrive on the same thread in handle_input, which checks sender, frame, type and
 * record before it calls back. The host pattern and port are shared by the whole process under one
 * lock; socket, thread and the list of queried addresses belong to one endpoint.
 */
#include "kycom/kyudp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "kycom/core/usys_log.h"
#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/gep/gep_result.h"
#include "kycom/kyudp_frame.h"
#include "kycom/msg/gep_body_codec.h"
#include "platform/base/name_lookup.h"

namespace {

// Guards the two settings below. An empty pattern or a zero port means "not set yet", and
// query_hosts then fills it in.
std::mutex g_hosts_lock;
std::string g_pattern;
uint16_t g_port = 0;

// Copies the settings out, so that the slow name look-ups run without the lock. A default read
// from the environment is stored, so later changes to the variables have no effect.
void query_hosts(std::string* pattern, uint16_t* port) {
  std::lock_guard<std::mutex> lock(g_hosts_lock);
  if (g_pattern.empty()) {
    const char* env = std::getenv("PLINOVO_SITE_QUERY_HOSTS");
    // Without a configured site the query goes to the local test site.
    g_pattern = env != nullptr && env[0] != '\0' ? env : "127.0.0.1";
  }
  if (g_port == 0) {
    const char* env = std::getenv("PLINOVO_SITE_QUERY_PORT");
    // Text that is not a number gives 0 and, like 70000, falls back to KYUDP_QUERY_PORT; 4000 is
    // taken as it is.
    const long value = env != nullptr ? std::strtol(env, nullptr, 10) : 0;
    g_port = value > 0 && value < 65536 ? static_cast<uint16_t>(value) : KYUDP_QUERY_PORT;
  }
  *pattern = g_pattern;
  *port = g_port;
}

// The host name of query host `index`: the pattern's only conversion must be one %d.
std::string host_name(const std::string& pattern, int index) {
  // With index 1, q%d.test becomes q1.test, and %% becomes a single percent sign. A second %d or a
  // lone % is copied unchanged.
  std::string out;
  bool used = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd' && !used) {
        out += std::to_string(index);
        used = true;
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  // The empty string makes send_query skip this host.
  return out.size() < 256 ? out : std::string();
}

}  // namespace

// Applies to queries that reach send_query afterwards. An empty pattern, unlike null, clears the
// setting, so the next query reads the environment again.
void kyudp_set_query_hosts(const char* pattern, uint16_t port) {
  std::lock_guard<std::mutex> lock(g_hosts_lock);
  if (pattern != nullptr) g_pattern = pattern;
  if (port != 0) g_port = port;
}

// The UDP endpoint of one kyudp: its socket is watched for answers on the reactor thread.
class kyudp::Pimpl : public usys_handler {
 public:
  class kyudpthread : public usys_reactor_thread {
   public:
    using usys_reactor_thread::usys_reactor_thread;
  };

  Pimpl(kyudp* owner, kyudp_callback callback, void* user)
      : owner_(owner), callback_(callback), user_(user) {}
  ~Pimpl() override {
    usys_log(__FILE__, __LINE__, "kyudp::Pimpl::~Pimpl, this = %p", static_cast<void*>(this));
    if (socket_ >= 0) ::close(socket_);
  }

  // The socket is created and registered before the thread starts. opened_ is never cleared, so an
  // endpoint cannot be opened again after close.
  void open() {
    if (opened_) return;
    opened_ = true;
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    reactor_ = usys_reactor_select::create();
    reactor_->register_handler(this);
    thread_ = new kyudpthread(reactor_.get());
    thread_->start();
  }

  int close() {
    usys_log(__FILE__, __LINE__, "kyudp::Pimpl::close, this = %p", static_cast<void*>(this));
    closing_.store(true);
    // Moving the members out makes post_query refuse new queries and leaves a second close nothing
    // to stop. The locals keep both objects alive until this method ends.
    usys_smartptr<usys_reactor> reactor = std::move(reactor_);
    usys_smartptr<kyudpthread> thread = std::move(thread_);
    if (reactor) {
      reactor->remove_handler(this);
      reactor->terminate();
    }
    if (thread) {
      // A thread that joined itself would wait forever, so a close made inside the callback skips
      // the join.
      if (thread->is_current())
        usys_log(__FILE__, __LINE__, "kyudp::Pimpl::close from its own thread, this = %p",
                 static_cast<void*>(this));
      else
        thread->join();
    }
    // The reactor no longer watches the socket (its thread ended, or this is that thread).
    callback_ = nullptr;
    if (socket_ >= 0) ::close(socket_);
    // Keeps the destructor from closing the same descriptor number again, when it may already
    // belong to another open file.
    socket_ = INVALID_SOCKET;
    return 0;
  }

  int post_query(const char16_t* series, const char16_t* site);
  void send_query(const std::u16string& series, const std::u16string& site);
  // Returns the byte count, or -1. Addresses reached through kyudp::send are not remembered, so
  // their replies are dropped unless a query went there too.
  int sendto(const void* data, int length, const sockaddr_in* to) {
    if (data == nullptr || length < 0 || to == nullptr) return -1;
    return static_cast<int>(::sendto(socket_, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(to), sizeof *to));
  }
  // The local port, for tests.
  uint16_t local_port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port)
                                                                             : 0;
  }

  // Answers are taken only from an address and port a query went to, so a datagram from anyone
  // else cannot choose the lobby servers. Reactor thread only.
  void remember_queried(const sockaddr_in& to) {
    // The list only grows, so late answers to an earlier query still pass. The test keeps repeated
    // queries from adding duplicates.
    if (!was_queried(to)) queried_.push_back(to);
  }
  bool was_queried(const sockaddr_in& from) const {
    for (const sockaddr_in& q : queried_)
      if (q.sin_addr.s_addr == from.sin_addr.s_addr && q.sin_port == from.sin_port) return true;
    return false;
  }

  int socket_fd() const override { return socket_; }
  bool want_read() override { return true; }
  bool want_write() override { return false; }
  bool want_except() override { return false; }
  void handle_input() override;
  void handle_output() override {}
  void handle_exception() override {}

 private:
  kyudp* owner_;
  kyudp_callback callback_;
  void* user_;
  int socket_ = INVALID_SOCKET;
  bool opened_ = false;
  std::atomic<bool> closing_{false};  // a query's name look-up gives up
  usys_smartptr<usys_reactor> reactor_;
  usys_smartptr<kyudpthread> thread_;
  std::vector<sockaddr_in> queried_;
};

namespace {

class kyudp_task_query : public usys_task {
 public:
  kyudp_task_query(kyudp::Pimpl* udp, std::u16string series, std::u16string site)
      : udp_(udp), series_(std::move(series)), site_(std::move(site)) {}
  void execute() override;

 private:
  // The counted reference keeps the endpoint alive while the task waits in the queue.
  usys_smartptr<kyudp::Pimpl> udp_;
  std::u16string series_;
  std::u16string site_;
};

}  // namespace

int kyudp::Pimpl::post_query(const char16_t* series, const char16_t* site) {
  if (!reactor_) return -1;
  // The task owns copies of the strings, because it runs after the caller has gone on. Null is
  // queried as an empty string.
  usys_smartptr<usys_task> task(
      new kyudp_task_query(this, series ? series : u"", site ? site : u""));
  return reactor_->post_task(task.get(), false);
}

void kyudp::Pimpl::send_query(const std::u16string& series, const std::u16string& site) {
  gep_msg_128 query;
  query.value1 = 0;
  query.series = series;
  query.site = site;
  // The payload room of one datagram: strings over their limit or too long fail here.
  std::vector<uint8_t> payload(KYUDP_DATAGRAM_MAX);
  // The 16 bytes are what the frame adds to the payload, so the encoder gets 1024 - 16 = 1008.
  // kyudp_frame_build applies a tighter bound later and returns an empty vector beyond it.
  const int32_t n = gep_body_encode(static_cast<int32_t>(payload.size()) - 16, payload.data(),
                                    query);
  if (n < 0) return;
  payload.resize(static_cast<size_t>(n));
  const std::vector<uint8_t> datagram = kyudp_frame_build(128, payload, kyudp_random_filler());
  if (datagram.empty()) return;
  std::string pattern;
  uint16_t port = 0;
  query_hosts(&pattern, &port);
  for (int i = 0; i < 3; ++i) {
    const std::string host = host_name(pattern, i);
    if (host.empty()) continue;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Walked away from when the kyudp closes: its close joins this thread.
    const platform::LookupResult found = platform::LookUpIpv4(host, &to.sin_addr, &closing_);
    if (found == platform::LookupResult::kStopped) return;
    if (found != platform::LookupResult::kFound) continue;
    to.sin_port = htons(port);
    // Remembering after the send loses no answer: handle_input runs on this same thread and cannot
    // look at the list in between.
    if (sendto(datagram.data(), static_cast<int>(datagram.size()), &to) > 0) remember_queried(to);
  }
}

void kyudp_task_query::execute() { udp_->send_query(series_, site_); }

void kyudp::Pimpl::handle_input() {
  uint8_t buffer[KYUDP_RECEIVE_MAX];
  sockaddr_in from{};
  socklen_t from_length = sizeof from;
  // A datagram longer than the buffer is cut here, so its stated length no longer matches and
  // kyudp_frame_parse refuses it.
  const ssize_t got = ::recvfrom(socket_, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
  if (got <= 0 || callback_ == nullptr) return;
  if (from_length < sizeof from || from.sin_family != AF_INET || !was_queried(from)) {
    usys_log(__FILE__, __LINE__, "kyudp: datagram from an address that was not queried dropped");
    return;
  }
  uint16_t type = 0;
  std::vector<uint8_t> payload;
  if (kyudp_frame_parse(buffer, static_cast<size_t>(got), &type, &payload) != 0) return;
  if (type != 129) return;  // KYUDP_E_TYPE
  gep_msg_129 answer;
  if (gep_body_decode(static_cast<int32_t>(payload.size()), payload.data(), answer) < 0)
    return;  // KYUDP_E_DECODE
  usys_smartptr<Pimpl> hold(this);  // the callback may delete the kyudp
  callback_(owner_, user_, 129, &answer, &from);
}

kyudp::kyudp(kyudp_callback on_answer, void* user) : pimpl_(new Pimpl(this, on_answer, user)) {
  // Taken before open, so that a counted pointer made and dropped meanwhile cannot bring the count
  // to zero.
  pimpl_->add_ref();
  pimpl_->open();
}

kyudp::~kyudp() {
  if (pimpl_ == nullptr) return;
  // Must precede the release, since it ends the reactor's use of the endpoint. After a delete
  // inside the callback, the reference held by handle_input keeps the Pimpl until that method
  // returns.
  pimpl_->close();
  pimpl_->release();
  pimpl_ = nullptr;
}

int kyudp::query_bysite(const char16_t* series, const char16_t* site) {
  return pimpl_->post_query(series, site);
}

int kyudp::send(const void* data, int length, const sockaddr_in* to) {
  return pimpl_->sendto(data, length, to);
}
