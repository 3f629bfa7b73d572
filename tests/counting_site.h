// A web server on the loopback for tests of what a view asks a site for: it answers the paths
// that match a pattern as the test says and counts the requests for each path. It listens from
// Start() until Stop() or its end, on a thread of its own; the counts may be read on any thread.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace plinovo_test {

class CountingSite {
 public:
  using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

  CountingSite() = default;
  CountingSite(const CountingSite&) = delete;
  CountingSite& operator=(const CountingSite&) = delete;
  ~CountingSite() { Stop(); }

  // Each request for a path that matches `pattern` is counted, then answered by `answer` (404
  // when there is none). REQUIRES: before Start.
  void Count(const std::string& pattern, Answer answer = {}) {
    server_.Get(pattern, [this, answer = std::move(answer)](const httplib::Request& req,
                                                            httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[req.path];
      }
      if (answer)
        answer(req, res);
      else
        res.status = 404;
    });
  }
  // Requests for a path that matches `pattern` are answered by `answer` and not counted.
  // REQUIRES: before Start.
  void Serve(const std::string& pattern, Answer answer) { server_.Get(pattern, std::move(answer)); }

  // Listens on 127.0.0.1; returns the site's address, "http://127.0.0.1:<port>".
  std::string Start() {
    const int port = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    return "http://127.0.0.1:" + std::to_string(port);
  }
  void Stop() {
    if (!listener_.joinable()) return;
    server_.stop();
    listener_.join();
  }

  struct Counts {
    size_t addresses = 0;  // paths asked for
    int total = 0;         // requests
    int most = 0;          // requests for the path asked for most
  };
  Counts counts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Counts c;
    c.addresses = requests_.size();
    for (const auto& [path, n] : requests_) c.total += n, c.most = std::max(c.most, n);
    return c;
  }
  int count(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
  }
  // Counts from nothing again.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

 private:
  httplib::Server server_;
  std::thread listener_;
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;  // by path
};

}  // namespace plinovo_test
