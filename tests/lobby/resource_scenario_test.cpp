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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "client/FaceCatalogue.h"
#include "client/HostMessages.h"
#include "client/ResourceFolders.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/ResourcePack.h"
#include "platform/base/codepage.h"
#include "platform/base/named_mutex.h"
#include "platform/base/path.h"
#include "room/chat/CToolBarWnd.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/CEnvConfig.h"
#include "shell/CTextConfig.h"
#include "shell/HttpUtil.h"
#include "tests/app/FileContents.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/capabilities.h"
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
    // Only what the build made is taken: a client run by hand from the build may have installed
    // a pack there, leaving its stamp, its lock and its marks.
    const auto made_by_the_build = [](const fs::path& p) {
      return p.filename().string().front() != '.';
    };
    for (const auto& entry : fs::directory_iterator(build_series)) {
      if (!made_by_the_build(entry.path())) continue;
      if (entry.path().filename() == "Face") {
        fs::create_directories(series_ / "Face");
        for (const auto& face : fs::directory_iterator(entry.path()))
          if (made_by_the_build(face.path()))
            fs::copy(face.path(), series_ / "Face" / face.path().filename(),
                     fs::copy_options::recursive);
      } else if (entry.path().filename() == "gift") {
        continue;  // a folder of its own below: an install must never write into the build's
      } else {
        fs::create_symlink(entry.path(), series_ / entry.path().filename());
      }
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
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (::testing::GTEST_FLAG(filter) != std::string(test->test_suite_name()) + "." + test->name())
      GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
    saved_series_root_ = GetSeriesRootDir();
    GetSeriesRootDir() = CString(platform::WindowsPath(series_.string() + "/").c_str());
    ASSERT_EQ(platform::NativePath(ResourceSeriesFolder()), series_.string());
    user_ = fs::path(PrivateRoot()) / "documents" / "Plinovo";
  }
  void TearDown() override {
    LobbyScenarioTest::TearDown();
    std::error_code ignored;  // a test may have taken the series folder's write permission
    fs::permissions(series_, fs::perms::owner_all, fs::perm_options::add, ignored);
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

  // Writes the description the site serves as the installed one.
  void DescribeTheSitesPackAsInstalled() {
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
  }

  // Installs the pack the site serves into `folder` as a previous run did, and writes its
  // description as the installed one.
  void InstallTheSitesPackEarlierInto(const fs::path& folder) {
    const std::string pack = sitesim::GoodResourcePack();
    std::ofstream(fs::path(dir_) / "earlier.zip", std::ios::binary) << pack;
    PackInstall earlier;
    earlier.zip = CString(platform::WindowsPath(dir_ + "/earlier.zip").c_str());
    earlier.digest = CString(platform::Utf8ToUtf16(sitesim::Md5Hex(pack)).c_str());
    earlier.target = CString(platform::WindowsPath(folder.string()).c_str());
    ASSERT_EQ(InstallResourcePack(earlier), PackInstallResult::kInstalled);
    ASSERT_NO_FATAL_FAILURE(DescribeTheSitesPackAsInstalled());
  }

  enum class Digest { kNone, kPacks };
  // Installs the site's pack into the series folder in a child process with `probe` watching
  // its swap (a probe kills it at a step of its choice); `status` is the child's end, none when
  // every attempt hung.
  void InstallInAChild(void (*probe)(int), Digest digest, std::optional<int>* status) {
    const std::string pack = sitesim::GoodResourcePack();
    std::ofstream(fs::path(dir_) / "cut.zip", std::ios::binary) << pack;
    for (int attempt = 0; attempt < 5 && !*status; ++attempt) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SetResourceSwapProbe(probe);
        PackInstall install;
        install.zip = CString(platform::WindowsPath(dir_ + "/cut.zip").c_str());
        if (digest == Digest::kPacks)
          install.digest = CString(platform::Utf8ToUtf16(sitesim::Md5Hex(pack)).c_str());
        install.target = CString(platform::WindowsPath(series_.string()).c_str());
        InstallResourcePack(install);
        _exit(0);
      }
      // A child stuck on a lock another thread held at the fork is killed and started again.
      *status = plinovo_test::WaitForChild(child, 30000);
      if (!*status)
        RecoverResourceInstall(CString(platform::WindowsPath(series_.string()).c_str()), CString());
    }
    ASSERT_TRUE(*status) << "the installing process hung";
  }

  // LogInAndWaitForThePackage, keeping in `said` what the client wrote to its log meanwhile.
  void LogInAndWaitForThePackage(std::string* said) {
    ::testing::internal::CaptureStderr();
    LogInAndWaitForThePackage();
    *said = ::testing::internal::GetCapturedStderr();
  }

  static void ExpectTheGiftFolderToldMissingAndPutBack(const std::string& said) {
    EXPECT_NE(said.find("\"gift\" is missing"), std::string::npos) << said;
    EXPECT_NE(
        said.find("lobby: the resource package was not whole in place and was installed again"),
        std::string::npos)
        << said;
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

  // The pack replaced both folders in the series folder, keeping the folder's spelling, and
  // stamped the folder.
  EXPECT_EQ(Names(series_ / "Face"), (std::set<std::string>{"face.xml", "site1.gif", "site2.gif"}));
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(Names(series_),
            (std::set<std::string>{"1", "Face", "gift", ".res-installed", ".res-entries"}));
  // The faces were reloaded from it; the fresh description became the installed one.
  const FaceCatalogue& faces = lobby()->settings().faces;
  ASSERT_EQ(faces.size(), 2u);
  ASSERT_EQ(faces.count(u"站点表情"), 1u);
  EXPECT_EQ(faces.at(u"站点表情").size(), 2u);
  EXPECT_EQ(faces.at(u"站点表情").front().type, 0);  // anyone may send them
  ASSERT_EQ(faces.count(u"会员表情"), 1u);
  EXPECT_EQ(faces.at(u"会员表情").front().type, 1);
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

// The package download ends halfway as the site falls silent: the partial package stays, and
// once the site answers the lobby again (its next keep-alive) the download goes on from those
// bytes in the same run and the pack is installed; the log says each step. The word filter,
// whose every attempt of the first request came back empty, is asked for again then too.
TEST_F(ResourceScenarioTest, APackDownloadCutBySilenceGoesOnOnceTheSiteAnswers) {
  StartSite(R"({"resources": {"pack": "good", "cut": 1, "filter": {"empty": 5}}})");
  const nlohmann::json packages = {{"dir", "package"}};
  ::testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const bool cut = WaitFor(
      [&] { return SiteCount(packages) == 1 && !lobby()->resource_download_running(); }, 15000);
  std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(cut) << "the package download was not cut";
  EXPECT_NE(said.find("lobby: the resource package download was cut with"), std::string::npos)
      << said;
  EXPECT_TRUE(fs::exists(user_ / "update" / "res.temp")) << "the partial package went";
  ::testing::internal::CaptureStderr();
  // The keep-alive of the lobby's connection is answered within the next 20 s of the clock.
  for (int step = 0; step < 30 && SiteCount(packages) < 2; ++step) AdvanceWithNetwork(1000, 1000);
  const bool installed =
      WaitFor([&] { return lobby()->settings().faces.count(u"站点表情") == 1; }, 15000);
  said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(SiteCount(packages), 2u) << said;
  const std::vector<nlohmann::json> asked = SiteSaw(packages);
  EXPECT_TRUE(asked[0].at("cut").get<bool>());
  EXPECT_EQ(asked[0].at("from").get<unsigned long long>(), 0u);
  EXPECT_GT(asked[1].at("from").get<unsigned long long>(), 0u) << "started again from nothing";
  EXPECT_NE(said.find("lobby: the site answers again; the resource package download goes on"),
            std::string::npos)
      << said;
  ASSERT_TRUE(installed) << said;
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_NE(said.find("lobby: the resource package was installed"), std::string::npos) << said;
  const std::vector<CString> words{u"坏词", u"spam", u"坏词"};
  EXPECT_TRUE(WaitFor([&] { return lobby()->settings().filterWords == words; }))
      << SiteCount({{"dir", "http"}, {"path", "/filter.aspx"}}) << " filter requests";
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/filter.aspx"}}), 6u);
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

// The pack the site serves was installed; the previous run was killed in the middle of
// installing it again (the face folder moved aside, the new one not yet in): the next start
// puts the old folders back under their old spelling, removes what the install left, and
// neither downloads nor installs the pack again.
TEST_F(ResourceScenarioTest, TheNextStartUndoesACutInstallAndLeavesAnUnchangedPackAlone) {
  StartSite(R"({"resources": {"pack": "good"}})");
  ASSERT_NO_FATAL_FAILURE(InstallTheSitesPackEarlierInto(series_));
  const std::string installed_faces = FileContents(series_ / "Face" / "face.xml");
  std::optional<int> status;
  ASSERT_NO_FATAL_FAILURE(
      InstallInAChild(KillAfterTheFirstFolderOfTwoMovedAside, Digest::kNone, &status));
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  ASSERT_FALSE(fs::exists(series_ / "Face")) << "the kill came at another step";

  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor(
      [&] {
        return SiteCount({{"dir", "http"}, {"path", "/res/res.xml"}}) == 2 &&
               !lobby()->resource_download_running() && !lobby()->resource_install_running();
      },
      15000));
  EXPECT_EQ(FileContents(series_ / "Face" / "face.xml"), installed_faces);
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  // The stamp tells other running copies that the folders changed back.
  EXPECT_EQ(Names(series_),
            (std::set<std::string>{"1", "Face", "gift", ".res-installed", ".res-entries"}));
  EXPECT_EQ(lobby()->settings().faces.count(u"站点表情"), 1u);
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 0u);
  EXPECT_FALSE(fs::exists(user_ / "update" / "res.xml"));
}

