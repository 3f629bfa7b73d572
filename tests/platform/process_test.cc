#include "platform/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/forwarding_page.h"
#include "platform/base/sync.h"
#include "platform/base/tick_clock.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

namespace {

using platform_test::TempDir;

// Splits the probe's output: the working folder, then the arguments.
std::vector<std::string> WaitForProbe(const std::string& path) {
  std::string content;
  for (int i = 0; i < 500 * plinovo_test::Patience() && !platform::ReadWholeFile(path, content);
       ++i)
    Sleep(10);
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\0', start);
    parts.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsZombie(int pid) {
  std::string stat;
  if (!platform::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

TEST(ProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
  TempDir dir;
  const std::string out = dir.File("args");
  std::vector<std::string> args = {out,     "two words", "\"quoted\"", "it's",       "$HOME",
                                   "a;b|c", "`x`",       "",           "back\\slash"};
  platform::SpawnResult r = platform::SpawnProcess(PLATFORM_SPAWN_PROBE, args, dir.path());
  ASSERT_EQ(r.error, 0);
  EXPECT_GT(r.pid, 0);
  std::vector<std::string> seen = WaitForProbe(out);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], dir.path());  // the working folder
  // The empty argument is a zero byte of its own and still arrives.
  std::vector<std::string> expected(args.begin() + 1, args.end());
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), expected);
}

TEST(ProcessTest, ChildrenAreReaped) {
  platform::SpawnResult r = platform::SpawnProcess("/bin/true", {});
  ASSERT_EQ(r.error, 0);
  // Once the child has ended the waiter thread collects it: no zombie stays behind.
  bool gone = false;
  for (int i = 0; i < 500 * plinovo_test::Patience() && !gone; ++i) {
    gone = kill(r.pid, 0) != 0 && errno == ESRCH;
    if (!gone) Sleep(10);
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsZombie(r.pid));
}

TEST(ProcessTest, MissingProgramIsAnError) {
  TempDir dir;
  EXPECT_EQ(platform::SpawnProcess(dir.File("no-such-program"), {}).error, ENOENT);
  EXPECT_NE(platform::SpawnProcess("", {}).error, 0);
  // No search along $PATH: a bare name is not found.
  EXPECT_NE(platform::SpawnProcess("true", {}).error, 0);
}

TEST(ProcessTest, HookRecordsInsteadOfStarting) {
  std::vector<std::string> calls;
  platform::SetSpawnHook([&calls](const std::string& program, const std::vector<std::string>& args,
                                  const std::string&) {
    calls.push_back(program);
    for (const auto& a : args) calls.push_back(a);
    return platform::SpawnResult{0, 4242};
  });
  EXPECT_EQ(platform::SpawnProcess("/opt/player", {"--play", "x y"}).pid, 4242);
  EXPECT_TRUE(platform::OpenUrlInBrowser("https://example.com/a?b=c&d"));
  EXPECT_TRUE(platform::OpenUrlInBrowser("HTTP://example.com/"));
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/",
                              "http://a b/", "http://a\n", "https://", "-x http://a/"}) {
    EXPECT_FALSE(platform::OpenUrlInBrowser(refused)) << refused;
    EXPECT_EQ(platform::OpenUrlInBrowserWithReason(refused),
              platform::BrowserOpening::kNotWebAddress)
        << refused;
  }
  platform::SetSpawnHook(nullptr);
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], "/opt/player");
  EXPECT_EQ(calls[2], "x y");
  EXPECT_NE(calls[3].find("xdg-open"), std::string::npos);
  EXPECT_EQ(calls[4], "https://example.com/a?b=c&d");
  EXPECT_EQ(calls[6], "HTTP://example.com/");
}

