// The lobby's catalogues and resource packs against the test site, headless: the word filter
// (empty answers asked for again, renewed by the site's push), the faces, and a resource pack
// served by the site installed in the same run; a hostile pack or a digest in upper case
// installs nothing; the room's resource request polls once this process has claimed the download.
//
// The program's folder is a private copy of links to the build's, so the series folder the
// packs are unpacked into belongs to the test (the build's own skin is never written).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "client/HostMessages.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/ResourceFolders.h"
#include "lobby/ResourcePack.h"
#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "shell/CEnvConfig.h"
#include "shell/HttpUtil.h"
#include "tests/app/FileContents.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/forked_child.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/http_resources.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    out.insert(entry.path().filename().string());
  return out;
}

class ResourceScenarioTest : public LobbyScenarioTest {
 protected:
  void SetUp() override {
    LobbyScenarioTest::SetUp();
    // <dir>/app: links to the build's program folder; <dir>/plinovo: the series folder, with
    // the site's skin linked in and a copy of the default faces, plus an installed gift folder.
    const fs::path build_app(PLINOVO_TEST_APP_DIR);
    const fs::path build_series = build_app.parent_path() / "plinovo";
    root_ = fs::path(dir_) / "program";
    fs::create_directories(root_ / "app");
    for (const auto& entry : fs::directory_iterator(build_app))
      fs::create_symlink(entry.path(), root_ / "app" / entry.path().filename());
    series_ = root_ / "plinovo";
    fs::create_directories(series_);
    for (const auto& entry : fs::directory_iterator(build_series)) {
      if (entry.path().filename() == "Face")
        fs::copy(entry.path(), series_ / "Face", fs::copy_options::recursive);
      else if (entry.path().filename() == "gift")
        continue;  // a folder of its own below: an install must never write into the build's
      else
        fs::create_symlink(entry.path(), series_ / entry.path().filename());
    }
    fs::create_directories(series_ / "gift");
    std::ofstream(series_ / "gift" / "old.gif") << "old gift";
    default_faces_ = FileContents(series_ / "Face" / "face.xml");
    ASSERT_FALSE(default_faces_.empty()) << "the build wrote no default faces";
    setenv("PLINOVO_EXE_DIR", (root_ / "app").c_str(), 1);
    // The series folder is read once per process: a scenario that ran earlier in this process
    // fixed it to the build's (or another test's), where no pack may be installed.
    // The lobby claims the resource download once per process (any login does), as a second
    // running copy would find it claimed: each of these scenarios needs a process of its own,
    // which CTest gives it by naming it alone.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (::testing::GTEST_FLAG(filter) != "ResourceScenarioTest." + name)
      GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
    saved_series_root_ = GetSeriesRootDir();
    GetSeriesRootDir() = CString(platform::WindowsPath(series_.string() + "/").c_str());
    ASSERT_EQ(platform::NativePath(ResourceSeriesFolder()), series_.string());
    user_ = fs::path(PrivateRoot()) / "documents" / "Plinovo";
  }
  void TearDown() override {
    LobbyScenarioTest::TearDown();
    setenv("PLINOVO_EXE_DIR", PLINOVO_TEST_APP_DIR, 1);
    GetSeriesRootDir() = saved_series_root_;
  }

  // Logs in and waits until the package the site serves has arrived and its check and install
  // (if any) are over: the package is renamed and checked in the same step.
  void LogInAndWaitForThePackage() {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    ASSERT_TRUE(WaitFor(
        [&] {
          return fs::exists(user_ / "update" / "res.zip") && !lobby()->resource_install_running();
        },
        15000))
        << "the package did not arrive";
  }

  void ExpectNothingInstalled() {
    EXPECT_EQ(FileContents(series_ / "Face" / "face.xml"), default_faces_);
    EXPECT_EQ(FileContents(series_ / "gift" / "old.gif"), "old gift");
    EXPECT_EQ(Names(series_ / "gift"), std::set<std::string>{"old.gif"});
    EXPECT_EQ(Names(series_), (std::set<std::string>{"1", "Face", "gift"}));
    EXPECT_EQ(Names(root_), (std::set<std::string>{"app", "plinovo"}));
    EXPECT_FALSE(fs::exists(user_ / "res.xml"));
    EXPECT_FALSE(fs::exists(user_ / "face"));
    EXPECT_EQ(lobby()->settings().faces.count(u"默认"), 1u);
  }

  fs::path root_, series_, user_;
  std::string default_faces_;
  CString saved_series_root_;
};

TEST_F(ResourceScenarioTest, FilterAndAGoodPackAreTakenInTheSameRun) {
  StartSite(R"({"resources": {"pack": "good", "filter": {"empty": 4}},
                "pushes": [{"after": "login", "at": 0.5, "type": 296, "key": "msg",
                            "value": "name=filter;"}]})");
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage());

  // The pack replaced both folders in the series folder, keeping the folder's spelling.
  EXPECT_EQ(Names(series_ / "Face"), (std::set<std::string>{"face.xml", "site1.gif", "site2.gif"}));
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(Names(series_), (std::set<std::string>{"1", "Face", "gift"}));
  // The faces were reloaded from it; the fresh description became the installed one.
  const FaceCatalogue& faces = lobby()->settings().faces;
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_EQ(faces.count(u"站点表情"), 1u);
  EXPECT_EQ(faces.at(u"站点表情").size(), 2u);
  EXPECT_EQ(lobby()->LoadFaces(), 0);  // loaded: not read again
  EXPECT_TRUE(fs::exists(user_ / "res.xml"));
  EXPECT_FALSE(fs::exists(user_ / "update" / "res.xml"));

  // Four empty answers, then the list; the push asked once more.
  const std::vector<CString> words{u"坏词", u"spam", u"坏词"};
  EXPECT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "http"}, {"path", "/filter.aspx"}}) == 6 &&
           lobby()->settings().filterWords == words;
  })) << SiteCount({{"dir", "http"}, {"path", "/filter.aspx"}})
      << " filter requests";
  for (const auto& request : SiteSaw({{"dir", "http"}, {"path", "/filter.aspx"}}))
    EXPECT_EQ(request.at("query").get<std::string>().rfind("guid=%7B", 0), 0u) << request;
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 1u);
}

