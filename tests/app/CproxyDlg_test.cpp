// Install-report mode: config.dat keys, the report to a loopback site, the sibling setup's
// download and the dialog's end; the MAC text from a fixture network tree; the site host rule.
#include "app/CproxyDlg.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "client/SiteHost.h"
#include "lobby/MacAddress.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/test_harness.h"
#include "shell/CTextConfig.h"
#include "tests/test_patience.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const CString& s) { return platform::Utf16ToUtf8(s.view()); }
CString W(const std::string& s) { return CString(platform::Utf8ToUtf16(s)); }

void WriteText(const fs::path& path, const std::string& text) {
  // The parent folders are made first, so a test can write into a tree that does not exist yet.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private folder for one test, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = std::string(PLINOVO_TEST_OUTPUT_DIR) + "/proxy-XXXXXX";
    // mkdtemp replaces the X characters inside pattern, so pattern names the real folder when it
    // is copied. On failure the path stays empty, which SetUp and the destructor both test for.
    path_ = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets environment values for one test and puts the earlier ones back (other tests of the
// program share the process's environment).
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    // The value is saved at the first change alone. A second Set of the same name would otherwise
    // record the test's own value as the one to restore.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    // Going through Set first records the earlier value, so the destructor can restore a variable
    // that was removed here.
    Set(name, "");
    unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// One network adapter of a fixture /sys/class/net.
void AddAdapter(const fs::path& net, const std::string& name, int type, int index,
                const std::string& address) {
  // The three files end in a newline, as the kernel's own files under /sys/class/net do.
  WriteText(net / name / "type", std::to_string(type) + "\n");
  WriteText(net / name / "ifindex", std::to_string(index) + "\n");
  WriteText(net / name / "address", address + "\n");
}

// The site's report page and file server on 127.0.0.1.
class LoopbackSite {
 public:
  LoopbackSite() {
    server_.Get("/zhuang.aspx", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on a server thread while the test thread calls Answer and reports, so the
      // lock covers both lists.
      std::lock_guard<std::mutex> hold(lock_);
      reports_.push_back(req);
      const size_t n = reports_.size() - 1;
      // Report n gets answer n, and the last answer repeats from then on: with {"0", "0", "1"} the
      // third and later requests get "1". The list must hold at least one entry, because back() is
      // used.
      res.set_content(n < answers_.size() ? answers_[n] : answers_.back(), "text/plain");
    });
    server_.Get("/sib.exe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(SiblingBytes(), "application/octet-stream");
    });
    // Sends a little, then nothing until the client goes away or the site stops.
    server_.Get("/stalled.exe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call sends two bytes, so the next one comes with
                                 // offset 2 and falls into the wait below. That wait lasts at most
                                 // 500 x 10 ms = 5 s, and returning false then breaks off the
                                 // response.
                                 if (offset == 0) return sink.write("MZ", 2);
                                 for (int i = 0; i < 500 && !stopping_; ++i) {
                                   if (!sink.is_writable()) return false;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                                 return false;
                               });
    });
    // Binding happens on this thread so that port_ is known before anyone asks for a URL; only the
    // listening moves to the other thread. The loop then waits up to 500 x 2 ms, times the
    // patience factor, for the server to run.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 * plinovo_test::Patience() && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LoopbackSite() {
    // Set before stop and join, so a handler still inside the stalled download leaves its loop
    // within about 10 ms instead of holding up the join.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }

  // 150003 bytes with a distinct end, so a download cut short does not compare equal.
  static std::string SiblingBytes() { return std::string(150000, 'S') + "end"; }
  std::string NetInterface() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + NetInterface() + path; }
  void Answer(std::vector<std::string> answers) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_ = std::move(answers);
  }
  // Returns a copy, so the caller can read it without the lock while the server goes on adding
  // reports.
  std::vector<httplib::Request> reports() {
    std::lock_guard<std::mutex> hold(lock_);
    return reports_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::vector<std::string> answers_{"1"};
  std::vector<httplib::Request> reports_;
};

class ProxyDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path the folders below would become relative ones in the working directory, so
    // the test ends here.
    ASSERT_FALSE(dir_.path().empty());
    // A proxy set on the machine could otherwise come between the client and the loopback site.
    env_.Unset("http_proxy");
    env_.Unset("HTTP_PROXY");
    Set("PLINOVO_EXE_DIR", dir_.path() / "bin");
    Set("PLINOVO_DOCUMENTS_DIR", dir_.path() / "docs");
    Set("PLINOVO_TEMP_DIR", dir_.path() / "tmp");
    Set("PLINOVO_CONFIG_DIR", dir_.path() / "config");
    Set("PLINOVO_SYSFS_NET_DIR", dir_.path() / "net");
    env_.Set("PLINOVO_SITE_NETINTERFACE", site_.NetInterface());
    // Host names under .invalid are reserved and do not resolve. This one serves as the last
    // fallback for the net interface, which the environment value above overrides.
    WriteText(dir_.path() / "bin" / "textResource.xml",
              "<TEXT><res keyname=\"IDS_VERSION_BACKUP_PATH\" value=\"\\Plinovo\\\"/>"
              "<res keyname=\"IDS_CONFIG_HOSTLABEL\" value=\"http://\"/>"
              "<res keyname=\"IDS_CONFIG_APPROOT\" value=\"Software\\Plinovo\"/>"
              "<res keyname=\"IDS_CONFIG_NETINTERFACE\" value=\"site.invalid\"/></TEXT>");
    // The text table and the registry outlive a single test. They are dropped after the
    // environment and the XML file are in place, so that this test's values count and not those of
    // an earlier one.
    delete Singleton<CTextConfig>::Instance();
    platform::ResetRegistryForTests();
    AddAdapter(dir_.path() / "net", "lo", 772, 1, "00:00:00:00:00:00");
    AddAdapter(dir_.path() / "net", "eth0", 1, 2, "52:54:00:ab:cd:ef");
    // The hook records the program and answers as if it had started, without running anything. A
    // test can then check that spawned_ stayed empty.
    platform::SetSpawnHook(
        [this](const std::string& program, const std::vector<std::string>&, const std::string&) {
          spawned_.push_back(program);
          return platform::SpawnResult{0, 4242};
        });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
    platform::SetSpawnHook(nullptr);
    delete Singleton<CTextConfig>::Instance();
    platform::ResetRegistryForTests();
  }
  void Set(const char* name, const fs::path& value) {
    fs::create_directories(value);
    env_.Set(name, value.string());
  }

  // The documents folder joined with the text table's IDS_VERSION_BACKUP_PATH, "\Plinovo\", gives
  // docs/Plinovo/config.dat.
  fs::path ConfigFile() const { return dir_.path() / "docs" / "Plinovo" / "config.dat"; }
  fs::path SiblingFile() const { return dir_.path() / "tmp" / "zelmo" / "Ombrix_setup.exe"; }

  // Runs the dialog to its end. While its loop has nothing to do it waits in real time (at
  // most 10 s each) for what the report worker and the download thread post, `waits` times;
  // after that the virtual clock runs to the next timer. Returns the virtual time it took.
  uint64_t Run(std::vector<std::string> args, int waits = 2) {
    platform::wnd::Harness harness;
    for (int i = 0; i < waits; ++i) {
      harness.OnIdle([] {
        // Real time is measured here because the virtual clock does not move during this wait.
        const auto limit = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(plinovo_test::PatientMs(10000));
        while (!platform::wnd::HasPendingWork() && std::chrono::steady_clock::now() < limit)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
    }
    const uint64_t start = platform::VirtualClock::Now();
    std::vector<CString> wide;
    for (const auto& a : args) wide.push_back(W(a));
    {
      // The inner block destroys the dialog before the harness is questioned and the time is
      // taken. The report URL has to be copied out while the dialog still exists.
      CproxyDlg dialog(std::move(wide));
      dialog.DoModal();
      report_url_ = U8(dialog.report_url());
      EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
    EXPECT_FALSE(harness.stuck());
    return platform::VirtualClock::Now() - start;
  }

  std::string Key(const char* key) {
    WCHAR buffer[256] = {};
    GetPrivateProfileStringW(u"Proxy", W(key).GetString(), u"<none>", buffer, 256,
                             W(ConfigFile().string()).GetString());
    return U8(CString(buffer));
  }

  // Members are destroyed in reverse order: the site stops, then the environment is restored, and
  // the folder goes last, when nothing here uses it any more.
  PrivateFolder dir_;
  ScopedEnv env_;
  LoopbackSite site_;
  std::vector<std::string> spawned_;
  std::string report_url_;
};

TEST_F(ProxyDlgTest, IntroducerAndSetupAreRecordedAndReportedOnce) {
  // The arguments after the program name are the introducer, the setup name and, optionally, the
  // URL of the sibling setup. The introducer loses its last extension: "x.y.exe" becomes "x.y".
  const uint64_t took = Run({"Plinovo", "x.y.exe", "setupA"});
  EXPECT_EQ(Key("name"), "x.y");
  EXPECT_EQ(Key("setup"), "setupA");
  const auto reports = site_.reports();
  ASSERT_EQ(reports.size(), 1u);  // answered 1: no second request
  EXPECT_EQ(reports[0].get_param_value("introducer"), "x.y");
  // The loopback adapter has the lower index but is passed over. The address of eth0 comes out in
  // capitals with dashes.
  EXPECT_EQ(reports[0].get_param_value("mac_dz"), "52-54-00-AB-CD-EF");
  EXPECT_EQ(reports[0].get_param_value("setup"), "setupA");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(report_url_.rfind(site_.Url("/zhuang.aspx?introducer="), 0), 0u) << report_url_;
  EXPECT_LT(took, 2000u);  // closed by the report, no timer waited for
  EXPECT_FALSE(fs::exists(dir_.path() / "tmp" / "zelmo"));
}

TEST_F(ProxyDlgTest, ReportIsRepeatedUntilTheSiteAnswersOneAtMostFiveTimes) {
  const struct {
    std::vector<std::string> answers;
    size_t requests;
  } kCases[] = {
      {{"0", "0", "1"}, 3},
      {{"0"}, 5},
      {{""}, 5},
      {{"1abc"}, 1},  // read as a number: leading digits count
  };
  for (const auto& c : kCases) {
    // A new site for each case starts its request count at zero. The fixture's own site_ gets no
    // requests in this test.
    LoopbackSite site;
    env_.Set("PLINOVO_SITE_NETINTERFACE", site.NetInterface());
    site.Answer(c.answers);
    Run({"Plinovo", "abc"}, 1);
    EXPECT_EQ(site.reports().size(), c.requests) << c.answers[0];
  }
  EXPECT_EQ(Key("name"), "abc");  // no "." : the whole argument
  // No third argument was given in any of the runs, so the key is missing, not empty.
  EXPECT_EQ(Key("setup"), "<none>");
}

TEST_F(ProxyDlgTest, ValuesAreEncodedSoTheyCannotChangeTheRequest) {
  // Unencoded, "&" would begin a new parameter and "#" would cut off the rest of the query. The
  // count of one "setup" below shows that "&setup=evil" stayed inside its value.
  Run({"Plinovo", "a&b#c=d e.exe", "s&setup=evil"}, 1);
  const auto reports = site_.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].get_param_value("introducer"), "a&b#c=d e");
  EXPECT_EQ(reports[0].get_param_value("setup"), "s&setup=evil");
  EXPECT_EQ(reports[0].get_param_value_count("setup"), 1u);
  EXPECT_EQ(report_url_.find('#'), std::string::npos);
  EXPECT_EQ(Key("name"), "a&b#c=d e");
}

