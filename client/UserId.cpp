#include "client/UserId.h"

#include <limits>
#include <string>
#include <string_view>

CString FormatUserId(int64_t id) {
  const std::string digits = std::to_string(id);
  CString text;
  for (char c : digits) text += static_cast<char16_t>(c);
  return text;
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
    if (value < (kMin + digit) / 10) {
      value = kMin;
      while (*p >= '0' && *p <= '9') ++p;
      break;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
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
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}
