// Test helpers for client tests that talk to web pages on loopback:
//   LocalTestSite  the test site in this process, with a site file of the test's own in a
//                  private folder (removed again by Stop), and what the tests need to reach it;
//   HeldPage       one page of a bare HTTP server that answers only once the test releases it,
//                  so a worker is known to finish after whatever the test did in between.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sitesim/site.h"

namespace app_test {

class LocalTestSite {
 public:
  LocalTestSite() = default;
  ~LocalTestSite() { Stop(); }
  LocalTestSite(const LocalTestSite&) = delete;
  LocalTestSite& operator=(const LocalTestSite&) = delete;

  // Starts the site from `site_xml` in `dir` (created), with the answers and pushes of
  // `scenario` (JSON) when it is not empty; a site started before is stopped first. False with
  // `error` set on failure.
  bool Start(const std::string& dir, const std::string& site_xml, std::string* error,
             const std::string& scenario = "");
  void Stop();

  uint16_t lobby_port() const { return lobby_port_; }
  uint16_t http_port() const { return http_port_; }
  const std::string& http_base() const { return http_base_; }  // "http://127.0.0.1:<port>/"
  // The site's exchange log, and how often `needle` occurs in it.
  std::string Log() const;
  size_t Count(const std::string& needle) const;

 private:
  std::unique_ptr<sitesim::Site> site_;
  std::string dir_;
  std::string http_base_;
  uint16_t lobby_port_ = 0;
  uint16_t http_port_ = 0;
};

class HeldPage {
 public:
  HeldPage(const std::string& path, std::string body, std::string content_type);
  ~HeldPage();
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;

  // The page's address: "http://127.0.0.1:<port>" + path + `query`.
  std::string Url(const std::string& query = "") const;
  void Release();
  // Wait (bounded, stretched by the machine's load) until the page was asked for, or answered.
  bool AwaitAsked(int ms);
  bool AwaitAnswered(int ms);

  std::atomic<bool> asked_{false}, released_{false}, answered_{false};

 private:
  bool Await(const std::atomic<bool>& flag, int ms);
  void Notify();

  std::mutex mutex_;
  std::condition_variable changed_;
  httplib::Server server_;
  std::thread thread_;
  std::string path_;
  int port_ = 0;
};

}  // namespace app_test