// Kills the install once it has deleted part of the face folder it set aside (the swap stood).
void KillInTheSweepOfTheOldFaces(int) {
  static std::string series;
  static long set_aside = -1;
  if (series.empty()) series = platform::NativePath(ResourceSeriesFolder());
  for (const auto& entry : fs::directory_iterator(series)) {
    if (entry.path().filename().string().rfind(".res-old-", 0) != 0) continue;
    const fs::path faces = entry.path() / "Face";
    if (!fs::is_directory(faces)) continue;
    const long left = std::distance(fs::directory_iterator(faces), fs::directory_iterator());
    if (set_aside < 0) set_aside = left;
    if (left < set_aside) kill(getpid(), SIGKILL);
  }
}

// The previous run was killed while it deleted the old face folder its install had set aside:
// the next start deletes the rest, keeps nothing, and finds the site's pack whole in place.
TEST_F(ResourceScenarioTest, TheNextStartFinishesTheDeletionOfTheOldFoldersAndKeepsNothing) {
  std::optional<int> status;
  ASSERT_NO_FATAL_FAILURE(InstallInAChild(KillInTheSweepOfTheOldFaces, Digest::kPacks, &status));
  ASSERT_TRUE(WIFSIGNALED(*status)) << "the install was never killed in its sweep: " << *status;

  StartSite(R"({"resources": {"pack": "good"}})");
  std::string said;
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage(&said));
  EXPECT_EQ(said.find("could not go back"), std::string::npos) << said;
  EXPECT_NE(said.find("lobby: the resource package was in place already"), std::string::npos)
      << said;
  EXPECT_EQ(Names(series_),
            (std::set<std::string>{"1", "Face", "gift", ".res-installed", ".res-entries"}));
  EXPECT_EQ(Names(series_ / "Face"), (std::set<std::string>{"face.xml", "site1.gif", "site2.gif"}));
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(lobby()->settings().faces.count(u"站点表情"), 1u);
}

