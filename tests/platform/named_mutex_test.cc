// Named mutexes as per-user lock files: within one process, across processes, and the folder
// and file names they use.
#include "platform/base/named_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/base/runtime_dir.h"
#include "tests/platform/temp_dir.h"
#include "tests/scoped_env.h"

// Handed to the spawned probe so that it inherits PLINOVO_RUNTIME_DIR and looks for its lock files
// in the same folder as the test.
extern char** environ;

namespace {

// The probe program holding a mutex in another process, until it is told to let go or killed.
class Probe {
 public:
  // Starts the probe with one pipe as its standard input and another as its output. The pipe ends
  // are close-on-exec, but the copies made on descriptors 0 and 1 are not, so the probe keeps just
  // those two.
  explicit Probe(const std::string& name) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = PLATFORM_MUTEX_PROBE;
    char* argv[] = {program.data(), const_cast<char*>(name.c_str()), nullptr};
    // posix_spawn returns an error number on failure; pid_ is then set to -1 so that Kill and Reap
    // do nothing.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: with out[1] still open here, Answer would never see
    // end of file if the probe died without answering.
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~Probe() {
    LetGo();
    if (from_child_ >= 0) close(from_child_);
  }
  // The probe's answer: "new", "exists" or "failed" (blocks until it has answered).
  std::string Answer() {
    // Reads single bytes so as to stop right at the newline. End of file or an error returns what
    // has arrived so far, possibly nothing, and 16 characters are the limit.
    std::string line;
    char c;
    while (line.size() < 16 && read(from_child_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Closing the pipe gives the probe end of file, on which it closes its mutex and exits. This has
  // to come before the wait, which would otherwise block for good. Calling it again does nothing.
  void LetGo() {
    if (to_child_ >= 0) close(to_child_), to_child_ = -1;
    Reap();
  }
  // SIGKILL cannot be caught, so the probe never reaches its CloseHandle. Once this returns the
  // process is gone.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    // Forgetting the pid keeps a later call from waiting on or signalling a process that has been
    // reaped.
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

class NamedMutex : public ::testing::Test {
 protected:
  platform_test::TempDir dir_;
  // Declared after dir_ because it uses its path; destruction runs in reverse, so the variable is
  // restored before the folder object goes.
  plinovo_test::ScopedEnv runtime_{"PLINOVO_RUNTIME_DIR", dir_.File("run").c_str()};
};

TEST_F(NamedMutex, SecondHandleInTheSameProcessSeesItExistingUntilAllAreClosed) {
  HANDLE first = CreateMutexW(nullptr, FALSE, u"Plinovo.Instance");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexW(nullptr, FALSE, u"Plinovo.Instance");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateMutexW(nullptr, FALSE, u"plinovo.instance");  // names keep their case
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(first);
  // The last error is read only after this handle is closed, so a successful CloseHandle must
  // leave it unchanged.
  CloseHandle(CreateMutexW(nullptr, FALSE, u"Plinovo.Instance"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // `second` still holds it
  CloseHandle(second);
  HANDLE again = CreateMutexW(nullptr, FALSE, u"Plinovo.Instance");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(again);
  CloseHandle(other);
}

TEST_F(NamedMutex, AnotherProcessHoldingTheNameIsSeenAndItsDeathReleasesIt) {
  {
    Probe holder("Plinovo 房间");
    ASSERT_EQ(holder.Answer(), "new");
    // The probe got this name as UTF-8 and the test passes UTF-16; both must lead to the same
    // lock.
    HANDLE mine = CreateMutexW(nullptr, FALSE, u"Plinovo 房间");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(mine);
    holder.Kill();  // no clean-up at all: the lock must still go
  }
  HANDLE mine = CreateMutexW(nullptr, FALSE, u"Plinovo 房间");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Probe late("Plinovo 房间");
  EXPECT_EQ(late.Answer(), "exists");
  late.LetGo();
  CloseHandle(mine);
  Probe after("Plinovo 房间");
  EXPECT_EQ(after.Answer(), "new");
}

TEST_F(NamedMutex, NamesStayInsideTheRuntimeFolder) {
  const std::string run = dir_.File("run");
  for (const char16_t* name : {u"../escape", u"a/b", u"..", u".", u"Global\\x", u"名字"}) {
    const std::string path = platform::MutexLockPath(name);
    ASSERT_EQ(path.rfind(run + "/mutex-", 0), 0u) << path;
    // The search starts just past the slash after the folder, so any further slash would mean that
    // the name reached into a subfolder.
    EXPECT_EQ(path.find('/', run.size() + 1), std::string::npos) << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr);
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CloseHandle(h);
  }
  // A name that spells out an escaped slash must not share a lock file with the name that contains
  // the slash.
  EXPECT_NE(platform::MutexLockPath(u"a/b"), platform::MutexLockPath(u"a%2Fb"));
  // 2,000 characters of three UTF-8 bytes each make 6,000 bytes, far over the usual 255-byte limit
  // for a file name. The path must be shortened, yet still differ when one character is added at
  // the end.
  const std::u16string huge(2000, u'名');
  EXPECT_LT(platform::MutexLockPath(huge.c_str()).size(), run.size() + 200);
  EXPECT_NE(platform::MutexLockPath(huge.c_str()), platform::MutexLockPath((huge + u"x").c_str()));
}

TEST_F(NamedMutex, OwnershipCountsPerThread) {
  HANDLE owned = CreateMutexW(nullptr, TRUE, u"Owned");
  ASSERT_NE(owned, nullptr);
  // Creation already took ownership once, so this wait raises the count to two. Two releases
  // succeed below and the third fails.
  EXPECT_EQ(WaitForSingleObject(owned, 0), WAIT_OBJECT_0);  // recursive
  DWORD other_thread_wait = 0;
  // Joining at once makes the result visible here and keeps the captured references valid while
  // the thread runs.
  std::thread([&] { other_thread_wait = WaitForSingleObject(owned, 10); }).join();
  EXPECT_EQ(other_thread_wait, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(owned));
  EXPECT_TRUE(ReleaseMutex(owned));
  EXPECT_FALSE(ReleaseMutex(owned));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(owned);

  HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // It was created without initial ownership, so there is nothing for this thread to release.
  EXPECT_FALSE(ReleaseMutex(unnamed));
  CloseHandle(unnamed);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_FALSE(ReleaseMutex(INVALID_HANDLE_VALUE));
}

TEST(RuntimeDir, PrivateFolderFromTheEnvironment) {
  platform_test::TempDir dir;
  {
    plinovo_test::ScopedEnv mine("PLINOVO_RUNTIME_DIR", nullptr);
    plinovo_test::ScopedEnv xdg("XDG_RUNTIME_DIR", dir.path().c_str());
    EXPECT_EQ(platform::RuntimeDir(), dir.File("plinovo"));
    struct stat st;
    ASSERT_EQ(lstat(dir.File("plinovo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    // A link planted where the folder should be is not followed.
    plinovo_test::ScopedEnv mine("PLINOVO_RUNTIME_DIR", nullptr);
    platform_test::TempDir xdg_dir;
    // The link's target is an existing folder, so the fallback to the temporary folder can only
    // come from refusing the link itself.
    ASSERT_EQ(symlink(dir.path().c_str(), xdg_dir.File("plinovo").c_str()), 0);
    plinovo_test::ScopedEnv xdg("XDG_RUNTIME_DIR", xdg_dir.path().c_str());
    plinovo_test::ScopedEnv temp("PLINOVO_TEMP_DIR", dir.File("temp").c_str());
    EXPECT_EQ(platform::RuntimeDir(), dir.File("temp"));
  }
  plinovo_test::ScopedEnv mine("PLINOVO_RUNTIME_DIR", dir.File("tests").c_str());
  EXPECT_EQ(platform::RuntimeDir(), dir.File("tests"));
}

}  // namespace
