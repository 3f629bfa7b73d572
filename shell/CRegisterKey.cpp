/*
 * Holds one registry handle that Create obtains, the value methods pass on and the destructor
 * closes. The read methods write to out only on success. Sizes passed to the registry are in
 * bytes, not characters, hence the arithmetic with sizeof(WCHAR).
 */
#include "shell/CRegisterKey.h"

#include <cstring>

namespace {
// The longest string value the client reads: 255 characters and the terminator.
constexpr DWORD kStringBytes = 512;
}  // namespace

CRegisterKey::CRegisterKey() = default;

CRegisterKey::~CRegisterKey() {
  if (key_ != nullptr) RegCloseKey(key_);
}

LONG CRegisterKey::Create(HKEY root, const CString& subkey, REGSAM access) {
  subkey_ = subkey;
  DWORD disposition = 0;
  HKEY opened = nullptr;
  LONG result = RegCreateKeyExW(root, subkey.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                access, nullptr, &opened, &disposition);
  // The old key is closed only once the new one is open, so a failed Create leaves the earlier
  // handle in place.
  if (result == ERROR_SUCCESS) {
    // A second Create on the same object must not leak the first key.
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = opened;
  }
  return result;
}

LONG CRegisterKey::ReadString(const CString& name, CString& out) {
  // The buffer has 257 characters but only 512 bytes, or 256 characters, are offered to the
  // registry, which leaves index 256 free for the terminator.
  WCHAR buffer[kStringBytes / sizeof(WCHAR) + 1] = {};
  DWORD size = kStringBytes;
  DWORD type = 0;
  LONG result = RegQueryValueExW(key_, name.GetString(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS) return result;
  buffer[kStringBytes / sizeof(WCHAR)] = 0;  // a value without terminator still ends here
  out = CString(buffer);
  return result;
}

LONG CRegisterKey::WriteString(const CString& name, const CString& text) {
  // The terminator counts too: a text of 2 characters is written as 6 bytes.
  const DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(WCHAR));
  return RegSetValueExW(key_, name.GetString(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.GetString()), bytes);
}

LONG CRegisterKey::ReadDword(const CString& name, DWORD& out) {
  // Starting from 0 matters for a stored value shorter than 4 bytes, which leaves the remaining
  // bytes untouched.
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  LONG result = RegQueryValueExW(key_, name.GetString(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(&value), &size);
  if (result == ERROR_SUCCESS) out = value;
  return result;
}

LONG CRegisterKey::WriteDword(const CString& name, DWORD value) {
  return RegSetValueExW(key_, name.GetString(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value));
}

LONG CRegisterKey::DeleteValue(const CString& name) {
  return RegDeleteValueW(key_, name.GetString());
}
