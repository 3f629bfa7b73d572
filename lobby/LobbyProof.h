// LobbyProof: the challenge answers the site checks. The password never travels: the login
// sends an MD5 over the server's challenge and the password's digest, and the room login a
// digest over the room key, the session id and the same password digest. Texts are converted
// to the ANSI code page before hashing, as the site does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/Md5Hex.h"
#include "platform/base/CString.h"

// The password digest of both proofs: MD5 hex of the ANSI password; when the site sent a
// non-empty randstr, MD5 hex of that text followed by randstr.
std::string PasswordHex(const CString& password, const CStringA& randstr);

// MD5 hex of the 64-byte block: server id (16), encrypt seed (16), pwdHex (32). A server id or
// seed that is not exactly 16 bytes (or none) counts as 16 zero bytes.
std::string LoginProof(const std::vector<uint8_t>& serverId, const std::vector<uint8_t>& seed,
                       const std::string& pwdHex);

// Raw MD5 of room key (16) + session id (16) + pwdHex + the ANSI room password (only when one
// was typed) + the ANSI room id text.
Md5Digest RoomProof(const std::vector<uint8_t>& roomKey, const std::vector<uint8_t>& sessionId,
                    const std::string& pwdHex, const CString& roomPassword,
                    const CString& roomIdText);

// Reads `count` hexadecimal characters of `text` into `buffer` (`size` bytes), working from the
// last character (a low digit) to the first; an odd count reads as if a zero digit led.
// Returns 0, or -1 for a missing buffer or text, a buffer smaller than (count + 1) / 2 or a
// character that is not a hexadecimal digit (bytes already written keep their new values).
int HexToBytes(uint8_t* buffer, size_t size, const char* text, size_t count);

// The 16-byte room key of an enter-room answer: the first 32 characters of the ANSI text read
// as hexadecimal; all zero when the text is shorter.
std::vector<uint8_t> RoomKeyFromText(const CString& text);
