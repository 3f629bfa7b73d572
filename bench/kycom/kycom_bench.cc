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
struct Waiter {
  std::mutex m;
  std::condition_variable cv;
  int answers = 0;
};

std::vector<double> KycomRoundTrips() {
  gep_listener listener;
  listener.set_handler([](gep_listener& l, const gep_listener::message& m) {
    gep_address a;
    l.send_message(m.connection, static_cast<uint16_t>(m.header.msg_type + 1), m.header.serial,
                   a, m.body);
  });
  listener.start();
  Waiter w;
  kycom com(nullptr, nullptr, nullptr);
  std::vector<uint8_t> body(kBody, 'x');
  com.pimpl()->set_raw_hooks(
      [&w](kycom::Pimpl&, usys_smartptr<gep_packet_context>&, usys_data_block_ptr&) {
        std::lock_guard<std::mutex> lock(w.m);
        ++w.answers;
        w.cv.notify_all();
        return 0;
      },
      [&body](kycom::Pimpl& p, const void*, usys_smartptr<gep_packet_context>& ctx,
              uint32_t type) {
        return p.post_raw(ctx, static_cast<uint16_t>(type), body.data(),
                          static_cast<int32_t>(body.size()), 1, GEP_COMPRESS_AUTO);
      });
  com.connect(u"127.0.0.1", listener.port());
  listener.wait_connections(1, 3000);
  std::vector<double> samples;
  const char record = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = clock_type::now();
    com.send(18, &record, nullptr, nullptr);
    std::unique_lock<std::mutex> lock(w.m);
    w.cv.wait(lock, [&] { return w.answers == i + 1; });
    samples.push_back(Micros(clock_type::now() - start));
  }
  return samples;
}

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

std::vector<double> RawRoundTrips() {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 1);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const size_t n = GEP_HEADER_SIZE + kBody;
  std::thread server([&] {
    const int fd = ::accept(lfd, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> buf(n);
    while (ReadAll(fd, buf.data(), n)) ::send(fd, buf.data(), n, MSG_NOSIGNAL);
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<uint8_t> buf(n, 'x');
  std::vector<double> samples;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = clock_type::now();
    ::send(fd, buf.data(), n, MSG_NOSIGNAL);
    ReadAll(fd, buf.data(), n);
    samples.push_back(Micros(clock_type::now() - start));
  }
  ::close(fd);
  server.join();
  ::close(lfd);
  return samples;
}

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
  const std::vector<double> raw = RawRoundTrips();
  const std::vector<double> ours = KycomRoundTrips();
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