TEST_F(ProxyDlgTest, SiblingSetupIsDownloadedIntoThePrivateTemporaryFolderAndNeverRun) {
  const uint64_t took = Run({"Plinovo", "x.y.exe", "setupA", site_.Url("/sib.exe")});
  EXPECT_EQ(ReadText(SiblingFile()), LoopbackSite::SiblingBytes());
  // Less than two periods of the 2-second timer, that is under 4000 ms, so the tick limit played
  // no part.
  EXPECT_LT(took, 2u * CproxyDlg::kDownloadTimerMs);  // closed by the finished download
  EXPECT_EQ(site_.reports().size(), 1u);
  EXPECT_TRUE(spawned_.empty());
}

TEST_F(ProxyDlgTest, StalledSiblingDownloadEndsTheDialogByTheTimer) {
  // One real-time wait covers the report. A second would sit out its full limit, since the stalled
  // download has nothing to post; the clock has to run on to the timer instead.
  const uint64_t took = Run({"Plinovo", "x.y.exe", "setupA", site_.Url("/stalled.exe")}, 1);
  // 51 ticks of the 2-second timer on the test clock, the download released on the way out.
  EXPECT_EQ(took, (CproxyDlg::kDownloadTimerTicks + 1) * uint64_t{CproxyDlg::kDownloadTimerMs});
  // The site announces 1000000 bytes but sends two, so a file of the full size would be wrong.
  EXPECT_NE(ReadText(SiblingFile()).size(), 1000000u);
  EXPECT_EQ(site_.reports().size(), 1u);
}

