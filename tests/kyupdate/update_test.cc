// kyupdate_update / kyupdate_percent end to end against loopback servers: the decision between
// no update, the update setup and the whole setup, the download with resume, the digest check
// and the record.
#include <chrono>
#include <thread>

#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "kyupdate/update_steps.h"
#include "tests/kyupdate/update_fixture.h"
#include "tests/test_patience.h"

namespace kyupdate_test {
namespace {

class UpdateTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    kyupdate_check(u"Zelmo");  // keeps the product name, as the client does at start-up
    server_.Put("/up/full.exe", full_);
    server_.Put("/up/patch.exe", patch_);
    WriteFile(ExeDir() + "/bin/core.dll", core_);
    WriteLocalVersion(
        "<version ver=\"1.4.0.11\">\n"
        "  <file path=\"bin\\core.dll\" md5=\"" +
        Md5Of(core_) +
        "\"/>\n"
        "  <file path=\"\" md5=\"" +
        Md5Of(core_) +
        "\"/>\n"
        "  <file path=\"bin/other.dll\" md5=\"short\"/>\n"
        "</version>");
  }

  // Runs kyupdate_update on the version file and waits for its thread; returns the state.
  int Run(const std::string& xml) {
    server_.Put("/up/ver.xml", xml);
    kyupdate_update(U16(server_.Url("/up/ver.xml")).c_str());
    EXPECT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
    return kyupdate_percent();
  }

  std::string Root(const std::string& ver, const std::string& children = "",
                   const std::string& md5 = "") {
    return "<?xml version=\"1.0\"?>\n<version ver=\"" + ver + "\" md5=\"" +
           (md5.empty() ? Md5Of(full_) : md5) + "\" setup=\"full.exe\">" + children + "</version>";
  }
  std::string Child(const std::string& pattern, const std::string& setup = "patch.exe") {
    return "<up ver=\"" + pattern + "\" md5=\"" + Md5Of(patch_) + "\" setup=\"" + setup +
           "\" noreboot=\"true\"/>";
  }

  FileServer server_;
  const std::string full_ = Pattern(200000, 7);
  const std::string patch_ = Pattern(30000, 8);
  const std::string core_ = "core library";
};

TEST_F(UpdateTest, WholeSetupIsDownloadedVerifiedAndRecorded) {
  EXPECT_EQ(kyupdate_percent(), -1);
  EXPECT_EQ(Run(Root("1.4.0.12")), 101);
  EXPECT_EQ(ReadFile(DownloadDir() + "/full.exe"), full_);
  EXPECT_EQ(RecordString(u"version"), u"1.4.0.12");
  EXPECT_EQ(RecordString(u"md5"), U16(Md5Of(full_)));
  EXPECT_EQ(RecordString(u"setup"), u"full.exe");
  EXPECT_EQ(RecordString(u"uac"), u"");
  EXPECT_EQ(RecordString(u"noreboot"), u"");
  EXPECT_EQ(RecordTime(), static_cast<uint32_t>(kNow));
  EXPECT_EQ(kyupdate::CurrentVersion(), u"1.4.0.11");

  // The next start-up finds the record and starts the setup.
  kyupdate_check(u"Zelmo");
  ASSERT_EQ(spawns_.size(), 1u);
  EXPECT_EQ(spawns_[0].program, DownloadDir() + "/full.exe");
}

