// The client's tests run against the build's default site (configuration, text table, string
// table and generated skin next to the program in the build's app folder) with private user
// folders, made fresh for each test process under the test's build folder and removed at exit.
// A stand-in desktop opener ("xdg-open" that does nothing and succeeds) comes first on the
// program search path: a page a test opens neither starts a real browser nor, on a machine
// without one, brings up the no-browser box. Tests that look at opened pages install a spawn
// hook; tests of a missing browser install one that fails.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace app_test {

inline const std::string& PrivateRoot() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string& root = *new std::string([] {
    std::string pattern = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/user-XXXXXX";
    char* made = mkdtemp(pattern.data());
    std::string path = made != nullptr ? made : std::string(PLINOVO_TEST_OUTPUT_DIR);
    for (const char* sub : {"documents", "appdata", "temp", "config", "runtime", "bin"})
      std::filesystem::create_directories(path + "/" + sub);
    std::error_code ignored;
    std::filesystem::create_symlink("/bin/true", path + "/bin/xdg-open", ignored);
    const char* search = getenv("PATH");
    setenv("PATH", (path + "/bin:" + (search != nullptr ? search : "/usr/bin:/bin")).c_str(), 1);
    setenv("PLINOVO_EXE_DIR", PLINOVO_TEST_APP_DIR, 1);
    setenv("PLINOVO_DOCUMENTS_DIR", (path + "/documents").c_str(), 1);
    setenv("PLINOVO_APPDATA_DIR", (path + "/appdata").c_str(), 1);
    setenv("PLINOVO_TEMP_DIR", (path + "/temp").c_str(), 1);
    setenv("PLINOVO_CONFIG_DIR", (path + "/config").c_str(), 1);
    setenv("PLINOVO_RUNTIME_DIR", (path + "/runtime").c_str(), 1);
    setenv("PLINOVO_HEADLESS", "1", 1);
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(PrivateRoot(), ignored);
    });
    return path;
  }());
  return root;
}

inline const bool kEnvironment = !PrivateRoot().empty();

}  // namespace app_test
