// Two real copies of the program for one user: a second start with a room link hands the link
// to the copy that runs and ends; a second start without one runs beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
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

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` (0 once it passed), as poll takes them.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A file descriptor closed when it goes.
struct OwnedFd {
  explicit OwnedFd(int value) : fd(value) {}
  ~OwnedFd() {
    if (fd >= 0) close(fd);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int fd;
};

// Kills `pid` unless Cancel comes before `ms`: the bound of a wait that nothing else can cut
// short (a blocking waitid), which the child's end then ends.
class KillAfter {
 public:
  KillAfter(pid_t pid, int ms)
      : thread_([this, pid, ms] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return cancelled_; }))
            return;
          fired_ = true;
          kill(pid, SIGKILL);
        }) {}
  ~KillAfter() { Cancel(); }
  // After it, the child is not killed; whether it was already.
  bool Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  bool fired_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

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
  // Waits (bounded, real time, stretched by the machine's load) until the log holds `line`,
  // reading it again each time its folder tells of a change.
  bool AwaitLog(const std::string& line, int ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
    const OwnedFd changes(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (changes.fd < 0) return false;
    // The folder, watched before the first look: a write between the two is not missed.
    const std::string folder = fs::path(log_).parent_path().string();
    if (inotify_add_watch(changes.fd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE) < 0)
      return false;
    for (;;) {
      if (Log().find(line) != std::string::npos) return true;
      pollfd changed{changes.fd, POLLIN, 0};
      if (poll(&changed, 1, MsLeft(deadline)) <= 0) return Log().find(line) != std::string::npos;
      char events[4096];
      while (read(changes.fd, events, sizeof events) > 0) {
      }
    }
  }
  // Waits (bounded, stretched by the machine's load) for the copy to end by itself; true when it
  // did.
  bool AwaitExit(int ms) {
    if (pid_ <= 0) return false;
    const OwnedFd process(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    if (process.fd < 0) return false;
    pollfd ended{process.fd, POLLIN, 0};
    if (poll(&ended, 1, plinovo_test::PatientMs(ms)) != 1) return false;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return false;
    status_ = status;
    pid_ = -1;
    return true;
  }
  // Waits (bounded, stretched by the machine's load) until the copy has stopped itself
  // (PLINOVO_STARTUP_STOP_AT); true when it has. A stop has no descriptor to poll: the wait for it
  // blocks, and past the bound the copy is killed, which ends the wait.
  bool AwaitSelfStop(int ms) {
    if (pid_ <= 0) return false;
    KillAfter bound(pid_, plinovo_test::PatientMs(ms));
    siginfo_t seen{};
    int waited;
    do {
      waited = waitid(P_PID, static_cast<id_t>(pid_), &seen, WSTOPPED | WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    const bool killed = bound.Cancel();
    if (waited == 0 && seen.si_code == CLD_STOPPED && !killed) return true;
    // It ended instead (or was ended at the bound): taken, with its status.
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      status_ = status;
      pid_ = -1;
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

// The copy ended through its usual end with the stop signal's exit code, and its log shows no
// sanitizer report and no end cut short.
void ExpectStoppedThroughItsEnd(const Copy& copy) {
  const std::string text = copy.Log();
  ASSERT_TRUE(WIFEXITED(copy.status())) << "ended by the signal itself\n" << text;
  EXPECT_EQ(WEXITSTATUS(copy.status()), 18) << text;
  EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
  EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
  EXPECT_EQ(text.find("ending without the exit handlers"), std::string::npos) << text;
}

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
    ExpectStoppedThroughItsEnd(copy);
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
    ExpectStoppedThroughItsEnd(copy);
    EXPECT_NE(copy.Log().find("app: stop signal 15"), std::string::npos) << copy.Log();
  }
}

// A stop signal at the first initialiser of a library (sent by a preloaded library's own
// initialiser, after the loader and before the program's initialisers and its entry) ends the
// program with its exit code through its usual end, as one at any later moment does.
TEST_F(SingleInstanceTest, AStopSignalAtTheFirstInitialiserEndsWithTheExitCode) {
  Copy copy(root_, root_ + "/first-initialiser.log", {},
            {std::string("LD_PRELOAD=") + PLINOVO_TEST_STOP_LIBRARY,
             // The preloaded library comes before the sanitizers' runtime in the list.
             "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_TRUE(copy.started());
  ASSERT_TRUE(copy.AwaitExit(20000)) << copy.Log();
  ExpectStoppedThroughItsEnd(copy);
  EXPECT_NE(copy.Log().find("app: stop signal 15"), std::string::npos) << copy.Log();
}

// In install-report mode the site takes the report's fetch and never answers it: a stop signal
// ends the program within the end's bound (3 s for its threads), not after the fetches' own
// time-outs (five of 10 s), and every thread is joined.
TEST_F(SingleInstanceTest, AStopSignalEndsTheInstallReportStalledInItsFetchWithinTheBound) {
  app_test::HeldPage report("/zhuang.aspx", "1", "text/plain");
  const std::string host = report.Url().substr(std::string("http://").size());
  Copy copy(root_, root_ + "/report.log", {"introducer.exe"},
            {"PLINOVO_SITE_NETINTERFACE=" + host.substr(0, host.find('/'))});
  ASSERT_TRUE(copy.started());
  ASSERT_TRUE(report.AwaitAsked(20000)) << copy.Log();
  ASSERT_EQ(kill(copy.pid(), SIGTERM), 0);
  ASSERT_TRUE(copy.AwaitExit(20000)) << copy.Log();
  // A thread that outlasted the end's bound would have ended the program without its exit
  // handlers, and said so.
  ExpectStoppedThroughItsEnd(copy);
  EXPECT_FALSE(report.answered_);
  EXPECT_EQ(copy.Log().find("still at work"), std::string::npos) << copy.Log();
}

}  // namespace
