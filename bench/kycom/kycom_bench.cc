// kycom figures: request->answer round trip against two raw clients of the same bytes (a plain
// ping-pong on one thread, and one with kycom's thread structure: a receiving thread hands each
// answer to the waiting thread), all three against the same echo server; framing throughput;
// and body compression against the libraries called directly.
// Round trips are timed in real time (their latency is the figure) and costed in CPU time: the
// process's CPU time less the echo servers' threads, per round trip, so what the client side's
// threads spent. The three clients take turns batch by batch (the first of a batch rotating);
// framing and compression are costed in the working threads' CPU time. Every figure is given
// as min/median/max over its batches, with the load average. No rate is nominal: the calls run
// back to back and the achieved rates are printed.
// Goal: kycom's p50 round trip within 1.5 times the plain ping-pong's, at the median of the
// batches. Goals and exit status as bench/common/GoalReport.h gives them: a client that could
// not connect, or a round trip without its answer within 10 s, is not measured.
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
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "kycom/core/usys_reactor_select.h"
#include "kycom/core/usys_thread.h"
#include "kycom/gep/gep_codec.h"
#include "kycom/gep/gep_header.h"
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

constexpr int kBatches = 9;
constexpr int kRoundsPerBatch = 400;
constexpr size_t kBody = 200;
// How long a client waits for its connection or an answer before the round trip counts as not
// measured (-1).
constexpr auto kGiveUp = std::chrono::seconds(10);

// --- the echo server -------------------------------------------------------------------------
bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Answers every gep message of one connection on a thread of its own: the header and body are
// read into one buffer, the type becomes the answer's (request + 1) in place, and the same bytes
// go back. One read and one write per message; nothing is kept.
class EchoServer {
 public:
  EchoServer() {
    lfd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int fd = ::accept(lfd_, nullptr, nullptr);
      NoDelay(fd);
      std::vector<uint8_t> buf(GEP_HEADER_SIZE);
      for (;;) {
        if (!ReadAll(fd, buf.data(), GEP_HEADER_SIZE)) break;
        gep_header h;
        gep_header_read(GEP_HEADER_SIZE, buf.data(), &h);
        const size_t total = GEP_HEADER_SIZE + size_t{h.body_length};
        if (buf.size() < total) buf.resize(total);
        if (!ReadAll(fd, buf.data() + GEP_HEADER_SIZE, h.body_length)) break;
        gep_write_u16(static_cast<uint16_t>(h.msg_type + 1), buf.data() + kTypeOffset);
        if (!WriteAll(fd, buf.data(), total)) break;
      }
      ::close(fd);
    });
  }
  ~EchoServer() {
    ::shutdown(lfd_, SHUT_RDWR);  // ends an accept no client came to
    thread_.join();
    ::close(lfd_);
  }
  uint16_t port() const { return port_; }
  // CPU time of the server's thread.
  int64_t CpuNs() { return bench::ThreadCpuNs(thread_.native_handle()); }

 private:
  static constexpr size_t kTypeOffset = 6;  // magic, version, reserved byte, compress flag
  int lfd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  NoDelay(fd);
  return fd;
}

// The request every client sends: a 76-byte header and a 200-byte body of type 18.
std::vector<uint8_t> Request() {
  return gep_build_message(18, 1, gep_address(), std::vector<uint8_t>(kBody, 'x'), 0, 1);
}

// --- round trip through kycom ---------------------------------------------------------------
// The caller waits for the answer's callback (run on kycom's reactor thread) the way an
// application thread does.
class KycomPingPong {
 public:
  explicit KycomPingPong(uint16_t port) : body_(kBody, 'x'), com_(nullptr, &OnEvent, this) {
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
    com_.connect(u"127.0.0.1", port);
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, kGiveUp, [&] { return connected_; });
  }
  bool connected() {
    std::lock_guard<std::mutex> lock(m_);
    return connected_;
  }
  // The round trip's real time in microseconds, -1 without an answer.
  double Once() {
    const char record = 0;
    const auto start = clock_type::now();
    com_.send(18, &record, nullptr, nullptr);
    std::unique_lock<std::mutex> lock(m_);
    const int want = ++sent_;
    if (!cv_.wait_for(lock, kGiveUp, [&] { return answers_ == want; })) return -1;
    return Micros(clock_type::now() - start);
  }

 private:
  static void OnEvent(kycom*, void* user, int event, uint32_t, uint16_t) {
    auto* self = static_cast<KycomPingPong*>(user);
    std::lock_guard<std::mutex> lock(self->m_);
    self->connected_ = self->connected_ || event == KYCOM_EVENT_CONNECTED;
    self->cv_.notify_all();
  }

  // Declared before the connection, which calls back into them until it is destroyed.
  std::mutex m_;
  std::condition_variable cv_;
  bool connected_ = false;
  int answers_ = 0;
  int sent_ = 0;
  std::vector<uint8_t> body_;
  kycom com_;
};

