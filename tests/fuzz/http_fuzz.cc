// Fuzz target over the update library's reading of an HTTP answer: the input is what a server
// on loopback answers to every request (it closes the connection after it), read by the
// update library's GET as a download reads it: the head judged (status, Content-Length,
// Content-Range, redirects), the body taken in pieces. A body must never run past the length
// the head gave, nor a range whose first byte lies after its last be taken. Requests that a
// redirect sends anywhere else go to a closed proxy port on loopback, so nothing leaves the
// machine. Built as a libFuzzer target with clang, and with any compiler as the replay program
// of the seed corpus.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "kyupdate/http_transfer.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "http fuzz: %s\n", what);
  std::abort();
}

// A server on a loopback port that answers every connection with the current answer and
// closes it. It lives as long as the process.
class AnswerServer {
 public:
  AnswerServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      Fail("no loopback listener");
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }

  int port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ReadRequest(connection);
      std::string answer;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n =
            send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(connection, SHUT_WR);
      close(connection);
    }
  }

  // The request head, up to its blank line (at most 16 KiB, waiting at most a second a read).
  static void ReadRequest(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      pollfd wait{connection, POLLIN, 0};
      if (poll(&wait, 1, 1000) <= 0) return;
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

AnswerServer& Server() {
  static AnswerServer* server = [] {
    // A closed port on loopback as every proxy: a redirect to another host goes nowhere.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("https_proxy", "http://127.0.0.1:9", 1);
    setenv("all_proxy", "http://127.0.0.1:9", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    return new AnswerServer;
  }();
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnswerServer& server = Server();
  server.SetAnswer(std::string(reinterpret_cast<const char*>(data), size));
  kyupdate::HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ver.xml";
  request.range_from = size % 2 == 0 ? std::optional<uint64_t>(100) : std::nullopt;
  request.piece_size = 1024;
  std::optional<uint64_t> length;
  uint64_t delivered = 0;
  const kyupdate::HttpResult result = kyupdate::RunHttpGet(
      request,
      [&](const kyupdate::HttpResponseHead& head) {
        if (head.has_content_range && !head.range_unsatisfied && head.range_first > head.range_last)
          Fail("a range whose first byte lies after its last was taken");
        length = head.content_length;
        return kyupdate::HeadVerdict::kAccept;
      },
      [&](const char*, size_t bytes) {
        delivered += bytes;
        if (length && delivered > *length) Fail("a body ran past its stated length");
        return true;
      });
  if (result == kyupdate::HttpResult::kOk && length && delivered != *length)
    Fail("a body shorter than its stated length was taken whole");
  return 0;
}
