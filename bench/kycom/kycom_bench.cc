// kycom figures: request->answer round trip against a raw-socket ping-pong of the same bytes,
// framing throughput, and body compression against the libraries called directly.
// Prints figures only; nothing depends on them.
#include <arpa/inet.h>
#include <bzlib.h>
#include <netinet/tcp.h>
#include <snappy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/gep/gep_listener.h"
#include "kycom/gep/gep_session_context.h"
#include "kycom/kycom_pimpl.h"

namespace {

using clock_type = std::chrono::steady_clock;

double Micros(clock_type::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

constexpr int kRounds = 3000;
constexpr size_t kBody = 200;

// --- round trip through kycom ---------------------------------------------------------------
// A kycom connected to a gep_listener that echoes every request as its answer; the caller waits
// for the answer's callback the way an application thread does.
class KycomPingPong {
 public:
  KycomPingPong() : com_(nullptr, nullptr, nullptr), body_(kBody, 'x') {
    listener_.set_handler([](gep_listener& l, const gep_listener::message& m) {
      gep_address a;
      l.send_message(m.connection, static_cast<uint16_t>(m.header.msg_type + 1),
                     m.header.serial, a, m.body);
    });
    listener_.start();
    com_.pimpl()->set_raw_hooks(
        [this](kycom::Pimpl&, usys_smartptr<gep_packet_context>&, usys_data_block_ptr&) {
          std::lock_guard<std::mutex> lock(m_);
          ++answers_;
          cv_.notify_all();
          return 0;
        },
        [this](kycom::Pimpl& p, const void*, usys_smartptr<gep_packet_context>& ctx,
               uint32_t type) {
          return p.post_raw(ctx, static_cast<uint16_t>(type), body_.data(),
                            static_cast<int32_t>(body_.size()), 1, GEP_COMPRESS_AUTO);
        });
    com_.connect(u"127.0.0.1", listener_.port());
    listener_.wait_connections(1, 3000);
  }
  double Once() {
    const char record = 0;
    const auto start = clock_type::now();
    com_.send(18, &record, nullptr, nullptr);
    std::unique_lock<std::mutex> lock(m_);
    const int want = ++sent_;
    cv_.wait(lock, [&] { return answers_ == want; });
    return Micros(clock_type::now() - start);
  }

 private:
  gep_listener listener_;
  kycom com_;
  std::vector<uint8_t> body_;
  std::mutex m_;
  std::condition_variable cv_;
  int answers_ = 0;
  int sent_ = 0;
};

// --- the same bytes over plain blocking sockets ---------------------------------------------
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

class RawPingPong {
 public:
  RawPingPong() : buf_(kMessage, 'x') {
    lfd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len);
    server_ = std::thread([this] {
      const int fd = ::accept(lfd_, nullptr, nullptr);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::vector<uint8_t> buf(kMessage);
      while (ReadAll(fd, buf.data(), kMessage)) ::send(fd, buf.data(), kMessage, MSG_NOSIGNAL);
      ::close(fd);
    });
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawPingPong() {
    ::close(fd_);
    server_.join();
    ::close(lfd_);
  }
  double Once() {
    const auto start = clock_type::now();
    ::send(fd_, buf_.data(), kMessage, MSG_NOSIGNAL);
    ReadAll(fd_, buf_.data(), kMessage);
    return Micros(clock_type::now() - start);
  }

 private:
  static constexpr size_t kMessage = GEP_HEADER_SIZE + kBody;
  int lfd_ = -1;
  int fd_ = -1;
  std::thread server_;
  std::vector<uint8_t> buf_;
};

// --- framing --------------------------------------------------------------------------------
class CountingSession : public gep_session_context {
 public:
  std::atomic<int64_t> messages{0};
  std::atomic<int64_t> bytes{0};
  int process_block(usys_data_block_ptr& block, gep_transceiver_tcp*) override {
    bytes += block->length();
    ++messages;
    return 0;
  }
  int dispatch(usys_smartptr<gep_packet_context>&, usys_data_block_ptr&) override { return 0; }
};

void Framing(const char* label, size_t body_size, int count) {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  usys_smartptr<usys_reactor_select> reactor = usys_reactor_select::create();
  usys_smartptr<CountingSession> session(new CountingSession);
  usys_smartptr<gep_transceiver_tcp> t(new gep_transceiver_tcp(reactor.get(), 64, 65536));
  t->set_owner(session.get());
  t->attach_connected(fds[0]);
  usys_smartptr<usys_reactor_thread> thread(new usys_reactor_thread(reactor.get()));
  std::vector<uint8_t> one = gep_build_message(32, 1, gep_address(), std::vector<uint8_t>(body_size, 'b'), 0);
  std::vector<uint8_t> stream;
  stream.reserve(one.size() * static_cast<size_t>(std::min(count, 64)));
  const int per_write = body_size < 4096 ? count : 1;
  for (int i = 0; i < per_write; ++i) stream.insert(stream.end(), one.begin(), one.end());
  thread->start();
  const auto start = clock_type::now();
  for (int sent = 0; sent < count; sent += per_write) {
    size_t off = 0;
    while (off < stream.size()) {
      const ssize_t r = ::send(fds[1], stream.data() + off, stream.size() - off, MSG_NOSIGNAL);
      if (r <= 0) break;
      off += static_cast<size_t>(r);
    }
  }
  while (session->messages.load() < count) std::this_thread::yield();
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  reactor->terminate();
  thread->join();
  t->close();
  t->set_owner(nullptr);
  ::close(fds[1]);
  std::printf("framing %-28s %8d messages  %8.2f MB/s  %10.0f messages/s\n", label, count,
              static_cast<double>(session->bytes.load()) / seconds / 1e6,
              count / seconds);
}

// --- compression ----------------------------------------------------------------------------
void Compression(size_t body_size) {
  std::vector<uint8_t> body(body_size);
  for (size_t i = 0; i < body_size; ++i) body[i] = static_cast<uint8_t>("lobby room gift seal "[i % 21]);
  usys_data_block_ptr in = usys_data_block::create(GEP_HEADER_SIZE + body_size);
  std::memcpy(in->base() + GEP_HEADER_SIZE, body.data(), body_size);
  const int rounds = 50;
  for (uint16_t flag : {GEP_COMPRESS_BZIP2, GEP_COMPRESS_SNAPPY}) {
    auto start = clock_type::now();
    for (int i = 0; i < rounds; ++i) {
      int32_t length = static_cast<int32_t>(body_size);
      uint16_t f = flag;
      usys_data_block_ptr out;
      gep_session_context::compress_with(GEP_COMPRESS_AUTO, &length, &f, &out, in);
    }
    const double ours = Micros(clock_type::now() - start) / rounds;
    std::vector<char> dst(body_size * 2 + 1024);
    start = clock_type::now();
    for (int i = 0; i < rounds; ++i) {
      if (flag == GEP_COMPRESS_BZIP2) {
        unsigned int produced = static_cast<unsigned int>(dst.size());
        BZ2_bzBuffToBuffCompress(dst.data(), &produced, reinterpret_cast<char*>(body.data()),
                                 static_cast<unsigned int>(body_size), 9, 0, 0);
      } else {
        size_t produced = 0;
        snappy::RawCompress(reinterpret_cast<const char*>(body.data()), body_size, dst.data(),
                            &produced);
      }
    }
    const double direct = Micros(clock_type::now() - start) / rounds;
    std::printf("compress %-7s %7zu bytes: %9.1f us through the session, %9.1f us direct, ratio %.2f\n",
                flag == GEP_COMPRESS_BZIP2 ? "bzip2" : "snappy", body_size, ours, direct,
                ours / direct);
  }
}

}  // namespace

int main() {
  // The two ping-pongs alternate sample by sample, so a busy machine slows both alike.
  std::vector<double> raw, ours;
  {
    RawPingPong raw_pp;
    KycomPingPong kycom_pp;
    for (int i = 0; i < 200; ++i) {  // warm-up
      raw_pp.Once();
      kycom_pp.Once();
    }
    for (int i = 0; i < kRounds; ++i) {
      raw.push_back(raw_pp.Once());
      ours.push_back(kycom_pp.Once());
    }
  }
  const double raw50 = Percentile(raw, 0.5), raw99 = Percentile(raw, 0.99);
  const double our50 = Percentile(ours, 0.5), our99 = Percentile(ours, 0.99);
  std::printf("round trip (%zu-byte body, %d rounds): raw p50 %.1f us p99 %.1f us; kycom p50 %.1f us "
              "p99 %.1f us; ratio p50 %.2f p99 %.2f (goal p50 <= 1.5)\n",
              kBody, kRounds, raw50, raw99, our50, our99, our50 / raw50, our99 / raw99);
  Framing("small (100-byte bodies)", 100, 200000);
  Framing("large (8 MB messages)", GEP_MAX_MESSAGE - GEP_HEADER_SIZE, 64);
  Compression(4097);
  Compression(1 << 20);
  return 0;
}
