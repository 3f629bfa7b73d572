// The site's own digests of the login and room proofs (nettle MD5), computed from the account's
// password the way a real site checks them, independently of the client's code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sitesim {

std::vector<uint8_t> Md5(std::string_view bytes);
std::string Md5Hex(std::string_view bytes);

// pwdHex: MD5 hex of the password's ANSI bytes, or, with a randstr, MD5 hex of that text followed
// by the randstr's ANSI bytes. `password_md5_hex` is the first form.
std::string PasswordHex(const std::string& password_md5_hex, const std::string& randstr_ansi);
// The login proof: MD5 hex of server_id (16) | encrypt_seed (16) | pwdHex (32); a missing
// server_id or seed counts as 16 zero bytes.
std::string LoginProof(const std::vector<uint8_t>& server_id, const std::vector<uint8_t>& seed,
                       const std::string& pwd_hex);
// The room proof: raw MD5 of roomKey (16) | sessionId (16) | pwdHex | room password | room id.
std::vector<uint8_t> RoomProof(const std::vector<uint8_t>& room_key,
                               const std::vector<uint8_t>& session_id, const std::string& pwd_hex,
                               const std::string& room_password_ansi,
                               const std::string& room_id_text);
// Constant-time equality of two byte strings of the same length.
bool SameBytes(std::string_view a, std::string_view b);

}  // namespace sitesim