TEST_F(ProxyDlgTest, NetInterfaceFromEnvironmentThenRegistryThenTextTable) {
  EXPECT_EQ(U8(GetConfiguredNetInterface()), site_.NetInterface());
  // With the environment value gone and no registry value yet, the text table answers. Once the
  // registry value is written below, it takes precedence over the table.
  env_.Unset("PLINOVO_SITE_NETINTERFACE");
  EXPECT_EQ(U8(GetConfiguredNetInterface()), "site.invalid");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Plinovo", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t value[] = u"example.org";
  // The size is in bytes and includes the terminating zero, as REG_SZ data should: 12 characters
  // of 2 bytes make 24.
  RegSetValueExW(key, u"Netinterface", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 sizeof value);
  RegCloseKey(key);
  EXPECT_EQ(U8(GetConfiguredNetInterface()), "example.org");
  EXPECT_EQ(U8(GetSiteHostLabel()), "http://");
}

// Each row builds its own adapter tree. The expected text comes from the adapter of type 1 with
// the lowest index whose address is readable and not all zero; an all-zero address is used when
// there is no better one.
TEST(MacAddressTest, FirstWiredAdapterInIndexOrder) {
  struct Adapter {
    const char* name;
    int type, index;
    const char* address;
  };
  const struct {
    const char* what;
    std::vector<Adapter> adapters;
    const char* expected;
  } kCases[] = {
      {"loopback and tunnels never count",
       {{"lo", 772, 1, "00:00:00:00:00:00"}, {"tun0", 65534, 2, "aa:bb"}},
       ""},
      {"index order, not name order",
       {{"a", 1, 9, "02:00:00:00:00:09"}, {"z", 1, 3, "0a:1b:2c:3d:4e:5f"}},
       "0A-1B-2C-3D-4E-5F"},
      {"all-zero adapters are passed over",
       {{"e0", 1, 2, "00:00:00:00:00:00"}, {"e1", 1, 3, "00:11:22:33:44:55"}},
       "00-11-22-33-44-55"},
      {"only all-zero adapters: the last one",
       {{"e0", 1, 2, "00:00:00:00:00:00"}, {"e1", 1, 3, "00:00:00:00:00:00"}},
       "00-00-00-00-00-00"},
      {"unreadable addresses are skipped",
       {{"e0", 1, 2, "zz:11:22:33:44:55"},
        {"e1", 1, 3, "11:22:33:44:55:66:77:88:99"},
        {"e2", 1, 4, "de:ad:be:ef:00:01"}},
       "DE-AD-BE-EF-00-01"},
  };
  ScopedEnv env;
  for (const auto& c : kCases) {
    // A new folder for each row keeps adapters of the row before, such as "e1", out of this one.
    PrivateFolder dir;
    for (const auto& a : c.adapters) AddAdapter(dir.path(), a.name, a.type, a.index, a.address);
    env.Set("PLINOVO_SYSFS_NET_DIR", dir.path().string());
    EXPECT_EQ(U8(GetMacAddressText()), c.expected) << c.what;
  }
  // A missing folder counts as having no adapters and gives an empty text.
  env.Set("PLINOVO_SYSFS_NET_DIR", "/nonexistent/net");
  EXPECT_EQ(U8(GetMacAddressText()), "");
}

TEST(SiteHostTest, LabelAndNetInterface) {
  EXPECT_EQ(U8(BuildSiteHost(u"http://www", u"example.com")), "http://www.example.com");
  EXPECT_EQ(U8(BuildSiteHost(u"http://", u"127.0.0.1:8080")), "http://127.0.0.1:8080");
  // The test site's base address as a net interface: no "//" before the page path.
  EXPECT_EQ(U8(BuildSiteHost(u"http://", u"127.0.0.1:8080/")), "http://127.0.0.1:8080");
  EXPECT_EQ(U8(BuildSiteHost(u"http://www", u"example.com//")), "http://www.example.com");
  EXPECT_EQ(U8(BuildSiteHost(u"https://", u"example.com")), "https://example.com");
}

// Without a dot the whole text is the name; with the dot in first place nothing is left of it.
TEST(IntroducerNameTest, TextBeforeTheLastDot) {
  EXPECT_EQ(U8(IntroducerName(u"x.y.exe")), "x.y");
  EXPECT_EQ(U8(IntroducerName(u"abc")), "abc");
  EXPECT_EQ(U8(IntroducerName(u".exe")), "");
  EXPECT_EQ(U8(IntroducerName(u"")), "");
}

}  // namespace
