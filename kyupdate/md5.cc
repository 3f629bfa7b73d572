/*
 * Computes MD5 digests piece by piece, converts them to and from hexadecimal text, and checks
 * files against an expected digest. A context goes through MD5Init, any number of MD5Update calls
 * and one MD5Final, which wipes it, so reuse starts at MD5Init again. MD5Update feeds whole
 * 64-byte blocks to Transform and carries the remainder in the context's buffer. Md5OfFile runs
 * that sequence over a file, and kyupdate_check_md5 compares its result.
 */
#include "kyupdate/md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kyupdate/kyupdate.h"
#include "kyupdate/paths.h"

namespace kyupdate {
namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321, as tables.
constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must be 1 to 31, because shifting a 32-bit value by 32 is undefined; the shift table stays
// within 4 to 23.
inline uint32_t Rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t m[16];
  // Assembles the words low byte first by shifting, so the result does not depend on the machine's
  // byte order or on the block's alignment.
  for (int i = 0; i < 16; ++i) {
    m[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) |
           (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps uses its own mixing function and reads all 16 words once in its own
    // order: steps 16, 17 and 18 take words 1, 6 and 11.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t next = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the previous state, which chains each block to all those before
  // it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Upper-case digits give -1 too, so a digest text written in capitals is rejected.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

void MD5Init(MD5_CTX* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->count[0] = ctx->count[1] = 0;
  std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void MD5Update(MD5_CTX* ctx, const void* data, size_t length) {
  const auto* in = static_cast<const uint8_t*>(data);
  // The bit count also tells how full the buffer is: after 100 bytes it is 800, and 800 / 8 mod 64
  // gives 36 bytes waiting.
  size_t used = (ctx->count[0] >> 3) & 0x3F;
  // Added as one 64-bit number so that a carry out of the low word reaches the high word.
  const uint64_t bits = (static_cast<uint64_t>(ctx->count[1]) << 32 | ctx->count[0]) +
                        (static_cast<uint64_t>(length) << 3);
  ctx->count[0] = static_cast<uint32_t>(bits);
  ctx->count[1] = static_cast<uint32_t>(bits >> 32);
  if (used) {
    const size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(ctx->buffer + used, in, take);
    used += take;
    in += take;
    length -= take;
    // The block is still incomplete and all input has been taken; the bytes wait for the next
    // call.
    if (used < 64) return;
    Transform(ctx->state, ctx->buffer);
  }
  for (; length >= 64; in += 64, length -= 64) Transform(ctx->state, in);
  if (length) std::memcpy(ctx->buffer, in, length);
}

void MD5Final(uint8_t digest[16], MD5_CTX* ctx) {
  uint8_t length_bytes[8];
  // The length is saved before padding, since the MD5Update calls below advance the count.
  for (int i = 0; i < 4; ++i) {
    length_bytes[i] = static_cast<uint8_t>(ctx->count[0] >> (8 * i));
    length_bytes[4 + i] = static_cast<uint8_t>(ctx->count[1] >> (8 * i));
  }
  // Pad with 0x80 then zeroes to 56 bytes mod 64, then the 64-bit bit count.
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = (ctx->count[0] >> 3) & 0x3F;
  // Always adds at least one byte and leaves 8 free for the length: with 3 bytes used it pads 53
  // to reach 56, with 60 used it pads 60 to reach 120, in the following block.
  MD5Update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
  MD5Update(ctx, length_bytes, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<uint8_t>(ctx->state[i] >> (8 * j));
  // Volatile writes so the clearing of key material is not optimised away.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(ctx);
  for (size_t i = 0; i < sizeof *ctx; ++i) p[i] = 0;
}

// Bytes before a bad character are already stored when it returns false, so digest is usable only
// after true.
bool md5_text_to_digest(std::u16string_view text, uint8_t digest[16]) {
  if (text.size() < 32) return false;
  for (int i = 0; i < 16; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    digest[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool IsMd5Text(std::u16string_view text) {
  uint8_t unused[16];
  // The exact size is tested here because the conversion itself ignores anything after 32
  // characters.
  return text.size() == 32 && md5_text_to_digest(text, unused);
}

bool Md5OfFile(const std::string& native_path, uint8_t digest[16]) {
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  MD5_CTX ctx;
  MD5Init(&ctx);
  uint8_t piece[32768];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    // A read interrupted by a signal has consumed nothing, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    MD5Update(&ctx, piece, static_cast<size_t>(n));
  }
  ::close(fd);
  // Runs after a read error as well, so digest is filled either way and only the return value
  // tells whether it covers the whole file.
  MD5Final(digest, &ctx);
  return ok;
}

std::string Md5Hex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace kyupdate

extern "C" BOOL kyupdate_check_md5(const WCHAR* file, const unsigned char md5[16]) {
  if (!file || !md5) return 0;
  uint8_t digest[16];
  // A file that cannot be opened or read counts as a mismatch.
  if (!kyupdate::Md5OfFile(kyupdate::NativeFilePath(file), digest)) return 0;
  return std::memcmp(digest, md5, 16) == 0 ? 1 : 0;
}
