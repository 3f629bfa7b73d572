/*
 * Turns paths between their backslash and slash forms and mends letter case against the disk. The
 * NativePath overloads and NativePathUtf8 end in Resolve, which walks a missing path one component
 * at a time and asks FindNoCase for the spelling the folder holds. NativePathAsWritten and
 * WindowsPath only convert text and never touch the disk.
 */
#include "platform/base/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/base/codepage.h"

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing and keeps its spelling.
  return lstat(path.c_str(), &st) == 0;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The entry of 'folder' that equals 'name' ignoring ASCII case, first in sorted order.
bool FindNoCase(const std::string& folder, std::string_view name, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir)) {
    if (EqualNoCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  if (matches.empty()) return false;
  // readdir gives no fixed order, so the smallest name is taken: with Skin.png and skin.PNG both
  // matching, Skin.png wins, as 'S' sorts before 's'.
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

std::string Resolve(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || Exists(path)) return path;

  const bool absolute = path.front() == '/';
  const bool trailing_slash = path.size() > 1 && path.back() == '/';
  std::string result = absolute ? "/" : "";
  bool folder_exists = true;  // whether 'result' names an existing folder
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view component(path.data() + pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;

    std::string name(component);
    if (folder_exists && component != "." && component != "..") {
      std::string candidate = result + name;
      if (!Exists(candidate)) {
        std::string found;
        if (FindNoCase(result, component, found)) name = found;
      }
    }
    result += name;
    // Once a component is missing or is not a folder, the flag stays false and the rest is copied
    // as written. With only an empty /data/Skins on disk, \Data\skins\New\a.png becomes
    // /data/Skins/New/a.png.
    if (folder_exists) {
      struct stat st;
      folder_exists = stat(result.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (pos < path.size()) result += '/';
  }
  // The loop writes a slash only when more text follows, so for 'a/b/' the last one is still
  // missing here, while for 'a//' it is already there.
  if (trailing_slash && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

}  // namespace

std::string NativePath(std::u16string_view path) { return Resolve(Utf16ToUtf8(path)); }

std::string NativePath(const WCHAR* path) {
  if (path == nullptr) return {};
  return NativePath(std::u16string_view(path));
}

std::string NativePath(const std::u16string& path) { return NativePath(std::u16string_view(path)); }

std::string NativePath(const CString& path) { return NativePath(path.view()); }

std::string NativePathUtf8(std::string_view path) { return Resolve(std::string(path)); }

std::string NativePathAsWritten(const CString& path) {
  std::string native = Utf16ToUtf8(path.view());
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::u16string WindowsPath(std::string_view posix) {
  std::u16string out = Utf8ToUtf16(posix);
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

CString DisplayPath(const CString& path) {
  if (path.IsEmpty()) return CString();
  return CString(Utf8ToUtf16(NativePath(path)));
}

}  // namespace platform