// --- the same bytes from one thread over a blocking socket ----------------------------------
class RawPingPong {
 public:
  explicit RawPingPong(uint16_t port) : fd_(Connect(port)), request_(Request()) {
    answer_.resize(request_.size());
  }
  ~RawPingPong() { ::close(fd_); }
  // The round trip's real time in microseconds, -1 without an answer.
  double Once() {
    const auto start = clock_type::now();
    if (!WriteAll(fd_, request_.data(), request_.size()) ||
        !ReadAll(fd_, answer_.data(), answer_.size()))
      return -1;
    return Micros(clock_type::now() - start);
  }

 private:
  int fd_;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> answer_;
};

// --- the same bytes with kycom's thread structure -------------------------------------------
// The waiting thread sends; a receiving thread reads each answer whole and hands it over under
// a lock with a condition variable, as kycom's reactor thread hands an answer to its callback.
class RawThreadedClient {
 public:
  explicit RawThreadedClient(uint16_t port) : fd_(Connect(port)), request_(Request()) {
    receiver_ = std::thread([this] {
      std::vector<uint8_t> answer(request_.size());
      while (ReadAll(fd_, answer.data(), answer.size())) {
        std::lock_guard<std::mutex> lock(m_);
        last_ = answer;
        ++answers_;
        cv_.notify_all();
      }
    });
  }
  ~RawThreadedClient() {
    ::shutdown(fd_, SHUT_RDWR);
    receiver_.join();
    ::close(fd_);
  }
  // The round trip's real time in microseconds, -1 without an answer.
  double Once() {
    const auto start = clock_type::now();
    if (!WriteAll(fd_, request_.data(), request_.size())) return -1;
    std::unique_lock<std::mutex> lock(m_);
    const int want = ++sent_;
    if (!cv_.wait_for(lock, kGiveUp, [&] { return answers_ == want; })) return -1;
    return Micros(clock_type::now() - start);
  }

