// Where a test leaves files a person may want to look at afterwards (pictures of windows):
// the folder "test-output" beside the test program in the build tree. Never the shared
// temporary folder, where fixed names would collide between users and runs.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace plinovo_test {

// The path of `name` in the output folder, which is created when missing.
inline std::string TestOutputPath(std::string_view name) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
  folder.resize(folder.rfind('/'));
  folder += "/test-output";
  mkdir(folder.c_str(), 0755);
  return folder + "/" + std::string(name);
}

// A new folder of its own in the output folder ("<prefix>-XXXXXX"), for the files a test
// prepares (pictures, skins); empty when it cannot be made.
inline std::string MakeTestFolder(std::string_view prefix) {
  std::string pattern = TestOutputPath(std::string(prefix) + "-XXXXXX");
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace plinovo_test
