// Slow web servers on the loopback for tests of what a view does with them: `count` servers, each
// on a port of its own, answering every GET with a 200 and a body of `body_bytes` sent at about
// `bytes_per_second` (a tenth of it every tenth of a second), all served by one thread. They
// listen from the constructor until their end; the requests may be counted on any thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace plinovo_test {

class TrickleServers {
 public:
  TrickleServers(int count, size_t body_bytes, size_t bytes_per_second)
      : body_bytes_(body_bytes), step_bytes_(std::max<size_t>(1, bytes_per_second / 10)) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t size = sizeof address;
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
          listen(fd, 16) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        continue;
      }
      listeners_.push_back(fd);
      addresses_.push_back("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    }
    thread_ = std::thread([this] { Serve(); });
  }
  TrickleServers(const TrickleServers&) = delete;
  TrickleServers& operator=(const TrickleServers&) = delete;
  ~TrickleServers() {
    stop_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (const Connection& c : connections_) close(c.fd);
    for (int fd : listeners_) close(fd);
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }

  // "http://127.0.0.1:<port>" of each server that could listen.
  const std::vector<std::string>& addresses() const { return addresses_; }
  int requests() const { return requests_.load(); }

 private:
  struct Connection {
    int fd = -1;
    std::string request;  // until its head has come
    size_t sent = 0;      // of the answer
    bool answering = false;
    bool closed = false;
  };

  std::string Head() const {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
           std::to_string(body_bytes_) + "\r\nConnection: close\r\n\r\n";
  }

  void Serve() {
    using Clock = std::chrono::steady_clock;
    auto next_step = Clock::now();
    while (!stop_) {
      std::vector<pollfd> fds;
      fds.push_back({wake_[0], POLLIN, 0});
      for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
      for (const Connection& c : connections_)
        fds.push_back({c.fd, static_cast<short>(c.answering ? 0 : POLLIN), 0});
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(next_step - Clock::now());
      poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait.count())));
      for (size_t i = 0; i < listeners_.size(); ++i) {
        if (!(fds[1 + i].revents & POLLIN)) continue;
        const int fd = accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        Connection c;
        c.fd = fd;
        connections_.push_back(std::move(c));
      }
      for (Connection& c : connections_) {
        if (c.answering) continue;
        char buffer[2048];
        const ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n > 0) c.request.append(buffer, static_cast<size_t>(n));
        if (n == 0) c.closed = true;
        if (c.request.find("\r\n\r\n") != std::string::npos) {
          c.answering = true;
          ++requests_;
        }
      }
      std::erase_if(connections_, [](const Connection& c) {
        if (c.closed) close(c.fd);
        return c.closed;
      });
      if (Clock::now() < next_step) continue;
      next_step += std::chrono::milliseconds(100);
      // A tenth of a second's bytes to every connection answering (the head in the first).
      const std::string head = Head();
      for (Connection& c : connections_) {
        if (!c.answering) continue;
        std::string out;
        if (c.sent == 0) out = head;
        const size_t body_sent = c.sent > head.size() ? c.sent - head.size() : 0;
        out.append(std::min(step_bytes_, body_bytes_ - body_sent), '\0');
        const ssize_t n = send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n > 0) c.sent += static_cast<size_t>(n);
      }
      // A connection the client closed (or whose body was all sent) is let go.
      std::erase_if(connections_, [&](const Connection& c) {
        char probe;
        const bool closed = c.closed || recv(c.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        const bool all_sent = c.sent >= head.size() + body_bytes_;
        if (closed || all_sent) close(c.fd);
        return closed || all_sent;
      });
    }
  }

  const size_t body_bytes_;
  const size_t step_bytes_;
  int wake_[2] = {-1, -1};
  std::vector<int> listeners_;
  std::vector<std::string> addresses_;
  std::vector<Connection> connections_;  // the serving thread's
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace plinovo_test
