// Async-signal-safe text building and writing for the crash handler: a fixed line buffer with
// decimal and hexadecimal numbers, lines written as UTF-8 or as UTF-16LE, whole-file reads of
// /proc files, and the calendar arithmetic of the report's times. No allocation, no locks,
// no stdio: only read(2), write(2), open(2) and close(2).
#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

class Line {
 public:
  Line& Str(const char* text);
  Line& Str(const char* text, size_t length);
  Line& Dec(int64_t value, int width = 0);  // zero-padded to 'width'
  Line& UDec(uint64_t value, int width = 0);
  Line& Hex(uint64_t value, int width = 0);  // upper case, zero-padded
  Line& Char(char c);
  void Clear() { length_ = 0; }
  const char* data() const { return text_; }
  size_t size() const { return length_; }
  const char* c_str();  // terminated

 private:
  char text_[4096];
  size_t length_ = 0;
};

// Writes all bytes; false when the descriptor is bad or a write fails.
bool WriteAll(int fd, const char* data, size_t length);
// The UTF-8 text as UTF-16LE (invalid bytes become U+FFFD).
bool WriteUtf16(int fd, const char* data, size_t length);
// Reads at most size - 1 bytes of the file and terminates them; the length read (0 on failure).
size_t ReadFile(const char* path, char* buffer, size_t size);

struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime CivilFromSeconds(int64_t seconds);  // seconds since 1970-01-01 00:00

// The report's lines: Emit() writes the line built so far, plus CR LF, as UTF-16LE to the
// descriptor and starts the next line. With a descriptor of -1 every line is dropped, so a
// report whose file could not be opened costs nothing but the formatting.
class ReportLines {
 public:
  explicit ReportLines(int fd) : fd_(fd) {}
  Line& line() { return line_; }
  void Emit();

 private:
  int fd_;
  Line line_;
};

}  // namespace crash