// A previous run installed the pack the site serves (its description and the folders' stamp
// name it), then one of its folders was removed: the pack is not taken as installed, so it is
// fetched and installed again, and the log says the folder was put back.
TEST_F(ResourceScenarioTest, AnInstalledPackWithAFolderMissingIsInstalledAgain) {
  StartSite(R"({"resources": {"pack": "good"}})");
  ASSERT_NO_FATAL_FAILURE(InstallTheSitesPackEarlierInto(series_));
  fs::remove_all(series_ / "gift");

  std::string said;
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage(&said));
  ExpectTheGiftFolderToldMissingAndPutBack(said);
  EXPECT_EQ(said.find("lobby: the resource package was installed"), std::string::npos) << said;
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 1u);
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(lobby()->settings().faces.count(u"站点表情"), 1u);
}

// A previous run installed the pack the site serves; its files were damaged since. The next
// start finds the pack not whole, installs it again from the package it kept (or fetches the
// package when it was not kept), and the log says so; the faces are the pack's again.
struct PackDamage {
  const char* name;
  void (*apply)(const fs::path& series);
  bool kept;
};

void EmptyTheFaceFolder(const fs::path& series) {
  fs::remove_all(series / "Face");
  fs::create_directory(series / "Face");
}
void RemoveAPicture(const fs::path& series) { fs::remove(series / "gift" / "rose.gif"); }
void CutAPictureShort(const fs::path& series) {
  fs::resize_file(series / "Face" / "site1.gif", fs::file_size(series / "Face" / "site1.gif") / 2);
}
void EmptyTheFaceList(const fs::path& series) { std::ofstream(series / "Face" / "face.xml"); }
void GarbleTheFaceList(const fs::path& series) {
  const fs::path list = series / "Face" / "face.xml";
  std::string garbled = FileContents(list);
  for (char& c : garbled) c = static_cast<char>(c ^ 0x5A);
  std::ofstream(list, std::ios::binary | std::ios::trunc) << garbled;
  fs::last_write_time(list, fs::last_write_time(list) + std::chrono::seconds(3));
}