TEST_F(UpdateTest, DecisionTable) {
  const std::string good_children =
      Child("1.3.*", "wrong.exe") + Child("1.4.0.1?", "") + Child("1.4.*") + Child("*", "late.exe");
  const struct {
    const char* name;
    std::string xml;
    int state;
    const char* downloaded;  // file expected in the download folder, or null
  } kCases[] = {
      {"not newer", Root("1.4.0.11"), -3, nullptr},
      {"older", Root("1.4.0.9"), -3, nullptr},
      {"md5 of 31 characters", Root("1.5", "", Md5Of(full_).substr(0, 31)), -2, nullptr},
      {"empty ver", Root(""), -2, nullptr},
      {"no version root", "<other ver=\"2\"/>", -2, nullptr},
      {"not xml", "this is not xml <", -2, nullptr},
      {"first matching child with a setup", Root("1.5", good_children), 101, "patch.exe"},
      {"no child matches", Root("1.5", Child("1.3.*") + Child("2.?")), 101, "full.exe"},
      {"children without attributes", Root("1.5", "<a/><b>text</b>"), 101, "full.exe"},
  };
  for (const auto& c : kCases) {
    kyupdate::ResetLibraryStateForTests();
    kyupdate_check(u"Zelmo");  // clears the previous case's record (its setup is not newer)
    std::remove((DownloadDir() + "/full.exe").c_str());
    std::remove((DownloadDir() + "/patch.exe").c_str());
    EXPECT_EQ(Run(c.xml), c.state) << c.name;
    if (c.downloaded) {
      EXPECT_TRUE(FileExists(DownloadDir() + "/" + c.downloaded)) << c.name;
      EXPECT_EQ(RecordString(u"setup"), U16(c.downloaded)) << c.name;
      EXPECT_EQ(RecordString(u"version"), u"1.5") << c.name;
    } else {
      EXPECT_FALSE(RecordExists()) << c.name;
    }
  }
  // The update setup's own noreboot travels into the record.
  EXPECT_EQ(Run(Root("1.6", Child("1.4.*"))), 101);
  EXPECT_EQ(RecordString(u"noreboot"), u"true");
}

TEST_F(UpdateTest, ChangedLocalFileGetsTheWholeSetup) {
  WriteFile(ExeDir() + "/bin/core.dll", "patched by hand");
  EXPECT_EQ(Run(Root("1.5", Child("1.4.*"))), 101);
  EXPECT_EQ(RecordString(u"setup"), u"full.exe");
  EXPECT_FALSE(FileExists(DownloadDir() + "/patch.exe"));
}

TEST_F(UpdateTest, NoLocalVersionFileMeansAnyVersionIsNewer) {
  std::remove((ExeDir() + "/ver.xml").c_str());
  EXPECT_EQ(Run(Root("0.1", Child("*"))), 101);
  EXPECT_EQ(kyupdate::CurrentVersion(), u"");
  // "*" matches the empty installed version and the empty file list checks out.
  EXPECT_EQ(RecordString(u"setup"), u"patch.exe");
}

TEST_F(UpdateTest, BadUrlsAndFetchFailures) {
  kyupdate_update(u"0http://x/ver.xml");  // refused at once, no thread
  EXPECT_EQ(kyupdate_percent(), -2);
  kyupdate::ResetLibraryStateForTests();
  kyupdate_update(nullptr);
  EXPECT_EQ(kyupdate_percent(), -2);
  kyupdate::ResetLibraryStateForTests();
  kyupdate_update(u"");  // a thread that finds no "/"
  ASSERT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
  EXPECT_EQ(kyupdate_percent(), -2);

  kyupdate::ResetLibraryStateForTests();
  kyupdate_update(U16(server_.Url("/up/missing.xml")).c_str());
  ASSERT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
  EXPECT_EQ(kyupdate_percent(), -2);

  // A version file cut short of its Content-Length.
  RawServer short_body([](int fd, const std::string&) {
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<version ver=\"9\"/>");
  });
  kyupdate::ResetLibraryStateForTests();
  kyupdate_update(U16(short_body.Url("/ver.xml")).c_str());
  ASSERT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
  EXPECT_EQ(kyupdate_percent(), -2);

  // A stated length beyond any version file is refused before anything is allocated.
  RawServer huge([](int fd, const std::string&) {
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n<version/>");
  });
  kyupdate::ResetLibraryStateForTests();
  EXPECT_FALSE(kyupdate::get_http_file(U16(huge.Url("/ver.xml"))).has_value());
  EXPECT_EQ(kyupdate_percent(), -2);

  // The setup itself is missing: state -2, nothing left behind.
  kyupdate::ResetLibraryStateForTests();
  kyupdate_check(u"Zelmo");
  const std::string xml = "<version ver=\"2\" md5=\"" + Md5Of(full_) + "\" setup=\"gone.exe\"/>";
  EXPECT_EQ(Run(xml), -2);
  EXPECT_FALSE(FileExists(DownloadDir() + "/gone.exe"));
  EXPECT_FALSE(RecordExists());
}