TEST_F(ResourceScenarioTest, AHostilePackWithTheRightDigestChangesNothing) {
  StartSite(R"({"resources": {"pack": "hostile"}})");
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage());
  ExpectNothingInstalled();
  EXPECT_FALSE(fs::exists(user_ / "escaped.txt"));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "escaped2.txt"));
  EXPECT_FALSE(fs::exists("/sitesim-hostile-absolute.txt"));
}

TEST_F(ResourceScenarioTest, ADigestInUpperCaseNeverMatches) {
  StartSite(R"({"resources": {"pack": "good", "md5": "upper"}})");
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage());
  ExpectNothingInstalled();
  // The description stays fresh: nothing was installed from it.
  EXPECT_TRUE(fs::exists(user_ / "update" / "res.xml"));

  // A correct description arrives later; the room's resource request finds the download
  // already claimed in this process and polls instead, and the poll installs the package.
  const std::string package = FileContents(user_ / "update" / "res.zip");
  std::ofstream(user_ / "update" / "res.xml")
      << "<version md5=\"" << sitesim::Md5Hex(package) << "\" name=\"res.zip\"/>";
  ::SendMessageW(lobby()->GetSafeHwnd(), WM_ROOM_TO_HOST, 0, 0);
  EXPECT_FALSE(lobby()->resource_install_running());
  AdvanceWithNetwork(5000);
  EXPECT_TRUE(WaitFor([&] {
    return !lobby()->resource_install_running() &&
           lobby()->settings().faces.count(u"站点表情") == 1;
  }));
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 1u);
}

void KillAfterTheFirstFolderOfTwoMovedAside(int step) {
  if (step == 4) kill(getpid(), SIGKILL);  // journal, gift aside, gift in, Face aside
}

// The previous run was killed in the middle of its swap (the face folder moved aside, the new
// one not yet in), and the site still serves the pack that is installed: the next start puts
// the old folders back under their old spelling, removes what the install left, and neither
// downloads nor installs the pack again.
TEST_F(ResourceScenarioTest, TheNextStartUndoesACutInstallAndLeavesAnUnchangedPackAlone) {
  const std::string pack = sitesim::GoodResourcePack();
  std::ofstream(fs::path(dir_) / "cut.zip", std::ios::binary) << pack;
  std::optional<int> status;
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetResourceSwapProbe(KillAfterTheFirstFolderOfTwoMovedAside);
      InstallResourcePack(CString(platform::WindowsPath(dir_ + "/cut.zip").c_str()),
                          CString(platform::WindowsPath(series_.string()).c_str()), CString());
      _exit(0);
    }
    // A child stuck on a lock another thread held at the fork is killed and started again.
    status = plinovo_test::WaitForChild(child, 30000);
    if (!status)
      RecoverResourceInstall(CString(platform::WindowsPath(series_.string()).c_str()), CString());
  }
  ASSERT_TRUE(status) << "the installing process hung";
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  ASSERT_FALSE(fs::exists(series_ / "Face")) << "the kill came at another step";

  StartSite(R"({"resources": {"pack": "good"}})");
  // What the site describes now is what is installed.
  const std::string site = getenv("PLINOVO_SITE_NETINTERFACE");
  const CString packed =
      HttpGetString(CString(platform::Utf8ToUtf16("http://" + site + "/res/res.xml").c_str()));
  std::string description;  // the body comes two bytes to a unit
  for (int i = 0; i < packed.GetLength(); ++i) {
    description += static_cast<char>(packed[i] & 0xFF);
    if (packed[i] >> 8) description += static_cast<char>(packed[i] >> 8);
  }
  ASSERT_NE(description.find("md5="), std::string::npos) << description;
  fs::create_directories(user_);
  std::ofstream(user_ / "res.xml") << description;

  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor(
      [&] {
        return SiteCount({{"dir", "http"}, {"path", "/res/res.xml"}}) == 2 &&
               !lobby()->resource_download_running() && !lobby()->resource_install_running();
      },
      15000));
  EXPECT_EQ(FileContents(series_ / "Face" / "face.xml"), default_faces_);
  EXPECT_EQ(Names(series_ / "gift"), std::set<std::string>{"old.gif"});
  EXPECT_EQ(Names(series_), (std::set<std::string>{"1", "Face", "gift"}));
  EXPECT_EQ(lobby()->settings().faces.count(u"默认"), 1u);
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 0u);
  EXPECT_FALSE(fs::exists(user_ / "update" / "res.xml"));
}

}  // namespace
}  // namespace app_test