class PackDamageTest : public ResourceScenarioTest,
                       public ::testing::WithParamInterface<PackDamage> {};

TEST_P(PackDamageTest, TheNextStartInstallsTheDamagedPackAgain) {
  StartSite(R"({"resources": {"pack": "good"}})");
  ASSERT_NO_FATAL_FAILURE(InstallTheSitesPackEarlierInto(series_));
  const std::string installed_faces = FileContents(series_ / "Face" / "face.xml");
  if (GetParam().kept) {
    fs::create_directories(user_ / "update");
    fs::copy_file(fs::path(dir_) / "earlier.zip", user_ / "update" / "res.zip");
  }
  GetParam().apply(series_);

  const CString digest(platform::Utf8ToUtf16(sitesim::Md5Hex(sitesim::GoodResourcePack())).c_str());
  std::string why;
  ASSERT_FALSE(PackIsWholeInPlace(ResourceInstallFolder(), digest, &why));

  ::testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // Whole again, and the install's end taken in (the faces read again, the log written).
  const bool repaired = WaitFor(
      [&] {
        return PackIsWholeInPlace(ResourceInstallFolder(), digest, &why) &&
               !lobby()->resource_download_running() && !lobby()->resource_install_running() &&
               lobby()->settings().faces.count(u"站点表情") == 1;
      },
      15000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(repaired) << said;
  EXPECT_NE(said.find("the pack is installed again"), std::string::npos) << said;
  EXPECT_NE(said.find("lobby: the resource package was not whole in place and was installed again"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("in place already"), std::string::npos) << said;
  EXPECT_EQ(said.find("is fetched") != std::string::npos, !GetParam().kept) << said;
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), GetParam().kept ? 0u : 1u);
  EXPECT_EQ(Names(series_ / "Face"), (std::set<std::string>{"face.xml", "site1.gif", "site2.gif"}));
  EXPECT_EQ(Names(series_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(FileContents(series_ / "Face" / "face.xml"), installed_faces);
  EXPECT_EQ(lobby()->settings().faces.at(u"站点表情").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PackDamageTest,
    ::testing::Values(PackDamage{"FaceFolderEmptiedKept", EmptyTheFaceFolder, true},
                      PackDamage{"FaceFolderEmptiedGone", EmptyTheFaceFolder, false},
                      PackDamage{"PictureRemovedKept", RemoveAPicture, true},
                      PackDamage{"PictureRemovedGone", RemoveAPicture, false},
                      PackDamage{"PictureCutKept", CutAPictureShort, true},
                      PackDamage{"PictureCutGone", CutAPictureShort, false},
                      PackDamage{"FaceListEmptiedKept", EmptyTheFaceList, true},
                      PackDamage{"FaceListEmptiedGone", EmptyTheFaceList, false},
                      PackDamage{"FaceListGarbledKept", GarbleTheFaceList, true},
                      PackDamage{"FaceListGarbledGone", GarbleTheFaceList, false}),
    [](const ::testing::TestParamInfo<PackDamage>& info) { return info.param.name; });

// The series folder may not be written (the program was installed for every user), so the pack
// went into the user data folder; its gift folder was removed since. The readers would fall
// back on the gift folder that came with the program: the pack is not taken as in place, and is
// installed again where it was.
TEST_F(ResourceScenarioTest, APackInTheUserDataFolderWithAFolderMissingIsInstalledAgain) {
  // Root, too, meets the series folder's permission bits from here on.
  ASSERT_TRUE(plinovo_test::DropCapabilities());
  fs::permissions(series_, fs::perms::owner_write, fs::perm_options::remove);
  ASSERT_EQ(platform::NativePath(ResourceInstallFolder()), user_.string());
  StartSite(R"({"resources": {"pack": "good"}})");
  ASSERT_NO_FATAL_FAILURE(InstallTheSitesPackEarlierInto(user_));
  fs::remove_all(user_ / "gift");

  std::string said;
  ASSERT_NO_FATAL_FAILURE(LogInAndWaitForThePackage(&said));
  ExpectTheGiftFolderToldMissingAndPutBack(said);
  EXPECT_EQ(Names(user_ / "gift"), (std::set<std::string>{"car.gif", "rose.gif"}));
  EXPECT_EQ(Names(series_ / "gift"), std::set<std::string>{"old.gif"});
  EXPECT_EQ(lobby()->settings().faces.count(u"站点表情"), 1u);
}

// ---- Two copies of the program from one program folder --------------------------------------

// Another copy of the program installs a pack into the series folder and is held in the middle
// of its swap (the gift folder swapped, the face folder set aside, the new one not yet in) until
// the test lets it go on.
class OtherCopy {
 public:
  static void Hold(int step) {
    if (step != 4) return;
    const char byte = 1;
    if (write(reached_[1], &byte, 1) != 1) _exit(3);
    char go = 0;
    if (read(go_[0], &go, 1) != 1) _exit(4);
  }
  // Starts the copy and waits until it holds; false when it never got there.
  bool StartAndHold(const std::string& zip, const CString& digest, const fs::path& series) {
    if (pipe(reached_) != 0 || pipe(go_) != 0) return false;
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      SetResourceSwapProbe(&OtherCopy::Hold);
      PackInstall install;
      install.zip = CString(platform::WindowsPath(zip).c_str());
      install.digest = digest;
      install.target = CString(platform::WindowsPath(series.string()).c_str());
      _exit(InstallResourcePack(install) == PackInstallResult::kInstalled ? 0 : 1);
    }
    return plinovo_test::ReadByteWithin(reached_[0], 30000);
  }
  // Lets it finish; its exit status, or none when it hung.
  std::optional<int> Finish() {
    const char byte = 1;
    if (write(go_[1], &byte, 1) != 1) return std::nullopt;
    const std::optional<int> status = plinovo_test::WaitForChild(child_, 30000);
    child_ = -1;
    return status;
  }
  ~OtherCopy() {
    if (child_ > 0) plinovo_test::WaitForChild(child_, 1);
    for (int fd : {reached_[0], reached_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }

 private:
  static int reached_[2];
  static int go_[2];
  pid_t child_ = -1;
};
int OtherCopy::reached_[2] = {-1, -1};
int OtherCopy::go_[2] = {-1, -1};

class TwoCopiesTest : public ResourceScenarioTest {
 protected:
  void SetUp() override {
    ResourceScenarioTest::SetUp();
    if (IsSkipped()) return;
    // The pack both copies take: the program's own face folder (with its page pictures) and
    // gift folder, as the site serves them.
    pack_from_ = (fs::path(PLINOVO_TEST_APP_DIR).parent_path() / "plinovo").string();
    pack_ = sitesim::FolderResourcePack(pack_from_);
    ASSERT_FALSE(pack_.empty());
    zip_ = dir_ + "/other.zip";
    std::ofstream(zip_, std::ios::binary) << pack_;
    digest_ = CString(platform::Utf8ToUtf16(sitesim::Md5Hex(pack_)).c_str());
  }

  // This copy starts and logs in while the other one is in the middle of its swap; the faces
  // it reads then are whatever the half-swapped folder holds.
  void LogInWhileTheOtherCopySwaps() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      other_ = std::make_unique<OtherCopy>();
      if (other_->StartAndHold(zip_, digest_, series_)) break;
      // A child stuck on a lock another thread held at the fork: put the folders back, again.
      other_.reset();
      RecoverResourceInstall(CString(platform::WindowsPath(series_.string()).c_str()), CString());
    }
    ASSERT_TRUE(other_) << "the other copy never reached its swap";
    ASSERT_FALSE(fs::exists(series_ / "Face"));
    StartSite(R"({"resources": {"pack": "good"}})");
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogIn());
    // This copy's start left the other's swap alone, and found no faces in the folder.
    EXPECT_FALSE(fs::exists(series_ / "Face"));
    EXPECT_TRUE(lobby()->settings().faces.empty());
  }

  void LetTheOtherCopyFinish() {
    const std::optional<int> status = other_->Finish();
    ASSERT_TRUE(status) << "the other copy hung";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }

  // A person opens the emoticon picker of a room of this copy: the room gets the lobby's
  // settings as the host hands them on, and the face button is pressed.
  void ExpectThePickerShowsTheFaces() {
    const FaceCatalogue& faces = lobby()->settings().faces;
    ASSERT_FALSE(faces.empty());
    CWnd host;
    host.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
    std::unique_ptr<CChatRoom> plugin(static_cast<CChatRoom*>(CreateChatRoomPlugin(1, &host)));
    CChatRoomWnd* room = plugin->window();
    if (!room->m_toolBar.HasWindow()) room->m_toolBar.Create(room, 1007);
    room->m_toolBar.MoveWindow(0, 400, 800, 24);
    room->SendMessage(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&lobby()->settings()), 0);
    room->m_toolBar.SendMessage(WM_COMMAND, MAKEWPARAM(CToolBarWnd::kFaceId, BN_CLICKED), 0);
    harness_.RunUntilIdle();

    CToolFaceDlg& picker = room->m_toolBar.picker();
    EXPECT_TRUE(picker.IsWindowVisible());
    // The page pictures decode on a worker: they are counted once every one asked for arrived.
    EXPECT_TRUE(WaitFor([&] { return picker.page_images_pending() == 0; }))
        << picker.page_images_pending() << " page pictures never arrived";
    size_t k = 0;
    for (const auto& [key, group] : faces) {
      if (k >= static_cast<size_t>(CToolFaceDlg::kTabCount)) break;
      SCOPED_TRACE(k);
      EXPECT_NE(picker.tab(static_cast<int>(k)).GetStyle() & WS_VISIBLE, 0u);
      CString title;
      picker.tab(static_cast<int>(k)).GetWindowText(title);
      EXPECT_EQ(title, group.empty() ? key : group.front().name);
      ++k;
    }
    EXPECT_EQ(picker.current_key(), faces.begin()->first);
    EXPECT_GE(picker.page_image_count(faces.begin()->first), 1u);
    plugin->Destroy();
    harness_.RunUntilIdle();
  }

  std::string pack_, zip_;
  CString digest_;
  std::unique_ptr<OtherCopy> other_;
};

