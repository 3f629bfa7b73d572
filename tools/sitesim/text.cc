/*
 * Converts text between UTF-8, UTF-16 and GBK through the platform layer, and bytes to and from
 * hex.
 */
#include "tools/sitesim/text.h"

#include <random>

#include "platform/base/codepage.h"

namespace sitesim {

gep_text Wide(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

std::string Narrow(const gep_text& text) { return platform::Utf16ToUtf8(text); }

std::string Ansi(std::string_view utf8) { return platform::Utf16ToGbk(Wide(utf8)); }

// The high half of each byte comes first: 0x3f gives "3f".
std::string HexLower(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

namespace {
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool ParseHex(std::string_view text, size_t count, std::vector<uint8_t>* out) {
  // This check keeps the digit indexes below inside the text.
  if (text.size() != count * 2) return false;
  out->assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const int hi = Digit(text[2 * i]);
    const int lo = Digit(text[2 * i + 1]);
    // A bad digit fails the call with the output already resized and filled up to that point.
    if (hi < 0 || lo < 0) return false;
    (*out)[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::vector<uint8_t> RandomBytes(size_t count) {
  // One engine per thread, seeded on first use, so callers share no state and need no lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = static_cast<uint8_t>(engine());
  return out;
}

// The round trip through UTF-16 is what replaces malformed bytes.
std::string SafeUtf8(std::string_view bytes) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
}

}  // namespace sitesim
