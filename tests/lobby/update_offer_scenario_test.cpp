// The update the site offers, headless against the test site: after the login the lobby fetches
// the site's version file and the setup it names; once the setup is downloaded, checked and
// recorded, a pass of the connection watch asks the user, once in the process. The user agrees;
// the setup on disk was altered after its download, so the update check refuses to start it,
// drops the record and the client goes on. Nothing is ever started: the setup the site serves
// is text, not a program.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/CMsgBoxDlg.h"
#include "app/LibraryThreads.h"
#include "client/LobbyWndMessages.h"
#include "kyupdate/kyupdate.h"
#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"
#include "platform/base/program_end.h"
#include "platform/base/registry.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "tests/app/FileContents.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/http_update.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;

// The scenario site with a client version newer than any installed one on offer.
std::string SiteOfferingAnUpdate() {
  std::string site = kScenarioSite;
  const std::string tag = "<site ";
  site.insert(site.find(tag) + tag.size(), "update_version=\"9.1.0.0\" ");
  return site;
}

// The update library has come to an end: its setup ready, or an error.
bool UpdateOver() {
  const int state = kyupdate_percent();
  return state == KYUPDATE_STATE_READY || state == KYUPDATE_STATE_ERROR;
}

TEST_F(LobbyScenarioTest, TheSitesUpdateIsOfferedOnceAndAnAlteredSetupIsNotStarted) {
  StartSite("{}", SiteOfferingAnUpdate());
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor(UpdateOver, 20000))
      << "the update did not finish; state " << kyupdate_percent();
  ASSERT_EQ(kyupdate_percent(), KYUPDATE_STATE_READY);

  // What arrived is the site's setup, recorded with the checksum its version file carries.
  const CString product = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  const CString record_key = u"Software\\kyupdate\\" + product;
  CString version, md5, setup;
  {
    CRegisterKey record;
    ASSERT_EQ(record.Create(HKEY_CURRENT_USER, record_key, KEY_READ), 0);
    EXPECT_EQ(record.ReadString(u"version", version), 0);
    EXPECT_EQ(record.ReadString(u"md5", md5), 0);
    EXPECT_EQ(record.ReadString(u"setup", setup), 0);
  }
  EXPECT_EQ(version, CString(u"9.1.0.0"));
  EXPECT_EQ(md5, CString(platform::Utf8ToUtf16(sitesim::Md5Hex(sitesim::UpdateSetupBytes()))));
  EXPECT_EQ(setup, CString(u"setup.bin"));
  const fs::path downloaded = fs::path(platform::AppDataDir()) / "kyupdate" /
                              platform::Utf16ToUtf8(product.view()) / "setup.bin";
  ASSERT_EQ(FileContents(downloaded), sitesim::UpdateSetupBytes());
  // Changed on disk between the download and the user's answer.
  std::ofstream(downloaded, std::ios::app) << "#";

  // The next watch pass asks; the user agrees.
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  for (int pass = 0; pass < 3 && answered.boxes == 0; ++pass)
    AdvanceWithNetwork(kLobbyWatchPeriodMs);
  ASSERT_EQ(answered.boxes, 1) << "no offer";
  EXPECT_EQ(answered.texts[0], LoadResString(10055));
  harness_.RunUntilIdle();
  // The check found the altered setup: deleted, the record gone, the client still here.
  EXPECT_FALSE(fs::exists(downloaded));
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, record_key.GetString(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  ASSERT_NE(lobby(), nullptr);

  // Later passes of the same process do not ask again.
  AdvanceWithNetwork(3 * kLobbyWatchPeriodMs);
  EXPECT_EQ(answered.boxes, 1);
}

