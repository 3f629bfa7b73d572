/*
 * Formats a log line in fixed stack buffers, then hands it to the installed sink or, without one,
 * to standard error.
 */
#include "kyupdate/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/base/codepage.h"

namespace kyupdate {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void LogLine(int line, const char* format, ...) {
  char text[4096];  // at most 4095 characters, as the debugger output receives them
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Room for the 4095 characters plus the parentheses, line number, newline and terminator.
  char out[4200];
  std::snprintf(out, sizeof out, "(%d): %s\n", line, text);
  // Held while the sink runs, so lines do not interleave; a sink must not log, or it would block
  // on this lock.
  std::lock_guard<std::mutex> hold(SinkLock());
  if (Sink()) {
    Sink()(out);
  } else {
    std::fputs(out, stderr);
  }
}

std::string U8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

void SetLogSinkForTests(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> hold(SinkLock());
  Sink() = std::move(sink);
}

}  // namespace kyupdate
