// kyupdate_check: freshness, digest checks, the start of the setup and the end of the process.
#include <cerrno>

#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "tests/kyupdate/update_fixture.h"

namespace kyupdate_test {
namespace {

class UpdateCheckTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    WriteLocalVersion("<version ver=\"1.4.0.11\"/>");
    WriteFile(DownloadDir() + "/setup.exe", setup_);
    md5_ = U16(Md5Of(setup_));
  }
  std::string SetupPath() const { return DownloadDir() + "/setup.exe"; }
  const std::string setup_ = Pattern(70000, 3);
  std::u16string md5_;
};

TEST_F(UpdateCheckTest, NullNameDoesNothing) {
  WriteRecord(u"1.4.0.12", md5_, u"setup.exe", 10);
  EXPECT_EQ(kyupdate_check(nullptr), 0);
  EXPECT_TRUE(RecordExists());
  EXPECT_TRUE(spawns_.empty());
}

TEST_F(UpdateCheckTest, NewerVerifiedSetupStartsWithInstallFolderAndEndsProcess) {
  WriteRecord(u"1.4.0.12", md5_, u"setup.exe", 10);
  kyupdate_check(u"Zelmo");
  ASSERT_EQ(spawns_.size(), 1u);
  EXPECT_EQ(spawns_[0].program, SetupPath());
  // One argument, quotes included, naming the folder above the executable's folder.
  EXPECT_EQ(spawns_[0].args, std::vector<std::string>{"/D=\"" + InstallDir() + "\""});
  EXPECT_FALSE(RecordExists());
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_TRUE(FileExists(SetupPath()));
  EXPECT_TRUE(LogHas("kyupdate_check: execute ok"));
}

TEST_F(UpdateCheckTest, FreshnessBoundary) {
  const struct {
    int64_t age;
    bool used;
  } kCases[] = {
      {201600, false},  // exactly 56 hours: stale
      {201599, true},   // a second younger: used
      {-5000, true},    // written in the future: fresh
      {0, true},
  };
  for (const auto& c : kCases) {
    spawns_.clear();
    WriteFile(SetupPath(), setup_);
    WriteRecord(u"1.4.0.12", md5_, u"setup.exe", c.age);
    kyupdate_check(u"Zelmo");
    EXPECT_EQ(spawns_.size(), c.used ? 1u : 0u) << c.age;
    EXPECT_FALSE(RecordExists()) << c.age;  // started (removed) or stale (removed)
  }
}

TEST_F(UpdateCheckTest, BrokenRecordsAreRemoved) {
  std::u16string upper = md5_;
  for (auto& ch : upper)
    if (ch >= u'a' && ch <= u'f') ch = static_cast<char16_t>(ch - u'a' + u'A');
  const struct {
    const char* name;
    std::u16string md5;
    bool file_deleted;
  } kCases[] = {
      {"31 characters", md5_.substr(0, 31), false},
      {"33 characters", md5_ + u"0", false},
      {"upper case", upper, true},
      {"other digest", U16(Md5Of("something else")), true},
  };
  for (const auto& c : kCases) {
    WriteFile(SetupPath(), setup_);
    WriteRecord(u"1.4.0.12", c.md5, u"setup.exe", 10);
    kyupdate_check(u"Zelmo");
    EXPECT_TRUE(spawns_.empty()) << c.name;
    EXPECT_FALSE(RecordExists()) << c.name;
    EXPECT_EQ(FileExists(SetupPath()), !c.file_deleted) << c.name;
  }
  // A setup that has gone, and a record without its time.
  WriteRecord(u"1.4.0.12", md5_, u"missing.exe", 10);
  kyupdate_check(u"Zelmo");
  EXPECT_FALSE(RecordExists());
  WriteRecord(u"1.4.0.12", md5_, u"setup.exe", 10);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\kyupdate\\Zelmo", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  RegDeleteValueW(key, u"time");
  RegCloseKey(key);
  kyupdate_check(u"Zelmo");
  EXPECT_FALSE(RecordExists());
  EXPECT_TRUE(LogHas("kyupdate_check: clear all"));
  EXPECT_TRUE(spawns_.empty());
}

TEST_F(UpdateCheckTest, NotNewerKeepsRecordAndStartsNothing) {
  for (const char16_t* version : {u"1.4.0.11", u"1.4.0.9", u"01.4.0.11"}) {
    WriteRecord(version, md5_, u"setup.exe", 10);
    kyupdate_check(u"Zelmo");
    EXPECT_TRUE(spawns_.empty());
    EXPECT_TRUE(RecordExists());
    EXPECT_TRUE(exits_.empty());
  }
}

