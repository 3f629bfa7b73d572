#include "tools/sitesim/digest.h"

#include <nettle/md5.h>

#include "tools/sitesim/text.h"

namespace sitesim {

std::vector<uint8_t> Md5(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::vector<uint8_t> out(MD5_DIGEST_SIZE);
  md5_digest(&ctx, out.size(), out.data());
  return out;
}

std::string Md5Hex(std::string_view bytes) { return HexLower(Md5(bytes)); }

std::string PasswordHex(const std::string& password_md5_hex, const std::string& randstr_ansi) {
  if (randstr_ansi.empty()) return password_md5_hex;
  return Md5Hex(password_md5_hex + randstr_ansi);
}

namespace {
std::string Block16(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 16) return std::string(16, '\0');
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

std::string LoginProof(const std::vector<uint8_t>& server_id, const std::vector<uint8_t>& seed,
                       const std::string& pwd_hex) {
  return Md5Hex(Block16(server_id) + Block16(seed) + pwd_hex);
}

std::vector<uint8_t> RoomProof(const std::vector<uint8_t>& room_key,
                               const std::vector<uint8_t>& session_id, const std::string& pwd_hex,
                               const std::string& room_password_ansi,
                               const std::string& room_id_text) {
  return Md5(Block16(room_key) + Block16(session_id) + pwd_hex + room_password_ansi + room_id_text);
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace sitesim