 private:
  int fd_;
  std::vector<uint8_t> request_;
  std::thread receiver_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<uint8_t> last_;
  int answers_ = 0;
  int sent_ = 0;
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

struct FramingFigures {
  double mb_per_s = 0, messages_per_s = 0, cpu_ns_per_message = 0;
};

FramingFigures FramingOnce(size_t body_size, int count) {
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  usys_smartptr<usys_reactor_select> reactor = usys_reactor_select::create();
  usys_smartptr<CountingSession> session(new CountingSession);
  usys_smartptr<gep_transceiver_tcp> t(new gep_transceiver_tcp(reactor.get(), 64, 65536));
  t->set_owner(session.get());
  t->attach_connected(fds[0]);
  usys_smartptr<usys_reactor_thread> thread(new usys_reactor_thread(reactor.get()));
  std::vector<uint8_t> one =
      gep_build_message(32, 1, gep_address(), std::vector<uint8_t>(body_size, 'b'), 0);
  std::vector<uint8_t> stream;
  stream.reserve(one.size() * static_cast<size_t>(std::min(count, 64)));
  const int per_write = body_size < 4096 ? count : 1;
  for (int i = 0; i < per_write; ++i) stream.insert(stream.end(), one.begin(), one.end());
  thread->start();
  const auto start = clock_type::now();
  const int64_t cpu_start = bench::ProcessCpuNs();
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
  // The sending thread waits by yielding: its CPU time is mostly waiting, and counted.
  const double cpu_s = static_cast<double>(bench::ProcessCpuNs() - cpu_start) / 1e9;
  reactor->terminate();
  thread->join();
  t->close();
  t->set_owner(nullptr);
  ::close(fds[1]);
  FramingFigures f;
  f.mb_per_s = static_cast<double>(session->bytes.load()) / seconds / 1e6;
  f.messages_per_s = count / seconds;
  f.cpu_ns_per_message = cpu_s * 1e9 / count;
  return f;
}

void Framing(const char* label, size_t body_size, int count) {
  std::vector<double> mb, messages, cpu;
  for (int run = 0; run < 5; ++run) {
    const FramingFigures f = FramingOnce(body_size, count);
    mb.push_back(f.mb_per_s);
    messages.push_back(f.messages_per_s);
    cpu.push_back(f.cpu_ns_per_message);
  }
  std::printf("framing %s, %d messages a run (%s):\n  achieved %s MB/s, %s messages/s; CPU of "
              "both threads %s ns a message\n",
              label, count, bench::LoadAverage().c_str(),
              bench::Show(bench::SpreadOf(mb), 1).c_str(),
              bench::Show(bench::SpreadOf(messages), 0).c_str(),
              bench::Show(bench::SpreadOf(cpu), 0).c_str());
}

// --- compression ----------------------------------------------------------------------------
// This thread's CPU microseconds per call of `f`, over `rounds` calls.
template <class F>
double MicrosPerCall(F&& f, int rounds) {
  const int64_t start = bench::ThreadCpuNs();
  for (int i = 0; i < rounds; ++i) f();
  return static_cast<double>(bench::ThreadCpuNs() - start) / 1e3 / rounds;
}

double Median(std::vector<double> v) { return Percentile(std::move(v), 0.5); }

// The session's compression against the library called directly, in batches of enough rounds to
// last about 20 ms each; the batches alternate which of the two runs first (caches, clock
// frequency), and the ratio is given for each order and for the medians of all batches.
void Compression(size_t body_size) {
  std::vector<uint8_t> body(body_size);
  for (size_t i = 0; i < body_size; ++i)
    body[i] = static_cast<uint8_t>("lobby room gift seal "[i % 21]);
  usys_data_block_ptr in = usys_data_block::create(GEP_HEADER_SIZE + body_size);
  std::memcpy(in->base() + GEP_HEADER_SIZE, body.data(), body_size);
  std::vector<char> dst(body_size * 2 + 1024);
  for (uint16_t flag : {GEP_COMPRESS_BZIP2, GEP_COMPRESS_SNAPPY}) {
    auto ours = [&] {
      int32_t length = static_cast<int32_t>(body_size);
      uint16_t f = flag;
      usys_data_block_ptr out;
      gep_session_context::compress_with(GEP_COMPRESS_AUTO, &length, &f, &out, in);
    };
    auto direct = [&] {
      if (flag == GEP_COMPRESS_BZIP2) {
        unsigned int produced = static_cast<unsigned int>(dst.size());
        BZ2_bzBuffToBuffCompress(dst.data(), &produced, reinterpret_cast<char*>(body.data()),
                                 static_cast<unsigned int>(body_size), 9, 0, 0);
      } else {
        size_t produced = 0;
        snappy::RawCompress(reinterpret_cast<const char*>(body.data()), body_size, dst.data(),
                            &produced);
      }
    };
    // Warm-up and calibration: rounds double until a batch of both takes 40 ms, each step timed
    // three times and the fastest kept, so one preemption cannot cut the rounds short.
    int rounds = 1;
    for (;;) {
      double pair = 1e300;
      for (int t = 0; t < 3; ++t)
        pair =
            std::min(pair, (MicrosPerCall(ours, rounds) + MicrosPerCall(direct, rounds)) * rounds);
      if (pair >= 40000.0 || rounds >= (1 << 22)) break;
      rounds *= 2;
    }
    constexpr int kCompressBatches = 20;
    std::vector<double> ratios;
    std::vector<double> ours_all, direct_all, ours_first, direct_after, direct_first, ours_after;
    for (int batch = 0; batch < kCompressBatches; ++batch) {
      if (batch % 2 == 0) {
        ours_first.push_back(MicrosPerCall(ours, rounds));
        direct_after.push_back(MicrosPerCall(direct, rounds));
        ours_all.push_back(ours_first.back());
        direct_all.push_back(direct_after.back());
      } else {
        direct_first.push_back(MicrosPerCall(direct, rounds));
        ours_after.push_back(MicrosPerCall(ours, rounds));
        ours_all.push_back(ours_after.back());
        direct_all.push_back(direct_first.back());
      }
      ratios.push_back(ours_all.back() / direct_all.back());
    }
    const double o = Median(ours_all), d = Median(direct_all);
    std::printf(
        "compress %-7s %7zu bytes (%d x %d rounds, thread CPU, %s): %9.2f us through the "
        "session, %9.2f us direct (medians); ratio per batch %s (session first %.3f, direct "
        "first %.3f)\n",
        flag == GEP_COMPRESS_BZIP2 ? "bzip2" : "snappy", body_size, kCompressBatches, rounds,
        bench::LoadAverage().c_str(), o, d, bench::Show(bench::SpreadOf(ratios), 3).c_str(),
        Median(ours_first) / Median(direct_after), Median(ours_after) / Median(direct_first));
  }
}

}  // namespace

