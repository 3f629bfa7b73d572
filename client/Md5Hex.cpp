/*
 * Runs nettle's MD5 over one buffer in a single pass, then delivers the digest raw, as text, or
 * both. Md5HexText and Md5Bytes each ask for one of the two forms.
 */
#include "client/Md5Hex.h"

#include <algorithm>

#include "platform/base/nettle_library.h"

bool Md5Hex(const void* buffer, size_t length, char* hex, uint8_t* digest) {
  const platform::NettleApi* nettle = platform::Nettle();
  // Both outputs are filled even on failure, because Md5Bytes ignores the result and returns what
  // it finds.
  if (nettle == nullptr) {
    if (digest) std::fill(digest, digest + MD5_DIGEST_SIZE, 0);
    if (hex) hex[0] = '\0';
    return false;
  }
  md5_ctx ctx;
  nettle->nettle_md5_init(&ctx);
  // Empty input skips the update and yields the regular MD5 of no bytes.
  if (buffer && length > 0)
    nettle->nettle_md5_update(&ctx, length, static_cast<const uint8_t*>(buffer));
  uint8_t out[MD5_DIGEST_SIZE];
  nettle->nettle_md5_digest(&ctx, sizeof out, out);
  if (digest) std::copy(out, out + sizeof out, digest);
  if (hex) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof out; ++i) {
      hex[2 * i] = kDigits[out[i] >> 4];
      hex[2 * i + 1] = kDigits[out[i] & 0x0f];
    }
    hex[2 * sizeof out] = '\0';
  }
  return true;
}

std::string Md5HexText(std::string_view bytes) {
  char hex[33];
  if (!Md5Hex(bytes.data(), bytes.size(), hex, nullptr)) return std::string();
  return std::string(hex, 32);
}

Md5Digest Md5Bytes(std::string_view bytes) {
  Md5Digest digest{};
  Md5Hex(bytes.data(), bytes.size(), nullptr, digest.data());
  return digest;
}
