/*
 * SetUp points the library at a temporary tree and installs a clock, a log sink and process hooks
 * that write into the fixture; TearDown takes them out once the update threads have ended. The
 * record helpers go straight to one registry key, so a test can plant a record or inspect what the
 * library left.
 */
#include "tests/kyupdate/update_fixture.h"

#include <cstdlib>

#include "kyupdate/library_state.h"
#include "kyupdate/log.h"
#include "kyupdate/md5.h"
#include "kyupdate/update_record.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "tests/test_patience.h"

namespace kyupdate_test {

void UpdateFixture::SetUp() {
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  setenv("PLINOVO_APPDATA_DIR", (dir_.path() + "/appdata").c_str(), 1);
  setenv("PLINOVO_CONFIG_DIR", (dir_.path() + "/config").c_str(), 1);
  setenv("PLINOVO_EXE_DIR", ExeDir().c_str(), 1);
  WriteFile(ExeDir() + "/.keep", "");
  platform::ResetRegistryForTests();
  kyupdate::ResetLibraryStateForTests();
  kyupdate::SetWallClockForTests([] { return kNow; });
  kyupdate::SetEndProcessHookForTests([this](int code) { exits_.push_back(code); });
  // Records the start and launches nothing. With spawn_error_ at 0 the result is {0, 4242}; set to
  // 5 it is {5, 0}, and the attempt is still recorded.
  platform::SetSpawnHook(
      [this](const std::string& program, const std::vector<std::string>& args, const std::string&) {
        spawns_.push_back({program, args});
        return platform::SpawnResult{spawn_error_, spawn_error_ ? 0 : 4242};
      });
  kyupdate::SetLogSinkForTests([this](const std::string& line) {
    // An update thread can log while a test reads the lines, so this and LogHas take the same
    // lock.
    std::lock_guard<std::mutex> hold(log_lock_);
    log_.push_back(line);
  });
}

void UpdateFixture::TearDown() {
  // Has to come first: a running thread could still call hooks that hold this fixture's pointer.
  // EXPECT lets the cleanup below go on even when the wait times out.
  EXPECT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
  kyupdate::SetLogSinkForTests(nullptr);
  platform::SetSpawnHook(nullptr);
  kyupdate::SetEndProcessHookForTests(nullptr);
  kyupdate::SetWallClockForTests(nullptr);
  kyupdate::ResetLibraryStateForTests();
  platform::ResetRegistryForTests();
  unsetenv("PLINOVO_APPDATA_DIR");
  unsetenv("PLINOVO_CONFIG_DIR");
  unsetenv("PLINOVO_EXE_DIR");
}

void UpdateFixture::WriteRecord(const std::u16string& version, const std::u16string& md5,
                                const std::u16string& setup, int64_t age, const std::u16string& uac,
                                const std::u16string& noreboot) {
  HKEY key = nullptr;
  // A failed ASSERT leaves only this function, so the calling test goes on without the record.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\kyupdate\\Zelmo", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  kyupdate::WriteRegString(key, u"version", version);
  kyupdate::WriteRegString(key, u"md5", md5);
  kyupdate::WriteRegString(key, u"setup", setup);
  kyupdate::WriteRegString(key, u"uac", uac);
  kyupdate::WriteRegString(key, u"noreboot", noreboot);
  // An age of 60 stores 1699999940; a negative age gives a time after kNow.
  kyupdate::WriteRegDword(key, u"time", static_cast<uint32_t>(kNow - age));
  RegCloseKey(key);
}

bool UpdateFixture::RecordExists() const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\kyupdate\\Zelmo", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// The two markers tell a missing key from a missing value, and both differ from a value stored
// empty.
std::u16string UpdateFixture::RecordString(const char16_t* name) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\kyupdate\\Zelmo", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return u"<no record>";
  }
  auto value = kyupdate::ReadRegString(key, name, 4096);
  RegCloseKey(key);
  return value.value_or(u"<missing>");
}

// Gives 0 for a missing key and a missing value alike; RecordExists tells the first case apart.
uint32_t UpdateFixture::RecordTime() const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\kyupdate\\Zelmo", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return 0;
  }
  auto value = kyupdate::ReadRegDword(key, u"time");
  RegCloseKey(key);
  return value.value_or(0);
}

bool UpdateFixture::LogHas(const std::string& text) {
  std::lock_guard<std::mutex> hold(log_lock_);
  for (const auto& line : log_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string Md5Of(const std::string& bytes) {
  kyupdate::MD5_CTX ctx;
  kyupdate::MD5Init(&ctx);
  kyupdate::MD5Update(&ctx, bytes.data(), bytes.size());
  uint8_t digest[16];
  kyupdate::MD5Final(digest, &ctx);
  return kyupdate::Md5Hex(digest);
}

std::u16string U16(const std::string& s) { return platform::Utf8ToUtf16(s); }

}  // namespace kyupdate_test
