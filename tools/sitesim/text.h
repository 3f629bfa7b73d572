// Small text helpers of the test site: UTF-8 <-> wire text (UTF-16), the ANSI code page, hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kycom/msg/gep_sub_records.h"

namespace sitesim {

gep_text Wide(std::string_view utf8);
std::string Narrow(const gep_text& text);
// The ANSI code page (GBK) form of UTF-8 text, as the client digests it.
std::string Ansi(std::string_view utf8);
std::string HexLower(const uint8_t* data, size_t length);
inline std::string HexLower(const std::vector<uint8_t>& bytes) {
  return HexLower(bytes.data(), bytes.size());
}
// Exactly 2 * `count` hex digits (either case) into `count` bytes; false otherwise.
bool ParseHex(std::string_view text, size_t count, std::vector<uint8_t>* out);
std::vector<uint8_t> RandomBytes(size_t count);
// A JSON-safe copy of a byte string that may hold anything (bytes that are not UTF-8 become
// U+FFFD).
std::string SafeUtf8(std::string_view bytes);

}  // namespace sitesim
