// MD5 (RFC 1321) and the digest text form used by the version files and the update record.
// Plain functions over a caller-owned context; no shared state, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyupdate {

struct MD5_CTX {
  uint32_t state[4];   // A, B, C, D
  uint32_t count[2];   // message length in bits, low word first
  uint8_t buffer[64];  // input not yet digested
};

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const void* data, size_t length);
// Writes the 16-byte digest and zeroes the context.
void MD5Final(uint8_t digest[16], MD5_CTX* ctx);

// Converts the first 32 characters of text (lower-case hexadecimal only) into 16 bytes.
// False at the first invalid character or when text is shorter than 32 characters.
bool md5_text_to_digest(std::u16string_view text, uint8_t digest[16]);

// True when text is exactly 32 lower-case hexadecimal characters.
bool IsMd5Text(std::u16string_view text);

// Digest of a whole file read in 32768-byte pieces; false when it cannot be opened or read.
bool Md5OfFile(const std::string& native_path, uint8_t digest[16]);

// 32 lower-case hexadecimal characters.
std::string Md5Hex(const uint8_t digest[16]);

}  // namespace kyupdate
