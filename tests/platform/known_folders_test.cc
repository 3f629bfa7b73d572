/*
 * Checks where the platform layer places its folders and how the Windows-style calls report them.
 * Environment variables are set for the length of a test, and the folder functions are then called
 * again in the same process, so they must follow changes in the environment and on disk. The
 * Windows calls are compared with the converted form of the same paths, including what they return
 * for short buffers.
 */
#include "platform/base/known_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"
#include "tests/scoped_env.h"

namespace {

using platform_test::IsolatedFolders;
using platform_test::TempDir;
using platform_test::U16;

TEST(KnownFoldersTest, OverridesAndWindowsForms) {
  IsolatedFolders folders;
  EXPECT_EQ(platform::DocumentsDir(), folders.Documents());
  EXPECT_EQ(platform::AppDataDir(), folders.AppData());
  EXPECT_EQ(platform::TempDir(), folders.Temp());
  EXPECT_EQ(platform::ConfigDir(), folders.Config());
  EXPECT_EQ(platform::ExecutableDir(), folders.Exe());

  WCHAR buffer[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
  EXPECT_EQ(std::u16string(buffer), platform::WindowsPath(folders.Documents()));
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, buffer), S_OK);
  EXPECT_EQ(std::u16string(buffer), platform::WindowsPath(folders.AppData()));
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x26, nullptr, 0, buffer), E_FAIL);

  // On success the result is the length without the terminator; for a short buffer it is the size
  // needed, terminator included, hence the extra 1 below.
  DWORD n = GetTempPathW(MAX_PATH, buffer);
  std::u16string temp = platform::WindowsPath(folders.Temp()) + u"\\";
  EXPECT_EQ(std::u16string(buffer), temp);
  EXPECT_EQ(n, temp.size());
  EXPECT_EQ(GetTempPathW(3, buffer), temp.size() + 1);  // too small: the size needed
}

TEST(KnownFoldersTest, ModuleFileNameIsTheExecutableAndTruncates) {
  IsolatedFolders folders;
  WCHAR buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::u16string path = platform::WindowsPath(platform::ExecutablePath());
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(buffer, n), path);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(path.rfind(platform::WindowsPath(folders.Exe()) + u"\\", 0), 0u);
  // Four units hold three characters and the terminator. Unlike GetTempPathW, the call returns the
  // buffer size rather than the size needed, so only the last error tells truncation from a fit.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer), path.substr(0, 3));
}

TEST(KnownFoldersTest, XdgDefaults) {
  TempDir home;
  plinovo_test::ScopedEnv documents("PLINOVO_DOCUMENTS_DIR", nullptr);
  plinovo_test::ScopedEnv appdata("PLINOVO_APPDATA_DIR", nullptr);
  plinovo_test::ScopedEnv config("PLINOVO_CONFIG_DIR", nullptr);
  plinovo_test::ScopedEnv home_env("HOME", home.path().c_str());
  plinovo_test::ScopedEnv xdg_config("XDG_CONFIG_HOME", nullptr);
  plinovo_test::ScopedEnv xdg_data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(platform::DocumentsDir(), home.File("Documents"));
  EXPECT_EQ(platform::AppDataDir(), home.File(".local/share"));
  EXPECT_EQ(platform::ConfigDir(), home.File(".config/plinovo"));

  ASSERT_TRUE(platform::MakeDirs(home.File(".config")));
  // Written after the first look-up on purpose: the new documents folder must be picked up
  // although the default was already returned once.
  platform_test::WriteText(home.File(".config/user-dirs.dirs"),
                           "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(platform::DocumentsDir(), home.File("Dokumente"));

  // The trailing slash must be dropped from the result. This later object is destroyed before
  // xdg_data, so the variable's earlier states are restored in the right order.
  plinovo_test::ScopedEnv xdg_data2("XDG_DATA_HOME", "/srv/data/");
  EXPECT_EQ(platform::AppDataDir(), "/srv/data");
}

TEST(KnownFoldersTest, TempIsPrivateAndNeverAForeignLink) {
  TempDir base;
  plinovo_test::ScopedEnv temp_override("PLINOVO_TEMP_DIR", nullptr);
  plinovo_test::ScopedEnv tmpdir("TMPDIR", base.path().c_str());
  const std::string expected = base.File("plinovo-" + std::to_string(geteuid()));

  // Someone planted a link under the predictable name: it must not be used.
  TempDir elsewhere;
  // The link leads to a real, writable folder, so a check that followed links would accept it.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), expected.c_str()), 0);
  std::string dir = platform::TempDir();
  EXPECT_NE(dir, expected);
  EXPECT_FALSE(dir.empty());
  // Removes only the link, freeing the name so that the next call can create a real folder there.
  unlink(expected.c_str());

  dir = platform::TempDir();
  EXPECT_EQ(dir, expected);
  struct stat st;
  // lstat does not follow links, so S_ISDIR proves the path itself is a folder.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  chmod(dir.c_str(), 0777);  // loosened by someone: tightened again
  EXPECT_EQ(platform::TempDir(), expected);
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
