// Standard base64 (RFC 4648 alphabet, "=" padding) with bounded output.
#include <array>

#include "kycom/kycom.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of `kAlphabet`, built at compile time. Bytes outside the alphabet stay -1, and the
// loop stops at 64 so that the literal's terminating zero is not entered.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

int kycom_base64_encode(unsigned char* output, const unsigned char* input, uint32_t length,
                        uint32_t capacity) {
  if (length == 0) return 0;
  // Taken in 64 bits so that `length + 2` cannot wrap. Four input bytes need (4 + 2) / 3 * 4 = 8
  // characters.
  const uint64_t needed = (uint64_t{length} + 2) / 3 * 4;
  if (output == nullptr || input == nullptr || needed > capacity) return -1;
  unsigned char* out = output;
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{input[i]} << 16) | (uint32_t{input[i + 1]} << 8) | input[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  // One or two bytes are left over: "M" becomes "TQ==" and "Ma" becomes "TWE=". The second byte is
  // read only when it exists.
  if (const uint32_t rest = length - i; rest > 0) {
    const uint32_t v = (uint32_t{input[i]} << 16) | (rest == 2 ? uint32_t{input[i + 1]} << 8 : 0);
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return static_cast<int>(out - output);
}

int kycom_base64_decode(const unsigned char* input, uint32_t length, unsigned char* output,
                        uint32_t capacity) {
  if (output == nullptr || capacity == 0 || (input == nullptr && length > 0)) return -1;
  uint32_t written = 0;
  uint32_t group = 0;
  int count = 0;
  bool padded = false;
  // Every byte written is checked against the room, keeping one byte for the terminator.
  auto put = [&](uint32_t byte) {
    if (written + 1 >= capacity) return false;
    output[written++] = static_cast<unsigned char>(byte);
    return true;
  };
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = input[i];
    if (c == '=') {
      padded = true;
      break;
    }
    const int v = kDecode[c];
    if (v < 0) continue;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      // `put` keeps the low eight bits, so the shifts need no mask.
      if (!put(group >> 16) || !put(group >> 8) || !put(group)) return -1;
      group = 0;
      count = 0;
    }
  }
  // A single character carries six bits, too few for a byte.
  if (count == 1) return -1;
  // An incomplete group needs its padding: "TWE" fails here, "TWE=" passes.
  if (count != 0 && !padded) return -1;
  // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 = 77, "M". Three hold 18 bits with 2 of filler.
  if (count == 2 && !put(group >> 4)) return -1;
  if (count == 3 && (!put(group >> 10) || !put(group >> 2))) return -1;
  output[written] = 0;
  return static_cast<int>(written);
}
