// What a file holds, for tests that compare files with what they expect.
#pragma once

#include <string>

#include "platform/base/file.h"

namespace app_test {

// The file's bytes; empty when it cannot be read.
inline std::string FileContents(const std::string& native_path) {
  std::string bytes;
  platform::ReadWholeFile(native_path, bytes);
  return bytes;
}

}  // namespace app_test