TEST_F(UpdateTest, DigestMismatchRemovesTheFileAndWritesNoRecord) {
  EXPECT_EQ(Run(Root("1.5", "", Md5Of("not the setup"))), -2);
  EXPECT_FALSE(FileExists(DownloadDir() + "/full.exe"));
  EXPECT_FALSE(RecordExists());
  EXPECT_TRUE(LogHas("download_file: bad md5"));
}

TEST_F(UpdateTest, ResumesPartialAndReusesCompleteSetup) {
  WriteFile(DownloadDir() + "/full.exe", full_.substr(0, 50000));
  EXPECT_EQ(Run(Root("1.5")), 101);
  EXPECT_EQ(ReadFile(DownloadDir() + "/full.exe"), full_);
  EXPECT_EQ(server_.ranges().back(), "bytes=50000-");

  // Complete already: the server is asked from its end and sends no body again.
  kyupdate::ResetLibraryStateForTests();
  kyupdate_check(u"Zelmo");  // starts (records) the 1.5 setup and removes its record
  const int before = server_.requests();
  EXPECT_EQ(Run(Root("1.6")), 101);
  EXPECT_EQ(server_.requests(), before + 2);  // the version file and one ranged ask
  EXPECT_EQ(server_.ranges().back(), "bytes=200000-");
  EXPECT_EQ(RecordString(u"version"), u"1.6");
}

TEST_F(UpdateTest, StalePartialFromAnotherVersionIsFetchedAgain) {
  // Same name, bytes of an older setup: the resumed file fails its digest and is fetched whole.
  WriteFile(DownloadDir() + "/full.exe", Pattern(120000, 99));
  EXPECT_EQ(Run(Root("1.5")), 101);
  EXPECT_EQ(ReadFile(DownloadDir() + "/full.exe"), full_);
  const auto ranges = server_.ranges();
  ASSERT_GE(ranges.size(), 2u);
  EXPECT_EQ(ranges[ranges.size() - 2], "bytes=120000-");
  EXPECT_EQ(ranges.back(), "");
}

TEST_F(UpdateTest, SetupNameIsReducedToAPlainFileName) {
  server_.Put("/evil.exe", full_);
  const std::string xml =
      "<version ver=\"1.5\" md5=\"" + Md5Of(full_) + "\" setup=\"../../evil.exe\"/>";
  EXPECT_EQ(Run(xml), 101);
  EXPECT_TRUE(FileExists(DownloadDir() + "/evil.exe"));
  EXPECT_FALSE(FileExists(dir_.path() + "/appdata/evil.exe"));
  EXPECT_FALSE(FileExists(dir_.path() + "/evil.exe"));

  kyupdate::ResetLibraryStateForTests();
  kyupdate_check(u"Zelmo");
  const std::string dots = "<version ver=\"1.6\" md5=\"" + Md5Of(full_) + "\" setup=\"..\"/>";
  EXPECT_EQ(Run(dots), -2);
}

TEST_F(UpdateTest, PercentRisesDuringTheDownloadThenReady) {
  const std::string big = Pattern(400000, 5);
  RawServer slow([&](int fd, const std::string& request) {
    if (request.find("GET /ver.xml") == 0) {
      const std::string xml = "<version ver=\"1.5\" md5=\"" + Md5Of(big) + "\" setup=\"big.exe\"/>";
      RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) +
                              "\r\n\r\n" + xml);
      return;
    }
    if (!RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n")) return;
    for (size_t at = 0; at < big.size(); at += 20000) {
      if (!RawServer::Send(fd, big.substr(at, 20000))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  kyupdate_update(U16(slow.Url("/ver.xml")).c_str());
  std::vector<int> seen;
  for (int i = 0; i < 5000 * plinovo_test::Patience(); ++i) {
    const int state = kyupdate_percent();
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (state == 101 || state == -2) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(kyupdate::WaitForUpdateThreadsForTests(plinovo_test::PatientMs(5000)));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 101);
  int last = -1;
  int in_progress = 0;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_GE(seen[i], last);
    EXPECT_LE(seen[i], 100);
    last = seen[i];
    if (seen[i] > 0 && seen[i] < 100) ++in_progress;
  }
  EXPECT_GE(in_progress, 2);
}

}  // namespace
}  // namespace kyupdate_test