// An address with a sign in it reaches the browser through an owner-only page of the runtime
// folder: the opener's arguments hold the page's path, never the address; the page goes once the
// browser has had time to read it.
TEST(ProcessTest, PrivateAddressesTravelThroughAForwardingPage) {
  TempDir dir;
  const char* old_runtime = getenv("PLINOVO_RUNTIME_DIR");
  const std::string kept_runtime = old_runtime != nullptr ? old_runtime : "";
  setenv("PLINOVO_RUNTIME_DIR", dir.path().c_str(), 1);
  platform::VirtualClock clock;
  std::vector<std::string> args;
  platform::SetSpawnHook(
      [&args](const std::string&, const std::vector<std::string>& a, const std::string&) {
        args.insert(args.end(), a.begin(), a.end());
        return platform::SpawnResult{0, 4242};
      });
  const std::string url = "https://example.com/rank.aspx?sessionid=00ff&sign=5ec7e7\"<x>";
  ASSERT_EQ(platform::BrowserOpening::kOpened, platform::OpenUrlInBrowserPrivately(url));
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "http://a b/"})
    EXPECT_EQ(platform::OpenUrlInBrowserPrivately(refused), platform::BrowserOpening::kNotWebAddress)
        << refused;
  ASSERT_EQ(args.size(), 1u);
  const std::string page = args[0];
  EXPECT_EQ(page.find("sign="), std::string::npos) << page;
  EXPECT_EQ(page.rfind(dir.path() + "/", 0), 0u) << page;
  struct stat st {};
  ASSERT_EQ(::stat(page.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string content;
  ASSERT_TRUE(platform::ReadWholeFile(page, content));
  EXPECT_NE(content.find("url=https://example.com/rank.aspx?sessionid=00ff&amp;sign=5ec7e7"
                         "&quot;&lt;x&gt;\""),
            std::string::npos)
      << content;
  // Still there while the browser may be reading it; gone at the next page after that.
  clock.Advance(platform::kForwardingPageLifetimeMs - 1);
  ASSERT_EQ(platform::BrowserOpening::kOpened, platform::OpenUrlInBrowserPrivately("http://example.com/?sign=2"));
  EXPECT_EQ(::access(page.c_str(), F_OK), 0);
  clock.Advance(1);
  ASSERT_EQ(platform::BrowserOpening::kOpened, platform::OpenUrlInBrowserPrivately("http://example.com/?sign=3"));
  EXPECT_NE(::access(page.c_str(), F_OK), 0);
  ASSERT_EQ(args.size(), 3u);
  platform::RemoveForwardingPages(true);
  EXPECT_NE(::access(args[1].c_str(), F_OK), 0);
  EXPECT_NE(::access(args[2].c_str(), F_OK), 0);
  platform::SetSpawnHook(nullptr);
  if (old_runtime != nullptr)
    setenv("PLINOVO_RUNTIME_DIR", kept_runtime.c_str(), 1);
  else
    unsetenv("PLINOVO_RUNTIME_DIR");
}

// The page goes once its lifetime has passed although nothing else is opened, and every page
// still there goes when the program ends.
TEST(ProcessTest, AForwardingPageGoesWithinItsLifetimeWithoutAnotherPage) {
  TempDir dir;
  const char* old_runtime = getenv("PLINOVO_RUNTIME_DIR");
  const std::string kept_runtime = old_runtime != nullptr ? old_runtime : "";
  setenv("PLINOVO_RUNTIME_DIR", dir.path().c_str(), 1);
  platform::VirtualClock clock;
  const std::string page = platform::WriteForwardingPage("https://example.com/?sign=1");
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("/open-" + std::to_string(getpid()) + "-"), std::string::npos) << page;
  clock.Advance(platform::kForwardingPageLifetimeMs - 1);
  Sleep(1500);  // the sweeper looks at least once a second
  EXPECT_EQ(::access(page.c_str(), F_OK), 0) << "removed before its lifetime";
  clock.Advance(1);
  bool gone = false;
  for (int i = 0; i < 1000 * plinovo_test::Patience() && !gone; ++i) {
    gone = ::access(page.c_str(), F_OK) != 0;
    if (!gone) Sleep(10);
  }
  EXPECT_TRUE(gone) << "still there after its lifetime";
  if (old_runtime != nullptr)
    setenv("PLINOVO_RUNTIME_DIR", kept_runtime.c_str(), 1);
  else
    unsetenv("PLINOVO_RUNTIME_DIR");
}

