// Saves handed to the background writer: the last of a file wins and an older content never
// follows a newer one on disk, the process reads what it saved before it is written, a flush
// waits for what was handed over, and profile saves go this way when the program asks.
#include "platform/base/background_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"
#include "tests/test_patience.h"

namespace {

using platform_test::ReadText;
using platform_test::TempDir;

// Holds the saving thread just before it waits for the disk for a file whose path contains
// `held`, until Open(); records every such wait.
struct DiskGate {
  std::mutex mutex;
  std::condition_variable changed;
  std::string held;
  bool open = true;
  std::vector<std::string> flushed;  // paths, in order
  bool waiting = false;              // a save is held now

  static DiskGate& The() {
    static DiskGate gate;
    return gate;
  }
  static void Watch(const std::string& native) {
    DiskGate& gate = The();
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.flushed.push_back(native);
    if (gate.held.empty() || native.find(gate.held) == std::string::npos) return;
    gate.waiting = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [&] { return gate.open; });
    gate.waiting = false;
  }
  void Close(const std::string& path_part) {
    std::lock_guard<std::mutex> lock(mutex);
    held = path_part;
    open = false;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool WaitHeld(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return waiting; });
  }
  size_t Count(const std::string& native) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<size_t>(std::count(flushed.begin(), flushed.end(), native));
  }
};

class BackgroundFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DiskGate& gate = DiskGate::The();
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.flushed.clear();
      gate.held.clear();
      gate.open = true;
    }
    platform::SetDiskFlushWatchForTests(&DiskGate::Watch);
  }
  void TearDown() override {
    DiskGate::The().Open();
    EXPECT_TRUE(platform::FlushFileWrites(patience_));
    platform::SetDiskFlushWatchForTests(nullptr);
    platform::SaveSettingsInBackground(false);
  }
  std::string Read(const std::string& native) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(native, bytes)) << native;
    return bytes;
  }

  const std::chrono::milliseconds patience_{plinovo_test::PatientMs(20000)};
  DiskGate& gate_ = DiskGate::The();
  TempDir dir_;
};

TEST_F(BackgroundFileWriterTest, TheLastSaveOfAFileWinsAndNoOlderOneFollowsIt) {
  const std::string blocker = dir_.File("blocker.dat");
  const std::string options = dir_.File("options.dat");
  const std::string other = dir_.File("other.dat");
  gate_.Close("blocker");
  platform::WriteFileLater(blocker, "held");
  ASSERT_TRUE(gate_.WaitHeld(patience_));
  // Queued behind the held save: only the newest of each file is ever written.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(platform::WindowsPath(options).c_str()));
  platform::WriteFileLater(options, "first");
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(platform::WindowsPath(options).c_str()))
      << "a first save not yet written";
  platform::WriteFileLater(other, "other");
  platform::WriteFileLater(options, "second");
  platform::WriteFileLater(options, "third", 0600);
  EXPECT_EQ("third", Read(options)) << "the process reads its newest save";
  EXPECT_FALSE(platform::FlushFileWrites(std::chrono::milliseconds(0))) << "nothing written yet";

  gate_.Open();
  ASSERT_TRUE(platform::FlushFileWrites(patience_));
  EXPECT_EQ("third", ReadText(options));
  EXPECT_EQ("other", ReadText(other));
  EXPECT_EQ("held", ReadText(blocker));
  EXPECT_EQ(1u, gate_.Count(options)) << "the replaced saves were never written";
  struct stat st {};
  ASSERT_EQ(0, stat(options.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  // A save handed over while an older one of the same file is being written follows it.
  gate_.Close("options");
  platform::WriteFileLater(options, "fourth");
  ASSERT_TRUE(gate_.WaitHeld(patience_));
  platform::WriteFileLater(options, "fifth");
  EXPECT_EQ("fifth", Read(options));
  EXPECT_FALSE(platform::FlushFileWrites(std::chrono::milliseconds(0)));
  gate_.Open();
  ASSERT_TRUE(platform::FlushFileWrites(patience_));
  EXPECT_EQ("fifth", ReadText(options));
  EXPECT_EQ(3u, gate_.Count(options));
}

TEST_F(BackgroundFileWriterTest, ASaveThatCannotBeWrittenIsNotReadAfterwards) {
  const std::string lost = dir_.File("missing-folder/lost.dat");
  platform::WriteFileLater(lost, "bytes");
  ASSERT_TRUE(platform::FlushFileWrites(patience_)) << "a failed save settles too";
  std::string bytes;
  EXPECT_FALSE(platform::ReadWholeFile(lost, bytes));
  EXPECT_FALSE(platform::PendingFileContent(lost, bytes));
}

// With the settings stores saving in the background, a read-change-save of an INI file builds
// on the save still waiting, so two quick changes of one file both arrive; a file whose folder
// is missing is refused at once as before.
TEST_F(BackgroundFileWriterTest, ProfileSavesInTheBackgroundBuildOnEachOther) {
  platform::SaveSettingsInBackground(true);
  const std::string ini = dir_.File("config.dat");
  const std::u16string file = platform::WindowsPath(ini);
  gate_.Close("config.dat");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Media", u"video", u"1", file.c_str()));
  ASSERT_TRUE(gate_.WaitHeld(patience_));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Media", u"audio", u"2", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sound", u"on", u"0", file.c_str()));
  WCHAR value[16];
  EXPECT_EQ(1u, GetPrivateProfileStringW(u"Media", u"audio", u"", value, 16, file.c_str()));
  EXPECT_EQ(std::u16string(u"2"), value);

  const std::u16string nowhere = platform::WindowsPath(dir_.File("missing/config.dat"));
  EXPECT_FALSE(WritePrivateProfileStringW(u"Media", u"video", u"1", nowhere.c_str()));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());

  gate_.Open();
  ASSERT_TRUE(platform::FlushFileWrites(patience_));
  EXPECT_EQ("[Media]\nvideo=1\naudio=2\n[Sound]\non=0\n", ReadText(ini));
  EXPECT_EQ(2u, gate_.Count(ini)) << "the first save, then the newest";
}

// The registry's hive is saved before the call returns even then: the libraries keep stores
// of their own over the same file and read it from the disk.
TEST_F(BackgroundFileWriterTest, RegistrySavesStayWithTheCaller) {
  platform_test::IsolatedFolders folders;
  platform::SaveSettingsInBackground(true);
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Plinovo", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const DWORD two = 2;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"LastShowHint", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&two), 4));
  RegCloseKey(key);
  std::string bytes;
  EXPECT_FALSE(platform::PendingFileContent(folders.File("config/registry-hkcu"), bytes));
  EXPECT_NE(std::string::npos, ReadText(folders.File("config/registry-hkcu")).find("LastShowHint"));
}

}  // namespace
