/*
 * Runs the file helpers on real files, folders, links and a FIFO inside a temporary folder. Each
 * test builds its scene through Native paths and then asks the helper with the Windows form of the
 * same path. Results are checked on disk as well as by return value where a helper creates or
 * deletes something. The digest test replaces the hashing library for a moment and must load the
 * real one again before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/base/nettle_library.h"
#include "shell/FileUtil.h"
#include "tests/shell/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using FileUtilTest = TempFolderTest;

TEST_F(FileUtilTest, FileAndPathExists) {
  WriteFile("file.txt", "x");
  fs::create_directory(Native("Folder"));
  EXPECT_TRUE(FileExists(Windows("file.txt")));
  EXPECT_TRUE(FileExists(Windows("FILE.TXT")));  // letter case is resolved
  EXPECT_FALSE(FileExists(Windows("Folder")));
  EXPECT_FALSE(FileExists(Windows("missing")));
  EXPECT_FALSE(FileExists(u""));

  EXPECT_TRUE(PathExists(Windows("Folder")));
  // A closing backslash is accepted after a folder's name, but a backslash alone counts as no
  // path.
  EXPECT_TRUE(PathExists(Windows("Folder") + u"\\"));
  EXPECT_FALSE(PathExists(Windows("file.txt")));
  EXPECT_FALSE(PathExists(Windows("missing")));
  EXPECT_FALSE(PathExists(u""));
  EXPECT_FALSE(PathExists(u"\\"));
}

TEST_F(FileUtilTest, DeleteDirectoryNeverFollowsLinksOut) {
  fs::create_directories(Native("outside/keep"));
  WriteFile("outside/keep/precious.txt", "x");
  fs::create_directories(Native("victim/sub/deeper"));
  WriteFile("victim/a.txt", "a");
  WriteFile("victim/sub/deeper/b.txt", "b");
  // Both links lead out of the tree, one to a folder and one to a file. They must go with the tree
  // while their targets stay.
  fs::create_directory_symlink(Native("outside"), Native("victim/sub/link"));
  fs::create_symlink(Native("outside/keep/precious.txt"), Native("victim/file-link"));

  DeleteDirectory(Windows("victim"));
  EXPECT_FALSE(fs::exists(Native("victim")));
  EXPECT_TRUE(fs::exists(Native("outside/keep/precious.txt")));

  // A folder that is itself a link is not emptied through it.
  fs::create_directory_symlink(Native("outside"), Native("alias"));
  // With a closing separator, POSIX path lookup follows a link to its folder, so this spelling is
  // the one most likely to empty the target.
  DeleteDirectory(Windows("alias") + u"\\");
  EXPECT_TRUE(fs::exists(Native("outside/keep/precious.txt")));
  // Neither call has a result to check; they only have to return normally.
  DeleteDirectory(u"");
  DeleteDirectory(Windows("missing"));
}

using EnvFolderTest = TempFolderTest;

TEST_F(EnvFolderTest, UserDataDirIsCreatedUnderDocuments) {
  setenv("PLINOVO_DOCUMENTS_DIR", Native("docs").c_str(), 1);  // put back by the fixture
  // Only the documents folder exists beforehand, so both levels below it have to be created by the
  // call.
  fs::create_directory(Native("docs"));
  const CString dir = GetUserDataDir(u"\\Plinovo\\user\\");
  EXPECT_EQ(dir, Windows("docs") + u"\\Plinovo\\user\\");
  EXPECT_TRUE(fs::is_directory(Native("docs/Plinovo/user")));
  EXPECT_EQ(GetUserDataDir(u"\\Plinovo\\user\\"), dir);  // existing: unchanged
}

TEST_F(EnvFolderTest, AppFilePath) {
  EXPECT_EQ(GetAppFilePath(u"config.xml"), Windows("exe/config.xml"));
  // A null name gives the folder alone, with its closing separator.
  EXPECT_EQ(GetAppFilePath(nullptr), Windows("exe/"));
}

TEST_F(FileUtilTest, FileMD5) {
  WriteFile("empty", "");
  WriteFile("abc", "abc");
  WriteFile("big", std::string(10000, 'a'));  // spans several read blocks
  // An empty file has a digest of its own; empty text is kept for files that could not be hashed.
  EXPECT_EQ(GetFileMD5(Windows("empty")), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GetFileMD5(Windows("abc")), u"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(GetFileMD5(Windows("big")), u"0d0c9c4db6953fee9e03f528cafd7d3e");
  EXPECT_EQ(GetFileMD5(Windows("missing")), u"");
  // A FIFO nobody writes to, or a folder, in the package's place: no digest, and no wait.
  ASSERT_EQ(::mkfifo(Native("pipe").c_str(), 0600), 0);
  // An ordinary blocking open for reading would wait here for a writer, and the test would hang
  // instead of failing.
  EXPECT_EQ(GetFileMD5(Windows("pipe")), u"");
  fs::create_directories(Native("a-folder"));
  EXPECT_EQ(GetFileMD5(Windows("a-folder")), u"");
  // Without the hashing library (loaded when first needed) there is no digest to compare.
  platform::ReloadNettleForTests("libplinovo-no-such-nettle.so.8");
  EXPECT_EQ(GetFileMD5(Windows("abc")), u"");
  platform::ReloadNettleForTests("libnettle.so.8");
  // The same file hashes again, so the earlier failure to load is not remembered.
  EXPECT_EQ(GetFileMD5(Windows("abc")), u"900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