// One batch of round trips of `client`: its latencies (us) and the client side's CPU time per
// round trip (us): the process's CPU time less the echo servers' threads.
template <class Client>
double Batch(Client& client, std::vector<double>& latencies, EchoServer* servers[3]) {
  int64_t servers_before = 0;
  for (int i = 0; i < 3; ++i) servers_before += servers[i]->CpuNs();
  const int64_t start = bench::ProcessCpuNs();
  for (int i = 0; i < kRoundsPerBatch; ++i) {
    latencies.push_back(client.Once());
    if (latencies.back() < 0) return -1;  // not measured
  }
  int64_t servers_after = 0;
  for (int i = 0; i < 3; ++i) servers_after += servers[i]->CpuNs();
  const int64_t client_ns = bench::ProcessCpuNs() - start - (servers_after - servers_before);
  return static_cast<double>(client_ns) / 1e3 / kRoundsPerBatch;
}

int main() {
  // The three clients take turns batch by batch, so a busy machine slows them alike; each has
  // its own connection to an echo server of its own (same code).
  bench::GoalReport report;
  const std::string load_before = bench::LoadAverage();
  std::vector<double> p50[3], p99[3], cpu[3], p50_ratio, cpu_ratio;
  {
    EchoServer raw_server, threaded_server, kycom_server;
    EchoServer* servers[3] = {&raw_server, &threaded_server, &kycom_server};
    RawPingPong raw_pp(raw_server.port());
    RawThreadedClient threaded_pp(threaded_server.port());
    KycomPingPong kycom_pp(kycom_server.port());
    bool answered = kycom_pp.connected();
    for (int i = 0; i < 200 && answered; ++i)  // warm-up
      answered = raw_pp.Once() >= 0 && threaded_pp.Once() >= 0 && kycom_pp.Once() >= 0;
    if (!answered) {
      report.CouldNotMeasure("the round trips (a client had no connection or no answer)");
      return report.Finish();
    }
    for (int batch = 0; batch < kBatches; ++batch) {
      for (int turn = 0; turn < 3; ++turn) {
        const int c = (batch + turn) % 3;
        std::vector<double> latencies;
        double cpu_us = 0;
        if (c == 0) cpu_us = Batch(raw_pp, latencies, servers);
        if (c == 1) cpu_us = Batch(threaded_pp, latencies, servers);
        if (c == 2) cpu_us = Batch(kycom_pp, latencies, servers);
        if (cpu_us < 0) {
          report.CouldNotMeasure("a round trip had no answer within 10 s");
          return report.Finish();
        }
        p50[c].push_back(Percentile(latencies, 0.5));
        p99[c].push_back(Percentile(latencies, 0.99));
        cpu[c].push_back(cpu_us);
      }
      p50_ratio.push_back(p50[2].back() / p50[0].back());
      cpu_ratio.push_back(cpu[2].back() / cpu[0].back());
    }
  }
  std::printf("round trip (%zu-byte body, %d batches of %d, %s before, %s after):\n", kBody,
              kBatches, kRoundsPerBatch, load_before.c_str(), bench::LoadAverage().c_str());
  const char* names[3] = {"raw ping-pong, one thread       ", "raw, receiving thread hands over",
                          "kycom                           "};
  for (int c = 0; c < 3; ++c)
    std::printf("  %s p50 %s us, p99 %s us, client CPU %s us a round trip\n", names[c],
                bench::Show(bench::SpreadOf(p50[c]), 1).c_str(),
                bench::Show(bench::SpreadOf(p99[c]), 1).c_str(),
                bench::Show(bench::SpreadOf(cpu[c]), 1).c_str());
  const bench::Spread latency = bench::SpreadOf(p50_ratio);
  std::printf("  kycom / raw ping-pong per batch: client CPU %s\n",
              bench::Show(bench::SpreadOf(cpu_ratio)).c_str());
  std::printf("  kycom / raw ping-pong per batch: p50 %s  %s\n", bench::Show(latency).c_str(),
              report.AtMost(latency, 1.5, bench::GoalReport::By::kMedian, "batches").c_str());
  Framing("small (100-byte bodies)", 100, 100000);
  Framing("large (8 MB messages)", GEP_MAX_MESSAGE - GEP_HEADER_SIZE, 32);
  Compression(4097);
  Compression(1 << 20);
  return report.Finish();
}
