/*
 * Locates the download folder and reads and writes the typed registry values that make up an
 * update record. The readers turn a missing value, a wrong type or a wrong size into nullopt, so
 * callers have a single failure case to handle. The writers work on a key that the caller opened
 * and must close. The functions keep no state of their own; the product name comes from the
 * library state.
 */
#include "kyupdate/update_record.h"

#include <vector>

#include "kyupdate/library_state.h"
#include "kyupdate/paths.h"
#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/known_folders.h"

namespace kyupdate {

std::u16string RecordKeyPath(const std::u16string& product) {
  return u"Software\\kyupdate\\" + product;
}

std::optional<std::string> get_update_folder_path(const std::u16string& setup) {
  const std::u16string product = ProductName();
  const auto name = PlainFileName(setup);
  const auto product_folder = PlainFileName(product);
  // The setup name may be reduced, but the product must already be a plain file name, since it
  // becomes a folder name unchanged.
  if (!name || !product_folder || *product_folder != product) return std::nullopt;
  const std::string appdata = platform::AppDataDir();
  if (appdata.empty()) return std::nullopt;
  const std::string folder = appdata + "/kyupdate/" + platform::Utf16ToUtf8(product);
  if (!platform::MakeDirs(folder, 0700)) return std::nullopt;
  return folder + "/" + platform::Utf16ToUtf8(*name);
}

std::optional<std::u16string> ReadRegString(HKEY key, const char16_t* name, size_t max_units) {
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks only for type and size, so an oversized value is refused before the
  // buffer is allocated. With max_units 32 the limit is 33 units, or 66 bytes, terminator
  // included.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ || size % 2 != 0 || size / 2 > max_units + 1) {
    return std::nullopt;
  }
  std::vector<char16_t> buffer(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  std::u16string value(buffer.data(), size / 2);
  // Stored strings may lack a terminator or hold several, so the text ends at the first NUL or at
  // the stored size.
  const size_t end = value.find(u'\0');
  if (end != std::u16string::npos) value.resize(end);
  // Catches 33 units without a terminator under a limit of 32, which pass the size check above.
  if (value.size() > max_units) return std::nullopt;
  return value;
}

std::optional<uint32_t> ReadRegDword(HKEY key, const char16_t* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

bool WriteRegString(HKEY key, const char16_t* name, const std::u16string& value) {
  // The byte count includes the terminator: "1.2" is stored as 8 bytes.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

bool WriteRegDword(HKEY key, const char16_t* name, uint32_t value) {
  const DWORD v = value;
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
         ERROR_SUCCESS;
}

bool IsRecordFresh(uint32_t written, int64_t now) {
  // Subtracting in 64 bits keeps a future time negative instead of letting it wrap. An age of
  // 201599 is fresh, 201600 is not.
  const int64_t age = now - static_cast<int64_t>(written);
  return age < 0 || age < kRecordFreshSeconds;
}

}  // namespace kyupdate
