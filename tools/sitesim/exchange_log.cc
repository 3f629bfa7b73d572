#include "tools/sitesim/exchange_log.h"

#include "tools/sitesim/digest.h"

namespace sitesim {

ExchangeLog::~ExchangeLog() {
  if (file_) std::fclose(file_);
}

bool ExchangeLog::Open(const std::string& path, bool append) {
  std::lock_guard<std::mutex> lock(lock_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  path_ = path;
  start_ = std::chrono::steady_clock::now();
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), append ? "a" : "w");
  return file_ != nullptr;
}

void ExchangeLog::Write(nlohmann::json entry) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!file_) return;
  entry["t"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
                   .count();
  // Texts from the wire may hold anything: replace what is not UTF-8 rather than throw.
  const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

std::string Redacted(const std::string& secret) {
  if (secret.empty()) return "";
  return Md5Hex(secret).substr(0, 8);
}

}  // namespace sitesim
