// The registry calls client code and the libraries make, over a per-user store of our own.
//
// Each hive is one text file under ConfigDir(): "registry-hkcu" for HKEY_CURRENT_USER and
// "registry-hklm" for HKEY_LOCAL_MACHINE; HKEY_CLASSES_ROOT is HKEY_CURRENT_USER's
// "Software\Classes". A hive is loaded on first use and saved atomically (mode 0600) after every
// change. Key and value names compare without regard to ASCII letter case and keep the case they
// were created with; subkeys enumerate in sorted order, values in the order they were first set.
// A null or empty value name is the key's default value. Every call is thread-safe (one lock).
// The program and each library keep their own copy of a hive: every change holds the hive file's
// lock (platform::FileLock) across reading the file again, changing and saving, so changes made
// by several processes at once are all kept.
//
// An HKEY from RegOpenKeyExW / RegCreateKeyExW names a key by its path; it stays valid after the
// key is deleted (calls then fail with ERROR_KEY_DELETED) and must be closed with RegCloseKey.
#pragma once

#include <cstdint>

#include "platform/base/win_types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// Access rights are accepted and not enforced. 'subkey' may be null or empty (a new handle to
// the same key). A path with an empty component (two separators in a row, a leading or a
// trailing one) gives ERROR_BADKEY; a key or value name with a lone surrogate gives
// ERROR_NO_UNICODE_TRANSLATION (the store could not give it back unchanged), here and in every call
// below that takes a name.
LSTATUS RegOpenKeyExW(HKEY root, const WCHAR* subkey, DWORD options, REGSAM sam, HKEY* out);
LSTATUS RegCreateKeyExW(HKEY root, const WCHAR* subkey, DWORD reserved, WCHAR* key_class,
                        DWORD options, REGSAM sam, void* security, HKEY* out, DWORD* disposition);
// With 'data' null only the size is reported. A buffer too small gives ERROR_MORE_DATA and the
// needed size in *size. REG_SZ data are UTF-16 bytes as they were set (normally with the
// terminator).
LSTATUS RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size);
LSTATUS RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
// *name_length: in, the buffer's size in units; out, the name's length without the terminator.
LSTATUS RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* name_length, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* name_length, DWORD* reserved,
                      WCHAR* key_class, DWORD* class_length, FILETIME* last_write);
LSTATUS RegDeleteValueW(HKEY key, const WCHAR* name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY key, const WCHAR* subkey);
// Deletes a key with everything below it; a null or empty subkey empties 'key' itself.
LSTATUS RegDeleteTreeW(HKEY key, const WCHAR* subkey);
LSTATUS RegCloseKey(HKEY key);

namespace platform {

// Drops the in-memory hives: the next call loads them again from ConfigDir(), so a test can
// point PLINOVO_CONFIG_DIR elsewhere or check what was saved. Open HKEYs stay usable.
void ResetRegistryForTests();

}  // namespace platform
