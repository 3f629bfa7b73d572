// The program's end stops every thread of the update library inside its transfer and joins it
// before the exit handlers run. The library is loaded as the program loads it: libkyupdate.so
// with its own copy of the platform's list of threads, beside the program's (this one's) list,
// and the program's end reaches it only through the library's interface. A program of its own:
// once the end was asked for, no thread starts again.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/LibraryThreads.h"
#include "kyupdate/kyupdate.h"
#include "platform/base/worker_threads.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace kyupdate_test {
namespace {

std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

int ThreadsInProcess() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// Waits (bounded, stretched by the machine's load) until `done` holds, looking again every few
// milliseconds: what it waits for, a joined thread's task leaving the process's list, has no event
// (the join returns once the thread's exit cleared its id, a moment before the kernel releases
// its task, and a thread's end has no descriptor to wait on).
template <typename Done>
bool WaitUntil(Done done, int ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Sends a file's head and its first bytes, then nothing until the client goes (a minute at
// most).
class StalledServer {
 public:
  StalledServer()
      : server_([this](int fd, const std::string& request) {
          const bool head = request.rfind("HEAD ", 0) == 0;
          RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
          if (head) return;
          RawServer::Send(fd, "<?xml");
          {
            std::lock_guard<std::mutex> hold(lock_);
            stalled_ = true;
          }
          changed_.notify_all();
          for (int i = 0; i < 600; ++i) {
            pollfd peer{fd, POLLIN, 0};
            char byte = 0;
            if (poll(&peer, 1, 100) == 1 && recv(fd, &byte, 1, 0) <= 0) return;  // it closed
          }
        }) {}

  std::u16string Url(const std::string& path) const { return Ascii16(server_.Url(path)); }
  bool AwaitStalled() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(plinovo_test::PatientMs(10000)),
                             [&] { return stalled_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool stalled_ = false;
  RawServer server_;  // last: its thread goes first
};

TEST(UpdateEndTest, TheProgramsEndStopsAndJoinsEveryThreadOfTheLibraryInItsTransfer) {
  StalledServer update, heavy, queue;
  TempFolder dir;
  const int threads_before = ThreadsInProcess();
  EndLibraryThreadsWithTheProgram();  // as the program's start does

  // An update run, a heavy download and the download queue, each inside its transfer.
  ASSERT_EQ(kyupdate_update(update.Url("/up/ver.xml").c_str()), 1);
  const std::u16string heavy_file = Ascii16(dir.File("heavy.bin"));
  HANDLE download = kyupdate_download_heavy_new(heavy.Url("/heavy.bin").c_str(), heavy_file.c_str(),
                                                nullptr, nullptr);
  ASSERT_NE(download, nullptr);
  kyupdate_download_heavy_action(download, KYUPDATE_ACTION_START);
  kyupdate_init();
  const std::u16string queued_file = Ascii16(dir.File("queued.bin"));
  ASSERT_TRUE(
      kyupdate_download(queue.Url("/queued.bin").c_str(), queued_file.c_str(), nullptr, 0, 0));
  ASSERT_TRUE(update.AwaitStalled()) << "the update never asked for its version file";
  ASSERT_TRUE(heavy.AwaitStalled()) << "the heavy download never asked for its file";
  ASSERT_TRUE(queue.AwaitStalled()) << "the queue never asked for its file";
  // Their threads are in the library's list, not in this program's.
  EXPECT_EQ(platform::RunningWorkerThreads(), 0);
  EXPECT_GE(ThreadsInProcess(), threads_before + 3);

  ::testing::internal::CaptureStderr();
  const bool ended =
      platform::EndWorkerThreads(std::chrono::milliseconds(plinovo_test::PatientMs(5000)));
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended) << "a thread of the library was still in its transfer when the end gave up "
                        "on it";
  // Every thread ended: the end's first step, which only asks, tells of none as left.
  EXPECT_EQ(told.find("still at work"), std::string::npos) << told;
  // Joined: a thread whose join returned leaves the process's list of tasks at once or nearly.
  EXPECT_TRUE(WaitUntil([&] { return ThreadsInProcess() == threads_before; }, 1000))
      << ThreadsInProcess() - threads_before << " thread(s) left after the program's end";
  EXPECT_EQ(kyupdate_percent(), KYUPDATE_STATE_ERROR);

  // Once the program ends, the library starts nothing; a handle still goes as usual.
  EXPECT_EQ(kyupdate_update(update.Url("/up/ver.xml").c_str()), 0);
  EXPECT_EQ(kyupdate_download_heavy_new(heavy.Url("/heavy.bin").c_str(), heavy_file.c_str(),
                                        nullptr, nullptr),
            nullptr);
  EXPECT_FALSE(
      kyupdate_download(queue.Url("/queued.bin").c_str(), queued_file.c_str(), nullptr, 0, 0));
  kyupdate_download_heavy_action(download, KYUPDATE_ACTION_STOP);
  kyupdate_fini();
  EXPECT_EQ(ThreadsInProcess(), threads_before);
}

}  // namespace
}  // namespace kyupdate_test
