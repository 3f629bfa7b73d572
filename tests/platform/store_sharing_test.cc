// The registry store and INI files are shared by every process of the user, each with its own
// copy in memory. Two processes writing different values at the same time must lose none.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/path.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"

namespace {

using platform_test::IsolatedFolders;
using platform_test::U16;

constexpr int kWritesPerProcess = 40;

std::u16string Name(char writer, int i) { return U16(std::string(1, writer) + std::to_string(i)); }

// Runs 'write' in two child processes that start together; true when both wrote everything.
// Each child is a real process with its own copy of the store, as the program and a library are.
bool RunTwoWriters(const std::function<bool(char writer)>& write) {
  int gate[2];
  if (pipe(gate) != 0) return false;
  pid_t children[2] = {-1, -1};
  const char writers[2] = {'a', 'b'};
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    if (children[i] == 0) {
      close(gate[1]);
      char go;
      const bool started = read(gate[0], &go, 1) == 0;  // the parent closing its end
      _exit(started && write(writers[i]) ? 0 : 1);
    }
  }
  close(gate[0]);
  close(gate[1]);
  bool ok = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (pid_t child : children) {
    if (child < 0) {
      ok = false;
      continue;
    }
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

TEST(StoreSharing, RegistryWritesFromTwoProcessesAreAllKept) {
  IsolatedFolders folders;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_TRUE(RunTwoWriters([key](char writer) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      const DWORD value = static_cast<DWORD>(i);
      if (RegSetValueExW(key, Name(writer, i).c_str(), 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS)
        return false;
    }
    return true;
  }));
  platform::ResetRegistryForTests();
  for (char writer : {'a', 'b'}) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      DWORD value = 0xFFFFFFFF, size = 4;
      EXPECT_EQ(RegQueryValueExW(key, Name(writer, i).c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&value), &size),
                ERROR_SUCCESS)
          << writer << i;
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

TEST(StoreSharing, ProfileWritesFromTwoProcessesAreAllKept) {
  platform_test::TempDir dir;
  const std::u16string file = platform::WindowsPath(dir.File("shared.ini"));
  ASSERT_TRUE(RunTwoWriters([&file](char writer) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      if (!WritePrivateProfileStringW(u"Shared", Name(writer, i).c_str(), Name(writer, i).c_str(),
                                      file.c_str()))
        return false;
    }
    return true;
  }));
  for (char writer : {'a', 'b'}) {
    for (int i = 0; i < kWritesPerProcess; ++i) {
      WCHAR value[16] = {};
      GetPrivateProfileStringW(u"Shared", Name(writer, i).c_str(), u"", value, 16, file.c_str());
      EXPECT_EQ(std::u16string(value), Name(writer, i));
    }
  }
  // Nothing but the file stays: no lock file, no temporary.
  std::vector<std::string> names;
  DIR* folder = opendir(dir.path().c_str());
  ASSERT_NE(folder, nullptr);
  while (dirent* entry = readdir(folder))
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
      names.push_back(entry->d_name);
  closedir(folder);
  EXPECT_EQ(names, std::vector<std::string>{"shared.ini"});
}

}  // namespace
