// Md5Hex: the MD5 digest (RFC 1321) of a byte buffer and its text of 32 lower-case hexadecimal
// characters. The site's login and room proofs and the page sign are built from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using Md5Digest = std::array<uint8_t, 16>;

// Writes the 16-byte digest to `digest` (may be null) and the 32 hexadecimal characters plus a
// terminating zero to `hex` (33 bytes; may be null). A null buffer is read as no bytes. False,
// with an empty text and a zero digest, when the hashing library cannot be loaded.
bool Md5Hex(const void* buffer, size_t length, char* hex, uint8_t* digest);

// The same over a byte string: the 32-character text (empty without the hashing library), or
// the raw digest (zero without it).
std::string Md5HexText(std::string_view bytes);
Md5Digest Md5Bytes(std::string_view bytes);
