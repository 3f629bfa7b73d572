/*
 * Converts 64-bit ids to decimal text and back. ParseUserId is lenient: it skips leading white
 * space, accepts a sign, stops at the first non-digit and clamps on overflow. ParseId64 takes
 * digits alone and returns 0 for anything else, so its caller cannot tell a bad text from "0".
 */
#include "client/UserId.h"

#include <iterator>
#include <limits>
#include <string>
#include <string_view>

CString FormatUserId(int64_t id) {
  // Written from the end of a buffer that holds any 64-bit value with its sign; the text is
  // made once, at its length.
  char16_t digits[24];
  char16_t* at = std::end(digits);
  // Negating as unsigned avoids signed overflow for INT64_MIN.
  uint64_t rest = id < 0 ? 0 - static_cast<uint64_t>(id) : static_cast<uint64_t>(id);
  // The body runs at least once, so zero is written as "0".
  do {
    *--at = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (id < 0) *--at = u'-';
  return CString(std::u16string_view(at, static_cast<size_t>(std::end(digits) - at)));
}

namespace {

template <typename Char>
int64_t ParseDecimal(const Char* p) {
  if (!p) return 0;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Accumulate as a negative number so that INT64_MIN is reachable.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const int digit = static_cast<int>(*p - '0');
    // Tests before multiplying: after 922337203685477580 a digit 8 still fits and reaches
    // INT64_MIN, while a 9 clamps to it.
    if (value < (kMin + digit) / 10) {
      value = kMin;
      while (*p >= '0' && *p <= '9') ++p;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  // INT64_MIN has no positive counterpart, so "9223372036854775808" returns INT64_MAX.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace

int64_t ParseUserId(const CString& text) { return ParseDecimal(text.GetString()); }
int64_t ParseUserId(const CStringA& text) { return ParseDecimal(text.GetString()); }

int64_t ParseId64(const CString& text) {
  const std::u16string_view digits = text.view();
  if (digits.empty()) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    const int digit = static_cast<int>(c - u'0');
    // Here an overflowing number is rejected, not clamped.
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}
