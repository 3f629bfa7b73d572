/*
 * Runs the Windows-style file calls and the platform's own helpers against a real temporary
 * folder. Tests mostly prepare files through POSIX paths from dir_, then call with a path from W,
 * often in another letter case, and check the result, the last error and what is on disk. The
 * fixture is built anew for each test, so no files carry over. GetLastError is read straight after
 * the failing call, before another call can change it.
 */
#include "platform/base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"

namespace {

using platform_test::ReadText;
using platform_test::TempDir;
using platform_test::U16;
using platform_test::WriteText;

class FileTest : public ::testing::Test {
 protected:
  // The tail brings its own separator, and an empty tail names the folder itself.
  std::u16string W(std::string_view tail) { return platform::WindowsPath(dir_.path()) + U16(tail); }
  // Lists hidden names too, because the temporary files of a save start with a dot; "." and ".."
  // are left out. The order is whatever readdir gives, so callers look names up or count them.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  TempDir dir_;
};

TEST_F(FileTest, AttributesAndFolders) {
  WriteText(dir_.File("a.txt"), "abc");
  EXPECT_EQ(GetFileAttributesW(W("\\A.TXT").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(W("").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // Two kinds of missing: the last name is absent from an existing folder here, while below a
  // folder on the way is absent, which gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(W("\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(W("\\no\\none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Taking away the write permission is what shows up as the read-only attribute.
  chmod(dir_.File("a.txt").c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(W("\\a.txt").c_str()), FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(CreateDirectoryW(W("\\sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W("\\SUB").c_str(), nullptr));  // resolves to the existing one
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(W("\\x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  WriteText(dir_.File("sub/f"), "1");
  EXPECT_FALSE(RemoveDirectoryW(W("\\sub").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFileW(W("\\sub").c_str()));  // a folder is not a file
  // Both the folder and the file are found in another letter case. This also empties the folder,
  // which the last RemoveDirectoryW needs.
  EXPECT_TRUE(DeleteFileW(W("\\Sub\\F").c_str()));
  EXPECT_FALSE(DeleteFileW(W("\\sub\\f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectoryW(W("\\sub").c_str()));
}

TEST_F(FileTest, MoveAndCopy) {
  WriteText(dir_.File("a"), "first");
  WriteText(dir_.File("b"), "second");
  // Without the replace flag an existing target stops the move, and the source must still be there
  // for the next call.
  EXPECT_FALSE(MoveFileExW(W("\\a").c_str(), W("\\b").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(W("\\a").c_str(), W("\\b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(dir_.File("b")), "first");
  EXPECT_EQ(GetFileAttributesW(W("\\a").c_str()), INVALID_FILE_ATTRIBUTES);

  // TRUE means fail if the target exists; it does not exist yet, so this copy succeeds and the
  // same call fails further down.
  EXPECT_TRUE(CopyFileW(W("\\B").c_str(), W("\\c").c_str(), TRUE));
  EXPECT_EQ(ReadText(dir_.File("c")), "first");
  WriteText(dir_.File("c"), "changed");
  EXPECT_FALSE(CopyFileW(W("\\b").c_str(), W("\\c").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadText(dir_.File("c")), "changed");
  EXPECT_TRUE(CopyFileW(W("\\b").c_str(), W("\\c").c_str(), FALSE));
  EXPECT_EQ(ReadText(dir_.File("c")), "first");
  // "C" resolves to the existing "c", so source and target are one file. Opening it for writing
  // would empty it before it was read; the next line checks that the content survived.
  EXPECT_FALSE(CopyFileW(W("\\c").c_str(), W("\\C").c_str(), FALSE));  // onto itself
  EXPECT_EQ(ReadText(dir_.File("c")), "first");
  EXPECT_FALSE(CopyFileW(W("\\none").c_str(), W("\\d").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, FindFilesWithPatterns) {
  ASSERT_TRUE(platform::MakeDirs(dir_.File("Dir")));
  WriteText(dir_.File("b.BMP"), "12345");
  WriteText(dir_.File("a.bmp"), "1");
  WriteText(dir_.File("noext"), "");
  struct Case {
    const char* pattern;
    std::vector<std::u16string> names;
  } cases[] = {
      {"\\*", {u".", u"..", u"a.bmp", u"b.BMP", u"Dir", u"noext"}},
      {"\\*.*", {u".", u"..", u"a.bmp", u"b.BMP", u"Dir", u"noext"}},
      {"\\*.bmp", {u"a.bmp", u"b.BMP"}},
      {"\\?.Bmp", {u"a.bmp", u"b.BMP"}},
      {"\\NOEXT", {u"noext"}},
      {"/dir", {u"Dir"}},
  };
  // Both "*" and "*.*" match names without a dot as well, as on Windows. The lists are compared in
  // order: the dot entries first, then the names sorted without regard to case, so "Dir" comes
  // after "b.BMP".
  for (const Case& c : cases) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(W(c.pattern).c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.pattern;
    std::vector<std::u16string> found;
    // FindFirstFileW has already filled in the first match, so the body runs before the next one
    // is asked for.
    do {
      found.emplace_back(data.cFileName);
      if (found.back() == u"b.BMP") {
        EXPECT_EQ(data.nFileSizeLow, 5u);
      }
      if (found.back() == u"Dir") {
        EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
      }
    } while (FindNextFileW(h, &data));
    // Tells the ordinary end of the list from a real failure, as FindNextFileW returns false for
    // both.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(W("\\*.gif").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(W("\\none\\*.*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, WideFopenResolvesCase) {
  WriteText(dir_.File("Log.txt"), "hello");
  FILE* f = _wfopen(W("\\LOG.TXT").c_str(), u"rt");
  ASSERT_NE(f, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 5u);
  std::fclose(f);
  // Writing mode may create a file but not the folder it should go in.
  EXPECT_EQ(_wfopen(W("\\none\\x").c_str(), u"wb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  const std::string target = dir_.File("settings.ini");
  ASSERT_TRUE(platform::WriteFileAtomic(target, "one"));
  // The second save replaces an existing file and must also give it the new mode.
  ASSERT_TRUE(platform::WriteFileAtomic(target, "two", 0600));
  EXPECT_EQ(ReadText(target), "two");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The target is the sole entry, so neither save left its temporary file behind.
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});

  EXPECT_FALSE(platform::WriteFileAtomic(dir_.File("missing/x"), "data"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});
}

// A pid no process has: a child that has exited and been reaped.
static pid_t GonePid() {
  const pid_t child = fork();
  // The child leaves through _exit so that it does not run the test program's exit handlers or
  // flush its copied buffers.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an exited child keeps its pid as a zombie and would still seem to
  // exist.
  waitpid(child, &status, 0);
  return child;
}

TEST_F(FileTest, AtomicWriteRemovesOnlyTheLeftoversOfKilledSaves) {
  const std::string target = dir_.File("settings.ini");
  const std::string gone = std::to_string(GonePid());
  // The parent process is running and is not this one, so its pid stands for a save going on
  // elsewhere.
  const std::string alive = std::to_string(getppid());
  const struct {
    std::string name;
    int age_hours;
    bool removed;
  } kCases[] = {
      {".settings.ini.tmp-" + gone + "-a1b2c3d4", 0, true},    // its save was killed
      {".settings.ini.tmp-" + alive + "-a1b2c3d4", 0, false},  // a save in flight elsewhere
      {".settings.ini.tmp-" + alive + "-e5f6g7h8", 30, true},  // a day old: the pid was reused
      {".settings.ini.tmp-0123456789", 0, false},              // no pid: only age clears it
      {".settings.ini.tmp-0123456789x", 30, true},
      {".other.ini.tmp-" + gone + "-a1b2c3d4", 30, false},    // another file's business
      {"settings.ini.tmp-" + gone + "-a1b2c3d4", 30, false},  // not a name a save makes
  };
  const time_t now = time(nullptr);
  for (const auto& c : kCases) {
    WriteText(dir_.File(c.name), "partial");
    // Sets access and modification time back by the age: 30 hours is 108000 seconds, more than a
    // day, while age 0 means just written.
    const struct timespec times[2] = {{now - c.age_hours * 3600, 0}, {now - c.age_hours * 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.File(c.name).c_str(), times, 0), 0);
  }
  // This save does the cleaning up. A leftover goes when its process is gone or when it is old,
  // and only if its name belongs to this target.
  ASSERT_TRUE(platform::WriteFileAtomic(target, "whole"));
  EXPECT_EQ(ReadText(target), "whole");
  std::vector<std::string> entries = Entries();
  for (const auto& c : kCases) {
    const bool present = std::find(entries.begin(), entries.end(), c.name) != entries.end();
    EXPECT_EQ(present, !c.removed) << c.name;
  }
  EXPECT_EQ(entries.size(), 5u);  // the target and the four kept
}

TEST_F(FileTest, FileLockIsExclusiveBoundedAndLeavesNothing) {
  const std::string target = dir_.File("store.ini");
  {
    platform::FileLock held(target);
    ASSERT_TRUE(held.locked());
    // The second lock is taken in the same process and must still be refused, so the lock excludes
    // other holders and not just other processes. The argument bounds the wait; without a bound
    // this thread would be waiting for itself.
    platform::FileLock waiting(target, 50);
    EXPECT_FALSE(waiting.locked());
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  }
  EXPECT_TRUE(Entries().empty());  // the lock file goes with its holder
  platform::FileLock next(target, 50);
  EXPECT_TRUE(next.locked());
  // A missing folder is reported as such, not as a lock held by somebody else.
  platform::FileLock nowhere(dir_.File("missing/store.ini"), 50);
  EXPECT_FALSE(nowhere.locked());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A FIFO with no writer would block a plain open for ever; a folder, a device and a file over the
// limit are refused, and a file at the limit is read whole.
TEST_F(FileTest, ReadRegularFileRefusesWhatIsNotAPlainFileWithinItsLimit) {
  using platform::RegularFileRead;
  const std::string fifo = dir_.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteText(dir_.path() + "/four", "abcd");
  const std::string link = dir_.path() + "/link";
  ASSERT_EQ(symlink((dir_.path() + "/four").c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    size_t limit;
    RegularFileRead expected;
    std::string content;
    platform::FinalLink final_link = platform::FinalLink::kFollow;
  } cases[] = {
      {fifo, 100, RegularFileRead::kNotRegular, ""},
      {dir_.path(), 100, RegularFileRead::kNotRegular, ""},
      {"/dev/zero", 100, RegularFileRead::kNotRegular, ""},
      {dir_.path() + "/missing", 100, RegularFileRead::kMissing, ""},
      {dir_.path() + "/four", 3, RegularFileRead::kTooLarge, ""},
      {dir_.path() + "/four", 4, RegularFileRead::kOk, "abcd"},
      {link, 4, RegularFileRead::kOk, "abcd"},
      {link, 4, RegularFileRead::kNotRegular, "", platform::FinalLink::kRefuse},
      {dir_.path() + "/four", 4, RegularFileRead::kOk, "abcd", platform::FinalLink::kRefuse},
  };
  // The limit is inclusive: the four-byte file is refused at 3 and read at 4. Cases that name no
  // final_link follow links; with kRefuse the link is turned down, but a plain file is read as
  // before.
  for (const Case& c : cases) {
    // Starts with text in it, so that a refused read is seen to leave the output empty rather than
    // stale.
    std::string out = "left over";
    EXPECT_EQ(platform::ReadRegularFile(c.path, c.limit, out, c.final_link), c.expected) << c.path;
    EXPECT_EQ(out, c.content) << c.path;
  }
}

TEST_F(FileTest, MakeDirsAndReadWholeFile) {
  // Creates the missing parents too. The next call finds the whole path in place and still
  // succeeds, trailing slash included.
  EXPECT_TRUE(platform::MakeDirs(dir_.File("a/b/c"), 0700));
  EXPECT_TRUE(platform::MakeDirs(dir_.File("a/b/c/")));
  WriteText(dir_.File("a/file"), "x");
  // A plain file in the way is a failure, whether it is the last name or one in the middle of the
  // path.
  EXPECT_FALSE(platform::MakeDirs(dir_.File("a/file")));
  EXPECT_FALSE(platform::MakeDirs(dir_.File("a/file/sub")));
  std::string content;
  EXPECT_TRUE(platform::ReadWholeFile(dir_.File("a/file"), content));
  EXPECT_EQ(content, "x");
  EXPECT_FALSE(platform::ReadWholeFile(dir_.File("a/none"), content));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
