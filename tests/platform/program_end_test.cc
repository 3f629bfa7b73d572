// The program's end as the program makes it: every worker and every library's own threads are
// stopped and joined within one bound (a worker's pause and the forwarding pages' sweeper among
// them), and the saves are written after them, so that one a worker made as it ended reaches
// the disk too; a child process still running, or a name the resolver does not answer, does not
// hold the end. A program of its own:
// once the end was asked for, no worker starts again.
#include "platform/base/program_end.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/background_file_writer.h"
#include "platform/base/forwarding_page.h"
#include "platform/base/name_lookup.h"
#include "platform/base/process.h"
#include "platform/base/worker_threads.h"
#include "tests/platform/temp_dir.h"
#include "tests/stalled_resolver.h"
#include "tests/test_patience.h"

namespace {

using namespace std::chrono_literals;

int ThreadsInProcess() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// What is on the disk, not what the process handed over.
std::string OnDisk(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A thread of a list the program's does not see (a shared library's): it ends when its end
// asks, as the library's interface does.
class LibraryThread {
 public:
  LibraryThread() : thread_([this] { Run(); }) {}
  ~LibraryThread() {
    if (thread_.joinable()) {
      End(0ms);
      thread_.join();
    }
  }
  bool End(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, limit, [this] { return ended_; })) return false;
    lock.unlock();
    if (thread_.joinable() && limit > 0ms) thread_.join();
    return true;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return asked_; });
    ended_ = true;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool ended_ = false;
  std::thread thread_;
};

TEST(ProgramEndTest, EveryThreadIsJoinedWithinTheBoundAndTheSavesAreWrittenLast) {
  platform_test::TempDir dir;
  const int threads_before = ThreadsInProcess();

  // A worker in a long pause between two pieces of its work.
  std::atomic<int> pause_whole{-1};
  ASSERT_TRUE(platform::StartWorkerThread([&] { pause_whole = platform::PauseWorker(1h); }));
  // A worker asleep on its queue that saves a file once it is woken to end.
  std::mutex mutex;
  std::condition_variable changed;
  bool woken = false;
  const std::string late = dir.File("late.ini");
  ASSERT_TRUE(platform::StartWorkerThread(
      [&] {
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return woken; });
        }
        platform::WriteFileLater(late, "late");
      },
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        changed.notify_all();
      }));
  // A library's own thread, ended through the library's end.
  auto library = std::make_unique<LibraryThread>();
  platform::AddThreadOwner("a library",
                           [&](std::chrono::milliseconds limit) { return library->End(limit); });
  // A child the program started that still runs (an outside player): the worker that waits
  // for it to end does not hold the program's end.
  const platform::SpawnResult child = platform::SpawnProcess("/bin/sleep", {"3600"});
  ASSERT_EQ(child.error, 0);
  // A page handed to the web browser: its sweeper waits for the page's lifetime to pass.
  setenv("PLINOVO_RUNTIME_DIR", dir.File("runtime").c_str(), 1);
  ASSERT_EQ(::mkdir(dir.File("runtime").c_str(), 0700), 0);
  const std::string page = platform::WriteForwardingPage("https://example.com/?sign=1");
  ASSERT_FALSE(page.empty());
  // A worker looking up a name that the resolver holds (its servers do not answer); its
  // address is the worker's own and goes with it.
  plinovo_test::StalledResolver resolver;
  std::atomic<int> lookup{-1};
  ASSERT_TRUE(platform::StartWorkerThread([&] {
    in_addr address{};
    lookup = static_cast<int>(platform::LookUpIpv4("site.test", &address));
  }));
  ASSERT_TRUE(resolver.AwaitAsked(1));
  const std::string early = dir.File("early.ini");
  platform::WriteFileLater(early, "early");

  const auto started = std::chrono::steady_clock::now();
  const platform::ProgramEnd end =
      platform::EndProgramThreads(std::chrono::milliseconds(plinovo_test::PatientMs(5000)),
                                  std::chrono::milliseconds(plinovo_test::PatientMs(5000)));
  EXPECT_TRUE(end.threads_joined);
  EXPECT_TRUE(end.saves_written);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1h);
  EXPECT_EQ(pause_whole.load(), 0) << "the pause was not cut short";
  EXPECT_EQ(lookup.load(), static_cast<int>(platform::LookupResult::kStopped));
  // The resolver's thread is the one thread left, outside the list, until the resolver answers.
  EXPECT_EQ(platform::LookupsInResolver(), 1);
  resolver.Release();
  EXPECT_TRUE(plinovo_test::StalledResolver::AwaitNoneInResolver());
  EXPECT_EQ(OnDisk(early), "early");
  EXPECT_EQ(OnDisk(late), "late") << "a worker's save made as it ended was not written";
  // The workers, the library's thread, the pages' sweeper and the file writer are joined: none
  // of them is left. A
  // joined thread leaves the process's list of tasks at once or nearly, and nothing tells when:
  // the join returns once the thread's exit cleared its id, a moment before the kernel releases
  // its task, and a thread's end has no descriptor to wait on. So the list is looked at again
  // every few milliseconds, within a bound.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(1000));
  while (ThreadsInProcess() != threads_before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(ThreadsInProcess(), threads_before);
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);

  // Once the program ends, nothing starts; a save is written by its caller at once.
  EXPECT_FALSE(platform::StartWorkerThread([] {}));
  const std::string after = dir.File("after.ini");
  platform::WriteFileLater(after, "after");
  EXPECT_EQ(OnDisk(after), "after");
}

}  // namespace
