// INI files with the semantics of the Windows profile calls, which client code relies on:
// - section and key names compare without regard to ASCII letter case; the first match wins;
// - a null section lists the section names, a null key lists the keys of the section, each
//   name terminated and the list ended by one more terminator;
// - a missing file, section or key gives the default (null = empty) without its trailing
//   blanks; a value loses the blanks around it and one pair of enclosing quotes (" or ');
// - results are truncated to size - 1 units (lists to size - 2, ending in two terminators) and
//   the return value is then size - 1 (size - 2); otherwise it is the length without the
//   terminator;
// - writing with a null key deletes the section, with a null value deletes the key; a missing
//   file is created (its folder must exist); new sections go at the end, new keys after the
//   last key of their section; comments (";") and every other line are kept.
// Files are read as UTF-8 (a UTF-16 file with a byte-order mark is read too) and written in the
// encoding and with the line ends they had (each line its own, new lines the first line's); a
// line whose bytes are not UTF-8 reads with U+FFFD in their place and is written back byte for
// byte while no write replaces it. Writes go
// through an atomic replace (in the background when the program asks,
// background_file_writer.h). Writers in every process are serialised; readers always see a
// whole file.
#pragma once

#include <cstddef>

#include "platform/base/win_types.h"

DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* default_value,
                               WCHAR* out, DWORD size, const WCHAR* file);
// Leading blanks, an optional sign and decimal digits; the default when the key is missing or
// its value empty, 0 when the value starts with something else.
UINT GetPrivateProfileIntW(const WCHAR* section, const WCHAR* key, INT default_value,
                           const WCHAR* file);
// FALSE with ERROR_INVALID_PARAMETER for a null section (when not all three are null) and for
// names or values that would break the file's lines or not read back as written: a line break
// anywhere, "=" in a key, a key that begins with "[" or ";", "]" in a section name, blanks
// before or after a key or section name. The file's lock (platform::FileLock) is held from
// reading to saving, so writes by several processes at once all arrive.
BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value,
                                const WCHAR* file);
// Several writes of WritePrivateProfileString's kinds (a null key deletes the section, a null
// value the key) applied in order to one file and saved in one atomic replace, so readers and a
// crash see all of them or none. Every write is checked first: one that the single call would
// refuse fails the whole call (ERROR_INVALID_PARAMETER) and nothing is written.
struct ProfileWrite {
  const WCHAR* section;
  const WCHAR* key;
  const WCHAR* value;
};
BOOL WritePrivateProfileStrings(const WCHAR* file, const ProfileWrite* writes, size_t count);
DWORD GetPrivateProfileSectionNamesW(WCHAR* out, DWORD size, const WCHAR* file);
