/*
 * Builds the digests that answer the site's login and room challenges. PasswordHex comes first:
 * its text is what LoginProof and RoomProof take as pwdHex and append after two 16-byte blocks.
 * RoomKeyFromText supplies a key of the width RoomProof expects.
 */
#include "lobby/LobbyProof.h"

#include <cstring>

#include "shell/TextUtil.h"

namespace {

std::string Ansi(const CString& text) {
  const CStringA ansi = ToAnsiString(text);
  return std::string(ansi.GetString(), static_cast<size_t>(ansi.GetLength()));
}

std::string Block16(const std::vector<uint8_t>& bytes) {
  // A wrong length becomes zeros instead of being cut or padded, so the fields behind it keep
  // their offsets in the hashed block.
  if (bytes.size() != 16) return std::string(16, '\0');
  return std::string(bytes.begin(), bytes.end());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PasswordHex(const CString& password, const CStringA& randstr) {
  const std::string first = Md5HexText(Ansi(password));
  if (randstr.IsEmpty()) return first;
  return Md5HexText(first + std::string(randstr.GetString(), randstr.GetLength()));
}

std::string LoginProof(const std::vector<uint8_t>& serverId, const std::vector<uint8_t>& seed,
                       const std::string& pwdHex) {
  std::string block = Block16(serverId) + Block16(seed) + pwdHex;
  // 16 + 16 + 32 already makes 64; the resize only matters for a pwdHex of another length.
  block.resize(64, '\0');
  return Md5HexText(block);
}

Md5Digest RoomProof(const std::vector<uint8_t>& roomKey, const std::vector<uint8_t>& sessionId,
                    const std::string& pwdHex, const CString& roomPassword,
                    const CString& roomIdText) {
  std::string block = Block16(roomKey) + Block16(sessionId) + pwdHex;
  if (!roomPassword.IsEmpty()) block += Ansi(roomPassword);
  block += Ansi(roomIdText);
  return Md5Bytes(block);
}

int HexToBytes(uint8_t* buffer, size_t size, const char* text, size_t count) {
  if (!buffer || !text || size < (count + 1) / 2) return -1;
  size_t byte = (count + 1) / 2;
  bool low = true;
  // Example: "1A3" fills two bytes. 3 sets byte 1, A raises it to 0xA3, and 1 sets byte 0 to 0x01.
  // The low digit assigns, so old buffer contents don't mix in.
  for (size_t i = count; i-- > 0;) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return -1;
    if (low) {
      --byte;
      buffer[byte] = static_cast<uint8_t>(digit);
    } else {
      buffer[byte] = static_cast<uint8_t>(buffer[byte] + (digit << 4));
    }
    low = !low;
  }
  return 0;
}

std::vector<uint8_t> RoomKeyFromText(const CString& text) {
  std::vector<uint8_t> key(16, 0);
  const std::string ansi = Ansi(text);
  if (ansi.size() >= 32) HexToBytes(key.data(), key.size(), ansi.data(), 32);
  return key;
}