// Both copies fetch the pack. This one's install waits for the other's, then finds the same pack
// in place, unpacks nothing and reads the faces the other installed.
TEST_F(TwoCopiesTest, TheCopyThatLostTheRaceUsesWhatTheOtherInstalled) {
  ASSERT_NO_FATAL_FAILURE(LogInWhileTheOtherCopySwaps());
  ASSERT_TRUE(WaitFor([&] { return lobby()->resource_install_running(); }, 15000))
      << "this copy never started its install";
  ASSERT_NO_FATAL_FAILURE(LetTheOtherCopyFinish());
  ASSERT_TRUE(WaitFor(
      [&] { return !lobby()->resource_install_running() && !lobby()->settings().faces.empty(); },
      15000));
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 1u);
  EXPECT_EQ(FileContents(series_ / "Face" / "face.xml"),
            FileContents(fs::path(pack_from_) / "Face" / "face.xml"));
  EXPECT_TRUE(fs::exists(user_ / "res.xml"));
  ASSERT_NO_FATAL_FAILURE(ExpectThePickerShowsTheFaces());
}

// This copy does not fetch (another holds the download): when the connection watch next runs it
// finds the folders replaced under it and reads them again.
TEST_F(TwoCopiesTest, ACopyThatDoesNotInstallReadsTheFoldersAnotherReplaced) {
  // The resource download is claimed once per process: this copy finds it claimed.
  HANDLE claimed =
      CreateMutexW(nullptr, FALSE, GetConfigText(u"IDS_VERSION_BROAD_NAME").GetString());
  ASSERT_NE(claimed, nullptr);
  ASSERT_NO_FATAL_FAILURE(LogInWhileTheOtherCopySwaps());
  ASSERT_NO_FATAL_FAILURE(LetTheOtherCopyFinish());
  EXPECT_TRUE(lobby()->settings().faces.empty());
  AdvanceWithNetwork(5000);
  EXPECT_TRUE(WaitFor([&] { return !lobby()->settings().faces.empty(); }));
  EXPECT_FALSE(lobby()->resource_download_running());
  EXPECT_EQ(SiteCount({{"dir", "http"}, {"path", "/res/res.zip"}}), 0u);
  ASSERT_NO_FATAL_FAILURE(ExpectThePickerShowsTheFaces());
  CloseHandle(claimed);
}

}  // namespace
}  // namespace app_test
