#include "shell/FileIo.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/codepage.h"

namespace shell {
namespace {
// TEMPORARY until the layer's path functions land.
std::string Native(const CString& path) {
  std::string p = platform::Utf16ToUtf8(path.view());
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}
}  // namespace

bool ReadFileBytes(const CString& path, std::string& bytes, size_t max_bytes) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad() && bytes.size() <= max_bytes;
}

bool WriteFileBytes(const CString& path, const std::string& bytes) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace shell
