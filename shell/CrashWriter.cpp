/*
 * Builds report text in a fixed buffer and sends it out through raw system calls. Text gathers in
 * a Line, and ReportLines::Emit() ends it, converts it from UTF-8 and empties the buffer for the
 * next one. File reading and date conversion are separate helpers that keep no state.
 */
#include "shell/CrashWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace crash {

// Appending stops one byte short of the buffer, which leaves room for the terminator of c_str();
// longer text is cut off silently.
Line& Line::Str(const char* text) {
  while (text && *text && length_ + 1 < sizeof text_) text_[length_++] = *text++;
  return *this;
}

Line& Line::Str(const char* text, size_t length) {
  for (size_t i = 0; text && i < length && length_ + 1 < sizeof text_; ++i)
    text_[length_++] = text[i];
  return *this;
}

Line& Line::Char(char c) {
  if (length_ + 1 < sizeof text_) text_[length_++] = c;
  return *this;
}

Line& Line::UDec(uint64_t value, int width) {
  char digits[24];
  int n = 0;
  // Digits come out lowest first and are copied in reverse. The do-while gives zero its one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) Char('0');
  while (n > 0) Char(digits[--n]);
  return *this;
}

Line& Line::Dec(int64_t value, int width) {
  if (value < 0) {
    Char('-');
    // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
    // the signed type. The width counts digits only: -5 with width 2 gives "-05".
    return UDec(0 - static_cast<uint64_t>(value), width);
  }
  return UDec(static_cast<uint64_t>(value), width);
}

Line& Line::Hex(uint64_t value, int width) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < width; ++i) Char('0');
  while (n > 0) Char(digits[--n]);
  return *this;
}

const char* Line::c_str() {
  text_[length_] = '\0';
  return text_;
}

bool WriteAll(int fd, const char* data, size_t length) {
  if (fd < 0) return false;
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress counts as a failure, so the loop cannot spin.
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteUtf16(int fd, const char* data, size_t length) {
  unsigned char out[1024];
  size_t used = 0;
  bool ok = true;
  auto put = [&](uint32_t unit) {
    if (used + 2 > sizeof out) {
      // WriteAll comes first in the expression, so later chunks are still tried after one has
      // failed, while 'ok' stays false.
      ok = WriteAll(fd, reinterpret_cast<char*>(out), used) && ok;
      used = 0;
    }
    out[used++] = static_cast<unsigned char>(unit & 0xFF);
    out[used++] = static_cast<unsigned char>(unit >> 8);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length;) {
    uint32_t c = p[i];
    // The lead byte's top bits give the number of continuation bytes; -1 marks a byte that cannot
    // start a character. The euro sign E2 82 AC has two: 0x02, then 0x82, then 0x20AC, written as
    // AC 20.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool valid = extra >= 0;
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + static_cast<size_t>(k) >= length || (p[i + k] & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      put(0xFFFD);
      // Only one byte is skipped, so a valid character right after a broken sequence is still
      // decoded.
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return WriteAll(fd, reinterpret_cast<char*>(out), used) && ok;
}

size_t ReadFile(const char* path, char* buffer, size_t size) {
  if (size == 0) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  size_t total = 0;
  if (fd >= 0) {
    while (total + 1 < size) {
      ssize_t n = read(fd, buffer + total, size - 1 - total);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
    close(fd);
  }
  // Also reached when the open fails, so with a non-zero size the caller gets a terminated string.
  buffer[total] = '\0';
  return total;
}

CivilTime CivilFromSeconds(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division rounds toward zero, so times before 1970 are moved to the day before: -1 becomes day
  // -1, 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to year, month and day in the proleptic Gregorian calendar.
  int64_t z = days + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January, and
  // the year 369 + 1600 + 1 = 1970.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year,
          month,
          day,
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60)};
}

void ReportLines::Emit() {
  line_.Str("\r\n");
  if (fd_ >= 0) WriteUtf16(fd_, line_.data(), line_.size());
  line_.Clear();
}

}  // namespace crash
