// The account list file: the accounts that have logged in on this computer, with nickname,
// head-image number and (only when the user asks for it) the password.
//
// One per-user binary file: a signed 32-bit little-endian count, then that many 344-byte
// records, no padding. Texts are GBK, NUL-terminated inside their fixed fields. The password
// field is scrambled with a fixed position-dependent table: this hides the text from a casual
// look at the file and nothing more; the file's protection is its mode (0600, owner only).
//
// Reading never trusts the file: fields are read at most their width and terminated, a file
// larger than kMaxAccountFileBytes is not read, and a password is kept only for a record that
// asks to be remembered. Saving writes a new file beside the old one and renames it over, so an
// interrupted save leaves the previous list. Safe on any thread (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CString.h"

#pragma pack(push, 1)
struct AccountRecord {
  char account[40] = {};         // GBK, at most 39 bytes
  char nickname[256] = {};       // GBK, at most 255 bytes
  char password[40] = {};        // GBK, at most 39 bytes; scrambled in the file
  int32_t headImage = 1;         // a value below 1 reads as 1
  int32_t rememberPassword = 0;  // 0 drops the password, 1 also fills it in when chosen
};
#pragma pack(pop)

static_assert(sizeof(AccountRecord) == 344);
static_assert(offsetof(AccountRecord, nickname) == 40);
static_assert(offsetof(AccountRecord, password) == 296);
static_assert(offsetof(AccountRecord, headImage) == 336);
static_assert(offsetof(AccountRecord, rememberPassword) == 340);

constexpr size_t kAccountRecordBytes = sizeof(AccountRecord);
// No real list comes near this (10,000 accounts); a larger file is not read at all.
constexpr size_t kMaxAccountFileBytes = 4 + kAccountRecordBytes * 10000;

// What ParseAccountFile did with the list.
enum class AccountLoad {
  kUnchanged,  // too short or too large: the list is as it was
  kEmptied,    // the size test failed: the list is empty
  kLoaded,     // the list holds the file's records
};

// Applies the load rules to the bytes of a file: later duplicates win and take the later place,
// a head image below 1 becomes 1, passwords are unscrambled only with the remember flag.
AccountLoad ParseAccountFile(std::string_view bytes, std::vector<AccountRecord>& list);
// The bytes of a file holding `list`, in order. A record that does not remember its password
// is written with 40 zero bytes in its place (scrambled like any other).
std::string SerializeAccountFile(const std::vector<AccountRecord>& list);

// XORs the 40 password bytes with the position key; applying it twice restores them.
void ScramblePassword(char (&password)[40]);

// A fixed text field from UTF-16: converted to GBK, cut at a character boundary so that it fits
// with its terminator, zero-filled.
template <size_t N>
void SetAccountField(char (&field)[N], const CString& text);
void SetAccountFieldBytes(char* field, size_t width, const CString& text);
// A fixed text field to UTF-16: at most the field's width, stopping at the first zero.
CString GetAccountField(const char* field, size_t width);
template <size_t N>
CString GetAccountField(const char (&field)[N]) {
  return GetAccountField(field, N);
}
template <size_t N>
void SetAccountField(char (&field)[N], const CString& text) {
  SetAccountFieldBytes(field, N, text);
}

// The file written and read first, and the one of an older version read only when the first
// does not exist (both in the user's data folders named by the text table).
CString CurrentAccountFilePath();
CString OlderAccountFilePath();

// Loads the list from the account list file; missing, short or unreadable files leave `list` as
// it was. Returns what happened.
AccountLoad LoadAccountList(std::vector<AccountRecord>& list);
// Saves the list to the current file (owner-only mode). False, with a log line, on failure; the
// previous file is then untouched.
bool SaveAccountList(const std::vector<AccountRecord>& list);
