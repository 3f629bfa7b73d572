// Small helpers shared by the platform tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/codepage.h"
#include "platform/base/file.h"

namespace platform_test {

inline std::u16string U16(std::string_view utf8) { return platform::Utf8ToUtf16(utf8); }

inline void WriteText(const std::string& path, std::string_view text) {
  // Binary mode writes the bytes unchanged, and a file already at `path` is emptied first.
  FILE* f = std::fopen(path.c_str(), "wb");
  // A file that cannot be opened is skipped silently, so the test notices only when it reads back.
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string ReadText(const std::string& path) {
  std::string out;
  platform::ReadWholeFile(path, out);
  return out;
}

}  // namespace platform_test
