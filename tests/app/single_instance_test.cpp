// Two real copies of the program for one user: a second start with a room link hands the link
// to the copy that runs and ends; a second start without one runs beside it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/AppTestEnvironment.h"
#include "tests/app/LocalTestSite.h"
#include "tests/test_patience.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One spawned copy of the program, headless, with its stderr in a file.
class Copy {
 public:
  // `stops_blocked`: the copy starts with the stop signals blocked, so that one sent at once
  // waits for the copy's own first instruction.
  Copy(const std::string& root, const std::string& log, const std::vector<std::string>& args,
       const std::vector<std::string>& more_env = {}, bool stops_blocked = false)
      : log_(log) {
    const std::string program = std::string(PLINOVO_TEST_APP_DIR) + "/Plinovo";
    std::vector<std::string> env_text = {
        "HOME=" + root + "/home",
        "PLINOVO_RUNTIME_DIR=" + root + "/runtime",
        "PLINOVO_DOCUMENTS_DIR=" + root + "/documents",
        "PLINOVO_APPDATA_DIR=" + root + "/appdata",
        "PLINOVO_TEMP_DIR=" + root + "/temp",
        "PLINOVO_CONFIG_DIR=" + root + "/config",
        "PLINOVO_HEADLESS=1",
        "PLINOVO_TRACE=1",
        // The site query goes to a loopback port nobody answers on.
        "PLINOVO_SITE_QUERY_HOSTS=127.0.0.1",
        "PLINOVO_SITE_QUERY_PORT=9",
        "PATH=/usr/bin:/bin",
    };
    env_text.insert(env_text.end(), more_env.begin(), more_env.end());
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (stops_blocked) {
      sigset_t stops;
      sigemptyset(&stops);
      for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, number);
      posix_spawnattr_setsigmask(&attributes, &stops);
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), env.data()) != 0)
      pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Copy() { Stop(); }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }  // the wait status once AwaitExit saw the end
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits (bounded, real time, stretched by the machine's load) until the log holds `line`.
  bool AwaitLog(const std::string& line, int ms) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find(line) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits (bounded, stretched by the machine's load) for the copy to end by itself; true when it
  // did.
  bool AwaitExit(int ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits (bounded, stretched by the machine's load) until the copy has stopped itself
  // (PLINOVO_STARTUP_STOP_AT); true when it has.
  bool AwaitSelfStop(int ms) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t seen = waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (seen == pid_ && WIFSTOPPED(status)) return true;
      if (seen == pid_) {  // it ended instead
        status_ = status;
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    root_ = app_test::PrivateRoot() + "/" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const char* sub : {"home", "runtime", "documents", "appdata", "temp", "config"})
      fs::create_directories(root_ + "/" + sub);
    fs::permissions(root_ + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  std::string root_;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsRoomLinkToTheRunningCopyAndEnds) {
  Copy first(root_, root_ + "/first.log", {});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(first.AwaitLog("lobby: ready 0", 20000)) << first.Log();

  Copy second(root_, root_ + "/second.log", {"Plinovo://roomid=7&type=1&/"});
  ASSERT_TRUE(second.started());
  EXPECT_TRUE(second.AwaitExit(20000)) << second.Log();
  EXPECT_EQ(second.Log().find("lobby: ready"), std::string::npos) << "no login in the second";
  // "roomid=7&type=1&": the link without its closing slash.
  EXPECT_TRUE(first.AwaitLog("lobby: launch text handed over, characters: 16", 10000))
      << first.Log();
}

TEST_F(SingleInstanceTest, ASecondStartWithoutALinkRunsBesideTheFirstWithoutLoggingIn) {
  // Both copies are asked to log in by themselves: only the first one takes it up (with no
  // account kept it waits in the dialog for the password, and says so).
  fs::create_directories(root_ + "/documents/Plinovo");
  std::ofstream(root_ + "/documents/Plinovo/config.dat") << "[Sysconfig]\nautologin=1\n";
  Copy first(root_, root_ + "/first.log", {});
  ASSERT_TRUE(first.AwaitLog("lobby: ready 0", 20000)) << first.Log();
  EXPECT_TRUE(first.AwaitLog("automatic login", 5000)) << first.Log();
  Copy second(root_, root_ + "/second.log", {});
  EXPECT_TRUE(second.AwaitLog("lobby: ready 0", 20000)) << second.Log();
  EXPECT_FALSE(second.AwaitExit(200));
  EXPECT_EQ(second.Log().find("automatic login"), std::string::npos) << second.Log();
}

// SIGTERM, SIGINT and SIGHUP end a running copy the way its exit button does: it closes its
// main window and returns from its loop, and the leftover pages of a copy that ended
// otherwise are gone once it has started.
TEST_F(SingleInstanceTest, AStopSignalEndsTheProgramAsItsExitButtonDoes) {
  fs::create_directories(root_ + "/runtime");
  const std::string leftover = root_ + "/runtime/open-999999999-a1b2c3.html";
  std::ofstream(leftover) << "<html></html>";
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    const std::string log = root_ + "/stop" + std::to_string(number) + ".log";
    Copy copy(root_, log, {});
    ASSERT_TRUE(copy.AwaitLog("lobby: ready 0", 20000)) << copy.Log();
    EXPECT_FALSE(fs::exists(leftover));
    ASSERT_EQ(kill(copy.pid(), number), 0);
    ASSERT_TRUE(copy.AwaitExit(20000)) << copy.Log();
    EXPECT_TRUE(WIFEXITED(copy.status())) << "ended by the signal itself";
    EXPECT_NE(copy.Log().find("app: stop signal " + std::to_string(number)), std::string::npos)
        << copy.Log();
  }
}

// A stop signal at any moment of the start ends the program with its exit code, and no worker
// is left inside the HTTP or TLS library while the exit handlers tear them down: the login
// dialog's first page comes from a server that holds it, so the fetch is under way from its
// start until the test lets it finish. The moments are the start's own: the lobby ready (the
// fetch starting), the page asked for and held, the page answered.
TEST_F(SingleInstanceTest, AStopSignalAtAnyMomentOfTheFirstPageFetchEndsWithTheExitCode) {
  enum class Moment { kAtReady, kWhileHeld, kAfterAnswer };
  const struct {
    const char* name;
    Moment moment;
  } cases[] = {{"at ready", Moment::kAtReady},
               {"while held", Moment::kWhileHeld},
               {"after the answer", Moment::kAfterAnswer}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_test::HeldPage page("/clientImg/clientImg.htm", "<html><body>banner</body></html>",
                            "text/html");
    if (c.moment == Moment::kAfterAnswer) page.Release();
    const std::string host = page.Url().substr(std::string("http://").size());
    const std::string log = root_ + "/start" + std::to_string(index++) + ".log";
    Copy copy(root_, log, {}, {"PLINOVO_SITE_NETINTERFACE=" + host.substr(0, host.find('/'))});
    ASSERT_TRUE(copy.started());
    ASSERT_TRUE(copy.AwaitLog("lobby: ready 0", 20000)) << copy.Log();
    if (c.moment == Moment::kWhileHeld) {
      ASSERT_TRUE(page.AwaitAsked(10000)) << copy.Log();
    } else if (c.moment == Moment::kAfterAnswer) {
      ASSERT_TRUE(page.AwaitAnswered(10000)) << copy.Log();
    }
    ASSERT_EQ(kill(copy.pid(), SIGTERM), 0);
    ASSERT_TRUE(copy.AwaitExit(20000)) << copy.Log();
    page.Release();
    const std::string text = copy.Log();
    ASSERT_TRUE(WIFEXITED(copy.status())) << text;
    EXPECT_EQ(WEXITSTATUS(copy.status()), 18) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
    EXPECT_EQ(text.find("ending without the exit handlers"), std::string::npos) << text;
  }
}

// A stop signal at each moment of the start, from the program's first instruction (one that
// came before it waits, blocked, until then), ends the program with its exit code, and the
// program ends through its usual end (its threads joined, no sanitizer finding). Each copy stops
// itself at one of the start's marks; the signal is sent while it is stopped, so it arrives
// exactly there.
TEST_F(SingleInstanceTest, AStopSignalAtEachMomentOfTheStartEndsWithTheExitCode) {
  const char* const moments[] = {
      "",  // before the first instruction
      "main", "plugins registered", "display attached", "listing-time audio installed",
      // The application object's steps, each just before it runs.
      "InitCommonControls", "CWinApp::InitInstance", "InstallComBlocker", "AfxOleInit",
      "CEnvConfig", "CTextConfig", "kyupdate_check", "AfxEnableControlContainer", "SetRegistryKey",
      "CreateMainWindow", "main window created"};
  int index = 0;
  for (const std::string moment : moments) {
    SCOPED_TRACE(moment.empty() ? "before the first instruction" : moment);
    const std::string log = root_ + "/moment" + std::to_string(index++) + ".log";
    Copy copy(root_, log, {}, {"PLINOVO_STARTUP_STOP_AT=" + moment}, moment.empty());
    ASSERT_TRUE(copy.started());
    if (!moment.empty()) {
      ASSERT_TRUE(copy.AwaitSelfStop(20000)) << copy.Log();
    }
    ASSERT_EQ(kill(copy.pid(), SIGTERM), 0);
    if (!moment.empty()) {
      ASSERT_EQ(kill(copy.pid(), SIGCONT), 0);
    }
    ASSERT_TRUE(copy.AwaitExit(20000)) << copy.Log();
    const std::string text = copy.Log();
    ASSERT_TRUE(WIFEXITED(copy.status())) << "ended by the signal itself\n" << text;
    EXPECT_EQ(WEXITSTATUS(copy.status()), 18) << text;
    EXPECT_NE(text.find("app: stop signal 15"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
    EXPECT_EQ(text.find("ending without the exit handlers"), std::string::npos) << text;
  }
}

}  // namespace
