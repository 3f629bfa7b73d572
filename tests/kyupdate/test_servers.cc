/*
 * Runs the loopback servers and file helpers that the tests share. FileServer answers from maps
 * that tests may change while it runs, so the handler thread and the test thread meet under one
 * lock. RawServer accepts one connection at a time, reads the request head and hands the socket to
 * the test's function. Both have their port before their thread starts, and both destructors stop
 * the thread and join it.
 */
#include "tests/kyupdate/test_servers.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/test_patience.h"

namespace kyupdate_test {

FileServer::FileServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    ++requests_;
    std::string body;
    {
      // Held only while the maps and logs are used; the body is copied out, so a later Put cannot
      // change an answer under way.
      std::lock_guard<std::mutex> hold(lock_);
      ranges_.push_back(req.get_header_value("Range"));
      agents_.push_back(req.get_header_value("User-Agent"));
      // Redirects are looked up before files, so a path present in both maps redirects.
      auto redirect = redirects_.find(req.path);
      if (redirect != redirects_.end()) {
        res.set_redirect(redirect->second);
        return;
      }
      auto file = files_.find(req.path);
      if (file == files_.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      body = file->second;
    }
    // A range that starts at or past the end gets the standard 416 form.
    if (req.ranges.size() == 1 && req.ranges[0].first >= 0 &&
        static_cast<size_t>(req.ranges[0].first) >= body.size()) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
      return;
    }
    res.set_content(body, "application/octet-stream");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits until the server is running, for about 2 seconds (400 times 5 ms) multiplied by the
  // patience factor.
  for (int i = 0; i < 400 * plinovo_test::Patience() && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FileServer::~FileServer() {
  server_->stop();
  thread_.join();
}

void FileServer::Put(const std::string& path, std::string body) {
  std::lock_guard<std::mutex> hold(lock_);
  files_[path] = std::move(body);
}

void FileServer::Redirect(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> hold(lock_);
  redirects_[from] = to;
}

std::string FileServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FileServer::ranges() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ranges_;
}

std::vector<std::string> FileServer::user_agents() const {
  std::lock_guard<std::mutex> hold(lock_);
  return agents_;
}

RawServer::RawServer(Answer answer) : answer_(std::move(answer)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_fd_, 16);
  // Port 0 let the system choose, so the real port has to be read back from the socket.
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

// The descriptor is closed only after the join, because Serve still polls it and its number could
// otherwise be reused.
RawServer::~RawServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  ::close(listen_fd_);
}

std::string RawServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool RawServer::Send(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void RawServer::Serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms limit makes the loop look at stopping_ regularly even when no client connects.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::string request;
    char buf[4096];
    // The head may arrive in pieces and ends at the blank line. After 2 seconds of silence, or
    // once the peer closes, the answer function gets whatever has come.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    answer_(fd, request);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kyupdate-test-XXXXXX";
  // mkdtemp replaces the X's in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

TempFolder::~TempFolder() {
  // The error_code form reports failure without throwing out of the destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Pattern(size_t size, unsigned seed) {
  std::string out(size, '\0');
  // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. With seed 0, x goes
  // from 1 to 1103527590, whose bits 16 to 23 make the first byte 0xC6.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 16);
  }
  return out;
}

}  // namespace kyupdate_test
