/*
 * Loads and saves the login dialog's remembered accounts as a little-endian count followed by
 * fixed-size records. In memory the passwords are plain and the text fields terminated; scrambling
 * happens only on the way to and from the file bytes. Loading prefers the current file and falls
 * back to the older path, while saving writes to the current path, so an older list moves over
 * with the first save. The field helpers convert between dialog text and the fixed-width GBK
 * fields.
 */
#include "lobby/AccountList.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/base/background_file_writer.h"
#include "platform/base/file.h"
#include "platform/base/path.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"
#include "shell/TextUtil.h"

namespace {

// The scramble table of the password field. Any build that reads files of another must keep
// these values unchanged.
constexpr uint8_t kScrambleTable[64] = {
    0x5a, 0x13, 0xc7, 0x2e, 0x91, 0x4d, 0xb8, 0x06, 0xe3, 0x7f, 0x28, 0xd4, 0x61, 0x9c, 0x35, 0xfa,
    0x0b, 0x86, 0x4f, 0xe1, 0x72, 0x3d, 0xa9, 0x17, 0xc0, 0x5e, 0x93, 0x2a, 0xf6, 0x68, 0x0d, 0xb1,
    0x44, 0xdf, 0x19, 0x8a, 0x37, 0xec, 0x52, 0xa5, 0x7c, 0x03, 0xbe, 0x69, 0x21, 0xd8, 0x96, 0x4b,
    0xf0, 0x2c, 0x85, 0x5f, 0x1a, 0xc3, 0x78, 0xe6, 0x31, 0x9f, 0x0e, 0xb4, 0x63, 0xda, 0x47, 0x8d};

uint8_t ScrambleKey(size_t position) {
  // The factor 5 is odd, so the index visits all 64 table entries before repeating, and the 40
  // password positions use different ones. For position 9 the index is 48, and 9 * 29 = 261 keeps
  // only its low byte, 5.
  return static_cast<uint8_t>(kScrambleTable[(position * 5 + 3) & 63] ^ (position * 29));
}

int32_t ReadLe32(const unsigned char* p) {
  // Each byte is widened to unsigned first, since shifting a high byte by 24 as a signed int could
  // overflow. The bytes 2c 01 00 00 give 300.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(char* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// One record from its 344 file bytes; integers are little-endian whatever the host.
AccountRecord DecodeRecord(const unsigned char* p) {
  // Fields are copied one at a time by file offset, so padding in the struct does not matter. The
  // offsets must match those in EncodeRecord. Text fields may still be unterminated afterwards.
  AccountRecord r;
  std::memcpy(r.account, p, sizeof r.account);
  std::memcpy(r.nickname, p + 40, sizeof r.nickname);
  std::memcpy(r.password, p + 296, sizeof r.password);
  r.headImage = ReadLe32(p + 336);
  r.rememberPassword = ReadLe32(p + 340);
  return r;
}

void EncodeRecord(const AccountRecord& r, char* p) {
  std::memcpy(p, r.account, sizeof r.account);
  std::memcpy(p + 40, r.nickname, sizeof r.nickname);
  std::memcpy(p + 296, r.password, sizeof r.password);
  WriteLe32(p + 336, r.headImage);
  WriteLe32(p + 340, r.rememberPassword);
}

// Makes every text field a terminated string: the last byte of a full field is dropped.
template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

bool SameAccount(const AccountRecord& a, const AccountRecord& b) {
  return std::strncmp(a.account, b.account, sizeof a.account) == 0;
}

}  // namespace

// XOR with a key that depends only on the position is its own inverse, so the same call scrambles
// and restores. All 40 bytes take part, including those after the terminator.
void ScramblePassword(char (&password)[40]) {
  for (size_t i = 0; i < sizeof password; ++i)
    password[i] = static_cast<char>(static_cast<uint8_t>(password[i]) ^ ScrambleKey(i));
}

AccountLoad ParseAccountFile(std::string_view bytes, std::vector<AccountRecord>& list) {
  // Too short or too long leaves the caller's list alone, whereas a bad count further down leaves
  // it empty. The lower bound also keeps the subtraction of 4 from wrapping.
  if (bytes.size() < kAccountRecordBytes || bytes.size() > kMaxAccountFileBytes)
    return AccountLoad::kUnchanged;
  list.clear();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int32_t count = ReadLe32(data);
  const size_t body = bytes.size() - 4;
  // The stated count must match the size exactly, which keeps the loop inside the buffer: two
  // records need 4 + 688 = 692 bytes. The negative test comes before the cast to an unsigned type.
  if (body % kAccountRecordBytes != 0 || count < 0 ||
      body / kAccountRecordBytes != static_cast<size_t>(count))
    return AccountLoad::kEmptied;
  for (int32_t i = 0; i < count; ++i) {
    AccountRecord r = DecodeRecord(data + 4 + kAccountRecordBytes * static_cast<size_t>(i));
    Terminate(r.account);
    Terminate(r.nickname);
    if (r.rememberPassword != 0) {
      // Restore before terminating: the other way round, the zero in the last byte would be turned
      // into a key byte.
      ScramblePassword(r.password);
      Terminate(r.password);
    } else {
      std::memset(r.password, 0, sizeof r.password);
    }
    if (r.headImage < 1) r.headImage = 1;
    // The later of two records for one account wins and takes the later place: A, B, A becomes B,
    // A. The list never holds duplicates, so one erase is enough, and the loop must end there
    // because erasing invalidates the iterator.
    for (auto it = list.begin(); it != list.end(); ++it)
      if (SameAccount(*it, r)) {
        list.erase(it);
        break;
      }
    list.push_back(r);
  }
  return AccountLoad::kLoaded;
}

std::string SerializeAccountFile(const std::vector<AccountRecord>& list) {
  std::string out(4 + kAccountRecordBytes * list.size(), '\0');
  WriteLe32(out.data(), static_cast<int32_t>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    // Works on a copy so that the caller's list keeps its readable passwords.
    AccountRecord copy = list[i];
    // A password not meant to be remembered is blanked before scrambling, so it never reaches the
    // file.
    if (copy.rememberPassword == 0) std::memset(copy.password, 0, sizeof copy.password);
    ScramblePassword(copy.password);
    EncodeRecord(copy, out.data() + 4 + kAccountRecordBytes * i);
  }
  return out;
}

void SetAccountFieldBytes(char* field, size_t width, const CString& text) {
  // Clearing the whole field supplies the terminator and removes the rest of a longer earlier
  // text. The width test below must precede width - 1, which would wrap for zero.
  std::memset(field, 0, width);
  if (width == 0) return;
  const CStringA gbk = ToAnsiString(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.GetString());
  const size_t length = static_cast<size_t>(gbk.GetLength());
  // Whole characters only: a byte of 0x81 or above leads a two-byte character.
  size_t kept = 0;
  while (kept < length) {
    const size_t step = bytes[kept] >= 0x81 && kept + 1 < length ? 2 : 1;
    // One byte stays free for the terminator. With width 4 and two two-byte characters, the first
    // fits and the second would need 4 > 3, so 2 bytes are kept.
    if (kept + step > width - 1) break;
    kept += step;
  }
  std::memcpy(field, bytes, kept);
}

CString GetAccountField(const char* field, size_t width) {
  // A completely filled field has no terminator, so the search is bounded by the width.
  const size_t length = strnlen(field, width);
  return ToWideString(CStringA(field, static_cast<int>(length)));
}

CString CurrentAccountFilePath() {
  return GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_USER")) +
         GetConfigText(u"IDS_CONFIG_LOGINNAME");
}

CString OlderAccountFilePath() {
  return GetUserDataDir(GetConfigText(u"IDS_VERSION_BACKUP_NAME")) + u"users";
}

AccountLoad LoadAccountList(std::vector<AccountRecord>& list) {
  CString path = CurrentAccountFilePath();
  if (!FileExists(path)) path = OlderAccountFilePath();
  const std::string native = platform::NativePath(path);
  std::string bytes;
  // The list this process saved and the disk does not have yet.
  if (platform::PendingFileContent(native, bytes)) return ParseAccountFile(bytes, list);
  struct stat st {};
  // Checked before reading so that a huge file is never read into memory.
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxAccountFileBytes)
    return AccountLoad::kUnchanged;
  if (!platform::ReadWholeFile(native, bytes)) return AccountLoad::kUnchanged;
  return ParseAccountFile(bytes, list);
}

// Returning true may only mean that the list is queued for a background write; LoadAccountList
// asks for such pending content before it reads the disk.
bool SaveAccountList(const std::vector<AccountRecord>& list) {
  const std::string native = platform::NativePath(CurrentAccountFilePath());
  // Saved from the login dialog's handlers: in the background when the program saves its
  // settings so.
  if (platform::SaveSettingsFile(native, SerializeAccountFile(list), 0600)) return true;
  std::fprintf(stderr, "account list: cannot save %s\n", native.c_str());
  return false;
}
