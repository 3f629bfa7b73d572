// Conversions between the Windows form of a path, which client code builds and cuts with
// backslashes, and the native POSIX path the system calls take. The Windows form is the POSIX
// path with every "/" written as "\": "/home/a/b" <-> "\home\a\b".
//
// NativePath also resolves letter case: skins and data files are named with mixed case, and
// client code spells them as it likes. When the path does not exist as written, each component
// that does not exist is looked up in its folder without regard to ASCII letter case (the first
// match in sorted order wins). Components that match nothing stay as written, so a path for a
// new file inside an existing folder still resolves that folder. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

namespace platform {

// UTF-8 native path; a null pointer gives the empty string.
std::string NativePath(std::u16string_view path);
std::string NativePath(const WCHAR* path);
std::string NativePath(const std::u16string& path);
std::string NativePath(const CString& path);
// Native path with backslashes resolved the same way (for UTF-8 callers).
std::string NativePathUtf8(std::string_view path);
// The native path exactly as written, with no letter case resolved: for a file a person chose,
// which must be the file read and not another one whose name differs only in case.
std::string NativePathAsWritten(const CString& path);

// The Windows form of a native UTF-8 path.
std::u16string WindowsPath(std::string_view posix);

// A path as the desktop shows it to a person ("/home/a/b"), whichever form it was given in;
// for texts on screen and in log lines, never for building paths.
CString DisplayPath(const CString& path);

}  // namespace platform
