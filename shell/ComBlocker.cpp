/*
 * Gathers class ids from a text file and two registry keys into one ordered set, then hands a
 * lookup in that set to the COM creation filter. Both sources go through the same parse, which
 * drops text that is not a class id, so a bad entry costs only itself. The set is complete before
 * the filter is installed and is constant from then on, so lookups need no lock.
 */
#include "shell/ComBlocker.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/com.h"
#include "platform/base/file.h"
#include "platform/base/registry.h"
#include "shell/FileUtil.h"

namespace {

// The class id's 16 bytes in memory order, compared as a byte string.
using ClassKey = std::array<uint8_t, 16>;
using ClassSet = std::set<ClassKey>;

constexpr size_t kLineBytes = 8192;  // one read takes at most 8,191 bytes
constexpr DWORD kValueNameUnits = 160;
constexpr const char16_t* kSearchHooksKey = u"Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

// std::set needs an ordering, which a byte array has and CLSID lacks. The static_assert keeps the
// copy from leaving key bytes unset or reading past the id.
ClassKey KeyOf(const CLSID& clsid) {
  ClassKey key;
  static_assert(sizeof(CLSID) == sizeof(ClassKey));
  std::memcpy(key.data(), &clsid, key.size());
  return key;
}

void AddIfClassId(const std::u16string& text, ClassSet& set) {
  CLSID clsid;
  if (CLSIDFromString(text.c_str(), &clsid) == S_OK) set.insert(KeyOf(clsid));
}

// The result is a view into the caller's buffer, valid only until the next line is read into it. A
// line of blanks alone gives an empty view; a tab, "{id}" and CR LF give "{id}".
std::string_view Trim(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

void ReadListFile(ClassSet& set) {
  const CString path = GetAppFilePath(u"dis_com_list.list");
  std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.GetString(), u"rt"), fclose);
  if (!file) return;
  char line[kLineBytes];
  while (fgets(line, sizeof line, file.get()) != nullptr) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    AddIfClassId(platform::Utf8ToUtf16(text), set);
  }
}

void ReadSearchHooks(HKEY root, ClassSet& set) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kSearchHooksKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    WCHAR name[kValueNameUnits];
    // RegEnumValueW replaces the length with that of the name it found, so the full buffer size
    // must be set again on each pass.
    DWORD length = kValueNameUnits;
    const LSTATUS status =
        RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // too long to be a class id
    if (status != ERROR_SUCCESS) break;
    AddIfClassId(std::u16string(name, length), set);
  }
  RegCloseKey(key);
}

}  // namespace

int InstallComBlocker() {
  auto set = std::make_shared<ClassSet>();
  ReadListFile(*set);
  ReadSearchHooks(HKEY_LOCAL_MACHINE, *set);
  ReadSearchHooks(HKEY_CURRENT_USER, *set);
  // The filter owns its own copy of the set, which nothing changes afterwards.
  std::shared_ptr<const ClassSet> blocked = std::move(set);
  platform::SetComCreationFilter(
      [blocked](const CLSID& clsid) { return blocked->count(KeyOf(clsid)) != 0; });
  return 1;
}
