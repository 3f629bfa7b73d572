// The fuzz target's own folder under the temporary folder: made on first use, named for the
// target and the process, and removed with everything in it when the program ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace plinovo_fuzz {

class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& target)
      : path_(std::filesystem::temp_directory_path() /
              (target + "-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The one folder of the program (`target` names it on the first call).
inline const std::filesystem::path& TargetFolder(const std::string& target) {
  static const FuzzFolder folder(target);
  return folder.path();
}

}  // namespace plinovo_fuzz
