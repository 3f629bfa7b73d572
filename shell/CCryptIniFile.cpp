/*
 * Reads INI-style files enciphered with RC4 under a process-wide pass phrase. Load converts the
 * GBK path, reads and deciphers the file, then either parses sections or keeps the raw text for
 * GetText. Encrypt runs the same cipher the other way, so a file can be read only while the phrase
 * equals the one it was written with.
 */
#include "shell/CCryptIniFile.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/base/CString.h"
#include "platform/base/codepage.h"
#include "platform/base/nettle_library.h"
#include "shell/FileIo.h"

namespace {

// Counted in bytes of the GBK path, where a Chinese character takes two.
constexpr size_t kMaxPathBytes = 259;

std::mutex g_phrase_mutex;
// Returns a reference to shared state, so callers hold g_phrase_mutex while using it.
std::string& PassPhrase() {
  static std::string phrase = CCryptIniFile::DefaultPassPhrase();
  return phrase;
}

// The key is the MD5 digest of the phrase's bytes (no terminator), used whole as a 128-bit RC4
// key; RC4 runs as one stream over the whole file, so the same call enciphers and deciphers.
// Nothing without the cipher library.
std::optional<std::string> Rc4(std::string_view in) {
  const platform::NettleApi* nettle = platform::Nettle();
  if (nettle == nullptr) return std::nullopt;
  // Works on a copy, so the lock is not held during ciphering and a phrase change affects only
  // later calls.
  const std::string phrase = CCryptIniFile::GetPassPhrase();
  md5_ctx md5;
  nettle->nettle_md5_init(&md5);
  nettle->nettle_md5_update(&md5, phrase.size(), reinterpret_cast<const uint8_t*>(phrase.data()));
  uint8_t key[MD5_DIGEST_SIZE];
  nettle->nettle_md5_digest(&md5, sizeof key, key);

  arcfour_ctx rc4;
  nettle->nettle_arcfour_set_key(&rc4, sizeof key, key);
  std::string out(in.size(), '\0');
  nettle->nettle_arcfour_crypt(&rc4, in.size(), reinterpret_cast<uint8_t*>(out.data()),
                               reinterpret_cast<const uint8_t*>(in.data()));
  std::memset(key, 0, sizeof key);
  std::memset(&rc4, 0, sizeof rc4);
  return out;
}

// `plain` is assigned only after conversion, reading and deciphering have all succeeded.
bool Decrypt(const char* path, std::string& plain) {
  std::u16string wide;
  if (!platform::GbkToUtf16(path, wide)) return false;
  std::string cipher;
  if (!shell::ReadFileBytes(CString(wide), cipher, CCryptIniFile::kMaxTextSize)) return false;
  std::optional<std::string> deciphered = Rc4(cipher);
  if (!deciphered) return false;
  plain = std::move(*deciphered);
  return true;
}

std::string_view DropCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void ParseSections(std::string_view text, std::vector<CCryptIniFile::Section>& sections) {
  // Text ends at the first zero byte, as a C string would; anything after it is ignored.
  text = text.substr(0, text.find('\0'));
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = DropCarriageReturn(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = name.substr(0, name.find(']'));
      sections.push_back({std::string(name), {}});
      continue;
    }
    // Splits at the first equals sign without trimming: "a=b=c" gives key "a" and value "b=c".
    // Lines without one, or before the first section, are dropped; repeated keys stay as separate
    // entries in file order.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || sections.empty()) continue;
    sections.back().entries.emplace_back(std::string(line.substr(0, equals)),
                                         std::string(line.substr(equals + 1)));
  }
}

}  // namespace

std::optional<std::string> CCryptIniFile::Encrypt(std::string_view plain) { return Rc4(plain); }

const char* CCryptIniFile::DefaultPassPhrase() { return "~?=+-_;:(5820647193)"; }

// Affects every CCryptIniFile in the process, not one object.
void CCryptIniFile::SetPassPhrase(std::string_view phrase) {
  std::lock_guard<std::mutex> lock(g_phrase_mutex);
  PassPhrase().assign(phrase);
}

std::string CCryptIniFile::GetPassPhrase() {
  std::lock_guard<std::mutex> lock(g_phrase_mutex);
  return PassPhrase();
}

int CCryptIniFile::Load(int mode, const char* path) {
  // A failed load therefore leaves no sections, while text_ changes only on a successful raw-text
  // load.
  sections.clear();
  if (path == nullptr || path[0] == '\0' || std::strlen(path) > kMaxPathBytes) return 0;
  std::string plain;
  if (!Decrypt(path, plain)) return 0;
  switch (mode) {
    case kSections:
      ParseSections(plain, sections);
      return sections.empty() ? 0 : 1;
    case kRawText:
      text_ = plain.substr(0, plain.find('\0'));
      return 1;
    default:
      // Other modes only confirm that the file could be read and deciphered; nothing is kept.
      return 1;
  }
}

bool CCryptIniFile::GetText(char* buffer, size_t buffer_size) const {
  // The terminator needs its own byte: 10 bytes of text need a buffer of 11. Empty text also
  // returns false.
  if (text_.empty() || buffer == nullptr || buffer_size < text_.size() + 1) return false;
  std::memcpy(buffer, text_.c_str(), text_.size() + 1);
  return true;
}
