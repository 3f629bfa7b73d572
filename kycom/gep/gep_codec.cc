/*
 * Turns integers, length prefixes and strings into big-endian wire bytes and back. Each call
 * returns the bytes it used, so a caller steps its pointer by the result and stops at a negative
 * one. The checked forms test the room and then hand over to the unchecked ones. Counts and
 * strings both start from the length prefix, and strings pass through UTF-8 on the way. No state
 * is kept between calls.
 */
#include "kycom/gep/gep_codec.h"

#include <cstring>
#include <limits>

#include "platform/base/codepage.h"

// Shifting the value instead of copying its memory makes the result independent of host byte order
// and of dst's alignment: 0x1234 becomes 12 34.
int gep_write_u16(uint16_t value, uint8_t* dst) {
  dst[0] = static_cast<uint8_t>(value >> 8);
  dst[1] = static_cast<uint8_t>(value);
  return 2;
}

int gep_write_u32(uint32_t value, uint8_t* dst) {
  dst[0] = static_cast<uint8_t>(value >> 24);
  dst[1] = static_cast<uint8_t>(value >> 16);
  dst[2] = static_cast<uint8_t>(value >> 8);
  dst[3] = static_cast<uint8_t>(value);
  return 4;
}

int gep_write_u64(uint64_t value, uint8_t* dst) {
  gep_write_u32(static_cast<uint32_t>(value >> 32), dst);
  gep_write_u32(static_cast<uint32_t>(value), dst + 4);
  return 8;
}

int gep_read_u16(const uint8_t* src, uint16_t* value) {
  *value = static_cast<uint16_t>((src[0] << 8) | src[1]);
  return 2;
}

// Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
int gep_read_u32(const uint8_t* src, uint32_t* value) {
  *value = (uint32_t{src[0]} << 24) | (uint32_t{src[1]} << 16) | (uint32_t{src[2]} << 8) |
           uint32_t{src[3]};
  return 4;
}

int gep_read_u64(const uint8_t* src, uint64_t* value) {
  uint32_t hi = 0, lo = 0;
  gep_read_u32(src, &hi);
  gep_read_u32(src + 4, &lo);
  *value = (uint64_t{hi} << 32) | lo;
  return 8;
}

int gep_write_u32_checked(uint32_t value, uint8_t* dst, int64_t room) {
  if (room < 4) return GEP_CODEC_E_SHORT;
  return gep_write_u32(value, dst);
}

int gep_read_u16_checked(const uint8_t* src, uint16_t* value, int64_t available) {
  if (available < 2) return GEP_CODEC_E_SHORT;
  return gep_read_u16(src, value);
}

int gep_read_u32_checked(const uint8_t* src, uint32_t* value, int64_t available) {
  if (available < 4) return GEP_CODEC_E_SHORT;
  return gep_read_u32(src, value);
}

int gep_read_u64_checked(const uint8_t* src, uint64_t* value, int64_t available) {
  if (available < 8) return GEP_CODEC_E_SHORT;
  return gep_read_u64(src, value);
}

int gep_copy_sid(const uint8_t* src, uint8_t* dst, int64_t available) {
  if (available < 16) return GEP_CODEC_E_SHORT;
  std::memcpy(dst, src, 16);
  return 16;
}

int gep_codec_length_size(int64_t value) { return value > 254 ? 5 : 1; }

int gep_codec_write_length(int64_t value, uint8_t* dst, int64_t room) {
  if (value < 0 || value > std::numeric_limits<int32_t>::max()) return GEP_CODEC_E_INVALID;
  // 0xFF marks the long form, so 254 is the largest one-byte value: 254 is written as FE, 255 as
  // FF 00 00 00 FF. gep_codec_length_size must keep the same limit.
  if (value > 254) {
    if (room < 5) return GEP_CODEC_E_SHORT;
    dst[0] = 0xFF;
    gep_write_u32(static_cast<uint32_t>(value), dst + 1);
    return 5;
  }
  if (room < 1) return GEP_CODEC_E_SHORT;
  dst[0] = static_cast<uint8_t>(value);
  return 1;
}

