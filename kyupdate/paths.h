// Path helpers of the update library: UTF-16 paths as callers give them (backslashes or slashes)
// to native UTF-8 paths, the folders the library works in, and small file operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kyupdate {

// A caller's UTF-16 path (Windows form or POSIX form) as a native UTF-8 path.
std::string NativeFilePath(std::u16string_view path);

// Size of a regular file, nullopt when it does not exist or is not a regular file.
std::optional<uint64_t> FileSize(const std::string& native_path);

// Removes a file; missing files are fine.
void RemoveFile(const std::string& native_path);

// Reduces a setup name taken from a version file or the record to a plain file name: the last
// component after any "/" or "\". Empty, ".", ".." and names with control characters give nullopt.
std::optional<std::u16string> PlainFileName(std::u16string_view name);

}  // namespace kyupdate
