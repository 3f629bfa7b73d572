// Loopback HTTP servers for the update library's tests.
//
// FileServer: a well-behaved server (cpp-httplib) on 127.0.0.1, port chosen by the system, with
// byte ranges, 416 answers in the standard "bytes */T" form, redirects and 404s.
// RawServer: a socket server whose answer is a test's own function writing bytes to the
// connection, for what a real server would not do (no Content-Length, a short body, an ignored
// range, a slow drip).
//
// Both serve on their own threads until destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace kyupdate_test {

class FileServer {
 public:
  FileServer();
  ~FileServer();

  void Put(const std::string& path, std::string body);
  // "from" answers 302 with Location "to".
  void Redirect(const std::string& from, const std::string& to);
  std::string Url(const std::string& path) const;

  int requests() const { return requests_; }
  // The Range header of each request, in order ("" when none).
  std::vector<std::string> ranges() const;
  std::vector<std::string> user_agents() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> redirects_;
  std::vector<std::string> ranges_;
  std::vector<std::string> agents_;
  std::atomic<int> requests_{0};
};

class RawServer {
 public:
  // Called once per connection on the server's thread with the request head; write the answer
  // with Send. The connection closes when it returns.
  using Answer = std::function<void(int fd, const std::string& request)>;

  explicit RawServer(Answer answer);
  ~RawServer();

  std::string Url(const std::string& path) const;
  int connections() const { return connections_; }

  // Writes everything; false once the peer has gone.
  static bool Send(int fd, const std::string& bytes);

 private:
  void Serve();

  Answer answer_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A unique folder under $TMPDIR, removed with its contents on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Deterministic bytes of the given length.
std::string Pattern(size_t size, unsigned seed = 1);

}  // namespace kyupdate_test