int gep_codec_read_length(const uint8_t* src, int64_t available, int32_t* value) {
  if (value == nullptr) return GEP_CODEC_E_INVALID;
  if (available < 1) return GEP_CODEC_E_SHORT;
  if (src[0] != 0xFF) {
    *value = src[0];
    return 1;
  }
  if (available < 5) return GEP_CODEC_E_SHORT;
  uint32_t v = 0;
  gep_read_u32(src + 1, &v);
  // 0x7FFFFFFF still passes; 0x80000000 would turn negative in the cast below.
  if (v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return GEP_CODEC_E_INVALID;
  *value = static_cast<int32_t>(v);
  return 5;
}

int gep_codec_read_count(const uint8_t* src, int64_t available, int32_t* count,
                         int min_item_size) {
  int32_t n = 0;
  int r = gep_codec_read_length(src, available, &n);
  if (r < 0) return r;
  if (min_item_size < 1) min_item_size = 1;
  // The product is taken in 64 bits, so a huge count cannot wrap and slip through. With 105 bytes
  // available, a 5-byte prefix and items of 16 bytes, a count of 6 passes (96 <= 100) and 7 is
  // refused (112). A minimum size of 0 would let any count pass, hence the raise to 1 above.
  if (static_cast<int64_t>(n) * min_item_size > available - r) return GEP_CODEC_E_INVALID;
  *count = n;
  return r;
}

int64_t gep_codec_string_size(std::u16string_view text) {
  if (text.empty()) return 1;
  int64_t bytes = static_cast<int64_t>(platform::Utf8Length(text));
  return gep_codec_length_size(bytes) + bytes;
}

// The prefix counts UTF-8 bytes, not UTF-16 units: a lone U+00E9 is one unit but goes out as 02 C3
// A9.
int gep_codec_write_string(uint8_t* dst, std::u16string_view text, int64_t room) {
  std::string utf8;
  if (!text.empty()) utf8 = platform::Utf16ToUtf8(text);
  int64_t n = static_cast<int64_t>(utf8.size());
  int r = gep_codec_write_length(n, dst, room);
  if (r < 0) return r;
  if (room - r < n) return GEP_CODEC_E_SHORT;
  if (n > 0) std::memcpy(dst + r, utf8.data(), static_cast<size_t>(n));
  return static_cast<int>(r + n);
}

namespace {

// UTF-8 straight into `out`, with no temporary string: a sequence never yields more UTF-16 units
// than it has bytes, so the string is sized once and trimmed. Invalid sequences become U+FFFD and
// the decoder goes on after the offending lead byte, as platform::Utf8ToUtf16 does.
void decode_utf8_into(const uint8_t* s, size_t n, std::u16string* out) {
  out->resize(n);
  char16_t* d = out->data();
  size_t i = 0;
  size_t o = 0;
  while (i < n) {
    const uint8_t b0 = s[i];
    if (b0 < 0x80) {
      d[o++] = b0;
      ++i;
      continue;
    }
    size_t extra;
    uint32_t cp;
    uint32_t min;
    // Leads 80..C1 and F5..FF match no branch: they are continuation bytes, or could only begin
    // overlong or out-of-range forms. min is the smallest code point that needs this many bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, cp = b0 & 0x07u, min = 0x10000;
    } else {
      d[o++] = 0xFFFD;
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input is bad before any of its continuation bytes is
    // read, so s is never read past n.
    bool bad = n - i <= extra;
    for (size_t k = 1; !bad && k <= extra; ++k) {
      const uint8_t b = s[i + k];
      if ((b & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, encoded surrogates and values above U+10FFFF are refused even when their
    // bits are well formed. Only the lead is skipped: E2 82 41 gives U+FFFD, U+FFFD, 'A', while E2
    // 82 AC gives U+20AC.
    if (bad || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      d[o++] = 0xFFFD;
      ++i;
      continue;
    }
    i += extra + 1;
    if (cp < 0x10000) {
      d[o++] = static_cast<char16_t>(cp);
    } else {
      // Splits the 20 bits left into a surrogate pair: U+1F600 leaves 0xF600, giving D83D DE00.
      cp -= 0x10000;
      d[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      d[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out->resize(o);
}

}  // namespace

int gep_codec_read_string(int64_t available, const uint8_t* src, std::u16string* out) {
  int32_t n = 0;
  int r = gep_codec_read_length(src, available, &n);
  if (r < 0) return r;
  if (n == 0) return r;
  // Checked before decoding, since the decoder sizes out from n and trusts it as the input length.
  if (n > available - r) return GEP_CODEC_E_STRING;
  decode_utf8_into(src + r, static_cast<size_t>(n), out);
  return r + n;
}
