// CRegisterKey: one open registry key of the client's settings (the user's settings and the
// saved server list live under the key named by the text table).
//
// The key is opened (or created) by Create and closed by the destructor only. Every operation
// returns the registry's result code unchanged (0 on success); nothing is thrown or logged.
// Using an object whose Create failed passes a null key on, which the registry refuses with
// its own code. UI thread (the registry itself is thread-safe).
#pragma once

#include "platform/base/CString.h"
#include "platform/base/registry.h"

class CRegisterKey {
 public:
  CRegisterKey();
  virtual ~CRegisterKey();
  CRegisterKey(const CRegisterKey&) = delete;
  CRegisterKey& operator=(const CRegisterKey&) = delete;

  // Keeps the subkey name, then creates or opens root\subkey with the given access rights.
  LONG Create(HKEY root, const CString& subkey, REGSAM access);

  // At most 255 characters: a longer value fails (ERROR_MORE_DATA) and leaves `out` unchanged.
  // On success `out` holds the text up to its first terminator.
  LONG ReadString(const CString& name, CString& out);
  // A REG_SZ of (length + 1) * 2 bytes, the terminator included.
  LONG WriteString(const CString& name, const CString& text);
  // Reads 4 bytes whatever the value's type.
  LONG ReadDword(const CString& name, DWORD& out);
  LONG WriteDword(const CString& name, DWORD value);
  LONG DeleteValue(const CString& name);

  HKEY key() const { return key_; }
  const CString& subkey() const { return subkey_; }

 private:
  HKEY key_ = nullptr;
  CString subkey_;
};
