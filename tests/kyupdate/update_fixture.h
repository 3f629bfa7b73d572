// A private world for the update tests: application data, registry and executable folders in a
// temporary folder, a fixed wall clock, a recorded process start and a recorded process end, and
// the library's log captured. Restores the library's state afterwards.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/kyupdate/test_servers.h"

namespace kyupdate_test {

class UpdateFixture : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1700000000;

  void SetUp() override;
  void TearDown() override;

  // "<root>/A/B" holds the executable and ver.xml; the install folder is "<root>/A".
  std::string ExeDir() const { return dir_.path() + "/A/B"; }
  std::string InstallDir() const { return dir_.path() + "/A"; }
  std::string DownloadDir() const { return dir_.path() + "/appdata/kyupdate/Zelmo"; }

  void WriteLocalVersion(const std::string& xml) { WriteFile(ExeDir() + "/ver.xml", xml); }

  // The record as the update download writes it; "time" = kNow - age.
  void WriteRecord(const std::u16string& version, const std::u16string& md5,
                   const std::u16string& setup, int64_t age, const std::u16string& uac = u"",
                   const std::u16string& noreboot = u"");
  bool RecordExists() const;
  std::u16string RecordString(const char16_t* name) const;
  uint32_t RecordTime() const;

  bool LogHas(const std::string& text);

  struct Spawn {
    std::string program;
    std::vector<std::string> args;
  };
  std::vector<Spawn> spawns_;
  int spawn_error_ = 0;  // what the recorded start reports
  std::vector<int> exits_;

  TempFolder dir_;
  std::mutex log_lock_;
  std::vector<std::string> log_;
};

std::string Md5Of(const std::string& bytes);
std::u16string U16(const std::string& s);

}  // namespace kyupdate_test