// The setup the site serves is text: agreed to, the system refuses to start it (no executable
// format), and the user is told so; the record stays for a later check and the client goes on.
TEST_F(LobbyScenarioTest, AnUpdateWhoseSetupCannotStartIsTold) {
  // The update is offered once per process and the library's state outlives a scenario: this
  // one needs a process of its own, which CTest gives it by naming it alone.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (::testing::GTEST_FLAG(filter) != std::string(test->test_suite_name()) + "." + test->name())
    GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
  StartSite("{}", SiteOfferingAnUpdate());
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor(UpdateOver, 20000))
      << "the update did not finish; state " << kyupdate_percent();
  ASSERT_EQ(kyupdate_percent(), KYUPDATE_STATE_READY);

  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  harness_.OnIdle([&] {
    if (CMsgBoxDlg* box = ShownBox())
      harness_.SavePng(box->m_hWnd,
                       std::string(PLINOVO_TEST_OUTPUT_DIR) + "/update_setup_not_started.png");
    AnswerBox(&answered, CMsgBoxDlg::kOkId);
  });
  for (int pass = 0; pass < 3 && answered.boxes == 0; ++pass)
    AdvanceWithNetwork(kLobbyWatchPeriodMs);
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 2; })) << answered.boxes << " boxes";
  EXPECT_EQ(answered.texts[0], LoadResString(10055));
  EXPECT_NE(answered.texts[1].Find(u"更新程序无法启动"), -1) << "not told";
  HKEY key = nullptr;
  const CString record_key = u"Software\\kyupdate\\" + GetConfigText(u"IDS_VERSION_BROAD_NAME");
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, record_key.GetString(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  if (key != nullptr) RegCloseKey(key);
  ASSERT_NE(lobby(), nullptr);
}

// The program's end with the update run inside its transfer: the site's version file sends its
// head and then nothing. The end stops the run and joins its thread before it returns, through
// the update library loaded as the program loads it (its own list of threads, out of the
// program's sight). Once the end was asked for no worker starts, so this needs a process of its
// own, which CTest gives it by naming it alone.
TEST_F(LobbyScenarioTest, TheProgramsEndJoinsTheUpdateRunStalledInItsTransfer) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (::testing::GTEST_FLAG(filter) != std::string(test->test_suite_name()) + "." + test->name())
    GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
  EndLibraryThreadsWithTheProgram();  // as the program's start does
  std::mutex lock;
  std::condition_variable changed;
  bool stalled = false, closed = false;
  kyupdate_test::RawServer server([&](int fd, const std::string&) {
    kyupdate_test::RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<?xml");
    {
      std::lock_guard<std::mutex> hold(lock);
      stalled = true;
    }
    changed.notify_all();
    for (int i = 0; i < 600; ++i) {  // a minute at the most
      pollfd peer{fd, POLLIN, 0};
      char byte = 0;
      if (poll(&peer, 1, 100) == 1 && recv(fd, &byte, 1, 0) <= 0) break;  // the client closed
    }
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    changed.notify_all();
  });
  std::string site = kScenarioSite;
  const std::string tag = "<site ";
  site.insert(site.find(tag) + tag.size(), "update_url=\"" + server.Url("/up/ver.xml") + "\" ");
  StartSite("{}", site);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::milliseconds(plinovo_test::PatientMs(10000)),
                                 [&] { return stalled; }))
        << "the update never asked for its version file";
  }
  ASSERT_NE(kyupdate_percent(), KYUPDATE_STATE_ERROR);

  const platform::ProgramEnd end =
      platform::EndProgramThreads(std::chrono::milliseconds(plinovo_test::PatientMs(5000)),
                                  std::chrono::milliseconds(plinovo_test::PatientMs(5000)));
  EXPECT_TRUE(end.threads_joined);
  // The run ended, and said so, before the end returned.
  EXPECT_EQ(kyupdate_percent(), KYUPDATE_STATE_ERROR) << "the update run outlived the end";
  std::unique_lock<std::mutex> hold(lock);
  EXPECT_TRUE(changed.wait_for(hold, std::chrono::milliseconds(plinovo_test::PatientMs(5000)), [&] {
    return closed;
  })) << "the transfer was never closed";
}

}  // namespace
}  // namespace app_test
