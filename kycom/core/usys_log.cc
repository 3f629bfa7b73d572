/*
 * Writes time-stamped, thread-tagged lines to one shared log file. A mutex guards the file
 * pointer, which usys_init sets and usys_log_close clears; while it is null, logging does nothing
 * and still returns true.
 */
#include "kycom/core/usys_log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_log_mutex;
FILE* g_log_file = nullptr;

const char* base_name(const char* path) {
  if (path == nullptr) return "";
  const char* slash = std::strrchr(path, '\\');
  if (slash == nullptr) slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int usys_init(const char* path) {
  if (path == nullptr || ::access(path, F_OK) != 0) return 0;
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // A second call keeps the open log; opening again would leak the handle and empty the file.
  if (g_log_file != nullptr) return 0;
  g_log_file = std::fopen(path, "wb");
  return 0;
}

void usys_log_close() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_file != nullptr) std::fclose(g_log_file);
  g_log_file = nullptr;
}

bool usys_log(const char* file, int line, const char* format, ...) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (g_log_file == nullptr) return true;
  }
  char stamp[128] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "[%y-%m-%d %H:%M:%S]", &local);
  char message[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const unsigned tid = static_cast<unsigned>(::syscall(SYS_gettid));
  // The lock was free during formatting, so the file may have been closed since the first check
  // and must be tested again.
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_file == nullptr) return true;
  std::fprintf(g_log_file, "%s[%u] %s(%d): %s\r\n", stamp, tid, base_name(file), line, message);
  std::fflush(g_log_file);
  return true;
}
