// The exchange log: one JSON object per line for every message the site receives or sends,
// every HTTP request and every scenario action. Callers put in key fields only: passwords,
// proofs and keys never go in (at most a short digest prefix, see Redacted).
//
// Thread-safe: every server thread writes through one lock; each line is flushed at once so that
// a test or a person can read the file while the site runs.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace sitesim {

class ExchangeLog {
 public:
  ExchangeLog() = default;
  ~ExchangeLog();
  ExchangeLog(const ExchangeLog&) = delete;
  ExchangeLog& operator=(const ExchangeLog&) = delete;

  // Opens (truncates, or with `append` continues) the file; an empty path logs nothing. False
  // when it cannot be opened.
  bool Open(const std::string& path, bool append = false);
  // Adds "t" (milliseconds since Open) and writes the line.
  void Write(nlohmann::json entry);
  const std::string& path() const { return path_; }

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// What the log may keep of a secret: the first 8 hex digits of its MD5, enough to tell two
// values apart and useless for logging in.
std::string Redacted(const std::string& secret);

}  // namespace sitesim
