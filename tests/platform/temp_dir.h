// Test fixtures for anything that touches files.
//
// TempDir: a fresh uniquely named folder under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
// IsolatedFolders: a TempDir with the program's known folders (documents, application data,
// temporary, configuration, executable) redirected into sub-folders of it through the
// PLINOVO_* variables, and the registry cache dropped on entry and exit, so a test neither sees
// nor changes the user's real files. The previous variables are put back afterwards.
// Not thread-safe: create them on the test's main thread.
#pragma once

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/registry.h"

namespace platform_test {

class TempDir {
 public:
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/plinovo-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    nftw(
        path_.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

class IsolatedFolders {
 public:
  IsolatedFolders() {
    static const std::pair<const char*, const char*> kFolders[] = {
        {"PLINOVO_DOCUMENTS_DIR", "documents"},
        {"PLINOVO_APPDATA_DIR", "appdata"},
        {"PLINOVO_TEMP_DIR", "temp"},
        {"PLINOVO_CONFIG_DIR", "config"},
        {"PLINOVO_EXE_DIR", "exe"}};
    for (const auto& [variable, folder] : kFolders) {
      const char* old = getenv(variable);
      saved_.emplace_back(variable, old != nullptr ? std::optional<std::string>(old)
                                                   : std::optional<std::string>());
      std::string path = dir_.File(folder);
      platform::MakeDirs(path, 0700);
      setenv(variable, path.c_str(), 1);
    }
    platform::ResetRegistryForTests();
  }
  ~IsolatedFolders() {
    platform::ResetRegistryForTests();
    for (const auto& [variable, old] : saved_) {
      if (old)
        setenv(variable.c_str(), old->c_str(), 1);
      else
        unsetenv(variable.c_str());
    }
  }
  IsolatedFolders(const IsolatedFolders&) = delete;
  IsolatedFolders& operator=(const IsolatedFolders&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string File(std::string_view name) const { return dir_.File(name); }
  std::string Documents() const { return dir_.File("documents"); }
  std::string AppData() const { return dir_.File("appdata"); }
  std::string Temp() const { return dir_.File("temp"); }
  std::string Config() const { return dir_.File("config"); }
  std::string Exe() const { return dir_.File("exe"); }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace platform_test
