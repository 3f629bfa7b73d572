/*
 * Converts callers' paths to native form, wraps small file operations and reduces names to their
 * last component.
 */
#include "kyupdate/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/path.h"

namespace kyupdate {

std::string NativeFilePath(std::u16string_view path) { return platform::NativePath(path); }

std::optional<uint64_t> FileSize(const std::string& native_path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file yields its target's size.
  if (::stat(native_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

void RemoveFile(const std::string& native_path) { ::unlink(native_path.c_str()); }

std::optional<std::u16string> PlainFileName(std::u16string_view name) {
  // Both separators count: "a\b/setup.exe" gives "setup.exe", while "dir/" leaves nothing and is
  // refused.
  const size_t cut = name.find_last_of(u"/\\");
  std::u16string_view last = cut == std::u16string_view::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == u"." || last == u"..") return std::nullopt;
  // A colon is refused too, so "C:x.exe" gives nullopt.
  for (char16_t c : last)
    if (c < 0x20 || c == 0x7F || c == u':') return std::nullopt;
  return std::u16string(last);
}

}  // namespace kyupdate