// A copy that ended without removing its pages (a crash, a kill) leaves them for the next start:
// pages of copies no longer running go, those of running copies stay, a page without a writer's
// number goes once it is well past its lifetime.
TEST(ProcessTest, PagesLeftByACopyThatEndedGoAtTheNextStart) {
  TempDir dir;
  const char* old_runtime = getenv("PLINOVO_RUNTIME_DIR");
  const std::string kept_runtime = old_runtime != nullptr ? old_runtime : "";
  setenv("PLINOVO_RUNTIME_DIR", dir.path().c_str(), 1);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process number nobody holds now
  struct Case {
    std::string name;
    bool old;  // file time two lifetimes back
    bool stays;
  } cases[] = {
      {"open-" + std::to_string(child) + "-a1b2c3.html", false, false},
      {"open-" + std::to_string(getppid()) + "-a1b2c3.html", false, true},
      {"open-" + std::to_string(getpid()) + "-a1b2c3.html", true, true},
      {"open-a1b2c3.html", false, true},
      {"open-d4e5f6.html", true, false},
      {"notes-" + std::to_string(child) + ".html", false, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/" + c.name;
    ASSERT_TRUE(platform::WriteFileAtomic(path, "<html></html>", 0600)) << path;
    if (c.old) {
      const time_t then = ::time(nullptr) - 2 * platform::kForwardingPageLifetimeMs / 1000 - 5;
      const struct timespec times[2] = {{then, 0}, {then, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
  }
  EXPECT_EQ(platform::RemoveLeftoverForwardingPages(), 2);
  for (const Case& c : cases)
    EXPECT_EQ(::access((dir.path() + "/" + c.name).c_str(), F_OK) == 0, c.stays) << c.name;
  if (old_runtime != nullptr)
    setenv("PLINOVO_RUNTIME_DIR", kept_runtime.c_str(), 1);
  else
    unsetenv("PLINOVO_RUNTIME_DIR");
}

// Without a runtime folder, and with the per-user temporary name held by another user, a run
// writes its pages to a fresh temporary folder of its own. A run that crashed leaves its page
// there, and the next start finds it: only our own files go, and no link is followed (a link
// named like such a folder, and a link named like a page, leave what they point at alone).
TEST(ProcessTest, APageLeftInAFreshTemporaryFolderGoesAtTheNextStart) {
  TempDir tmp, elsewhere;
  plinovo_test::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
  plinovo_test::ScopedEnv runtime("PLINOVO_RUNTIME_DIR", nullptr);
  plinovo_test::ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  plinovo_test::ScopedEnv temp("PLINOVO_TEMP_DIR", nullptr);
  const std::string held = tmp.path() + "/plinovo-" + std::to_string(::geteuid());
  if (::geteuid() == 0) {
    ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
    ASSERT_EQ(::chown(held.c_str(), 4242, 4242), 0);  // another user's
  } else {
    ASSERT_TRUE(platform::WriteFileAtomic(held, "", 0600));  // not a folder of ours either
  }

  // The crashed run: a program that writes a page and ends without removing it. Its end is
  // waited for on its process descriptor (the layer reaps it).
  const std::string told = elsewhere.path() + "/page-path";
  const platform::SpawnResult run =
      platform::SpawnProcess(PLATFORM_PAGE_PROBE, {"https://example.com/?sign=1", told});
  ASSERT_EQ(run.error, 0);
  const int ended_fd = static_cast<int>(::syscall(SYS_pidfd_open, run.pid, 0));
  if (ended_fd >= 0) {  // else it has ended and been reaped already
    pollfd ended{ended_fd, POLLIN, 0};
    ::poll(&ended, 1, plinovo_test::PatientMs(10000));
    ::close(ended_fd);
  }
  std::string page;
  ASSERT_TRUE(platform::ReadWholeFile(told, page)) << "the probe wrote no page";
  ASSERT_EQ(page.rfind(held + "-", 0), 0u) << page;
  ASSERT_EQ(::access(page.c_str(), F_OK), 0);
  const std::string fresh = page.substr(0, page.rfind('/'));

  const std::string writer = page.substr(page.rfind("/open-") + 6);
  const std::string dead_page = "open-" + writer.substr(0, writer.find('-')) + "-a1b2c3.html";
  const std::string outside = elsewhere.path() + "/" + dead_page;
  ASSERT_TRUE(platform::WriteFileAtomic(outside, "<html></html>", 0600));
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (held + "-linked").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (fresh + "/" + dead_page).c_str()), 0);

  EXPECT_EQ(platform::RemoveLeftoverForwardingPages(), 1);
  EXPECT_NE(::access(page.c_str(), F_OK), 0) << "the crashed run's page stayed";
  EXPECT_EQ(::access(outside.c_str(), F_OK), 0) << "a page reached through a link went";
}

TEST(ProcessTest, AMissingOpenerIsToldApartFromARefusedAddress) {
  platform::SetSpawnHook(
      [](const std::string&, const std::vector<std::string>&, const std::string&) {
        return platform::SpawnResult{ENOENT, 0};
      });
  EXPECT_EQ(platform::OpenUrlInBrowserWithReason("https://example.com/"),
            platform::BrowserOpening::kNoBrowser);
  EXPECT_EQ(platform::OpenUrlInBrowserWithReason("mailto:a@b"),
            platform::BrowserOpening::kNotWebAddress);
  EXPECT_FALSE(platform::OpenUrlInBrowser("https://example.com/"));
  platform::SetSpawnHook(nullptr);
}

TEST(ProcessTest, ListsThisProcess) {
  bool found = false;
  for (const platform::ProcessInfo& p : platform::ListProcesses()) {
    if (p.pid != getpid()) continue;
    found = true;
    EXPECT_EQ(p.name, "platform_base_tests");
    EXPECT_NE(p.exe.find("/platform_base_tests"), std::string::npos);
  }
  EXPECT_TRUE(found);
}

}  // namespace