TEST_F(UpdateCheckTest, OnlyAStartedSetupEndsTheProcess) {
  // A setup the system will not run (EACCES: no execute bit or a mount without exec; ENOENT: a
  // missing interpreter; ENOEXEC: an unknown format) is no refused elevation, whatever "uac"
  // says: the client goes on and the record waits for the next check.
  const struct {
    const char* name;
    int spawn_error;
    std::u16string uac, noreboot;
    bool ends, record_stays;
  } kCases[] = {
      {"started", 0, u"", u"", true, false},
      {"started, noreboot", 0, u"", u"true", false, false},
      {"started, noreboot in capitals", 0, u"", u"TRUE", true, false},
      {"started, noreboot other text", 0, u"", u"yes", true, false},
      {"no execute permission", EACCES, u"", u"", false, true},
      {"no execute permission, uac true", EACCES, u"true", u"", false, true},
      {"not permitted, uac true", EPERM, u"true", u"", false, true},
      {"missing interpreter, uac true", ENOENT, u"true", u"", false, true},
      {"unknown format, uac true", ENOEXEC, u"true", u"", false, true},
  };
  for (const auto& c : kCases) {
    spawns_.clear();
    exits_.clear();
    spawn_error_ = c.spawn_error;
    WriteRecord(u"1.5", md5_, u"setup.exe", 10, c.uac, c.noreboot);
    EXPECT_EQ(kyupdate_check(u"Zelmo"), c.spawn_error != 0 ? KYUPDATE_SETUP_NOT_STARTED : 0)
        << c.name;
    EXPECT_EQ(spawns_.size(), 1u) << c.name;
    EXPECT_EQ(!exits_.empty(), c.ends) << c.name;
    EXPECT_EQ(RecordExists(), c.record_stays) << c.name;
    EXPECT_EQ(LogHas("kyupdate_check: cannot execute"), c.spawn_error != 0) << c.name;
    std::lock_guard<std::mutex> hold(log_lock_);
    log_.clear();
  }
}

TEST_F(UpdateCheckTest, RealSetupsThatCannotRunKeepTheClientGoing) {
  // Started for real: the system's own answer for each kind of file that cannot run.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"script with a missing interpreter", "#!/nonexistent/plinovo-interpreter\nexit 0\n"},
      {"no known executable format", std::string("\x01\x02garbage", 9) + Pattern(100, 5)},
  };
  platform::SetSpawnHook(nullptr);
  for (const auto& c : kCases) {
    exits_.clear();
    WriteFile(SetupPath(), c.bytes);
    WriteRecord(u"1.5", U16(Md5Of(c.bytes)), u"setup.exe", 10, u"true");
    EXPECT_EQ(kyupdate_check(u"Zelmo"), KYUPDATE_SETUP_NOT_STARTED) << c.name;
    EXPECT_TRUE(exits_.empty()) << c.name;
    EXPECT_TRUE(RecordExists()) << c.name;
    EXPECT_TRUE(LogHas("kyupdate_check: cannot execute")) << c.name;
    EXPECT_FALSE(LogHas("execute ok")) << c.name;
  }
}

TEST_F(UpdateCheckTest, RecordedSetupNameStaysInsideTheDownloadFolder) {
  WriteFile(dir_.path() + "/appdata/kyupdate/evil.exe", setup_);
  WriteRecord(u"1.5", md5_, u"..\\evil.exe", 10);
  kyupdate_check(u"Zelmo");
  // Reduced to "evil.exe" inside the product's folder, which does not hold it.
  EXPECT_TRUE(spawns_.empty());
  EXPECT_FALSE(RecordExists());
  EXPECT_TRUE(FileExists(dir_.path() + "/appdata/kyupdate/evil.exe"));
}

TEST_F(UpdateCheckTest, EmptyNameLeavesOtherRecordsAlone) {
  WriteRecord(u"1.5", md5_, u"setup.exe", 10);
  kyupdate_check(u"");
  EXPECT_TRUE(RecordExists());
  EXPECT_TRUE(spawns_.empty());
}

// A name made of separators names no product: it must not reach the records of every product.
TEST_F(UpdateCheckTest, SeparatorNamesLeaveOtherRecordsAlone) {
  for (const char16_t* name : {u"\\", u"\\\\", u"Zelmo\\"}) {
    WriteRecord(u"1.5", md5_, u"setup.exe", 10);
    kyupdate_check(name);
    EXPECT_TRUE(RecordExists()) << platform::Utf16ToUtf8(name);
    EXPECT_TRUE(spawns_.empty());
  }
}

}  // namespace
}  // namespace kyupdate_test
