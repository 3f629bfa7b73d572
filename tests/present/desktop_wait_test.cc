// The loop's sleep on the display connection: what ends it, and that no wake-up is lost.
#include "platform/present/desktop_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

using platform::present::DesktopWait;
using Woken = DesktopWait::Woken;

// Long enough never to end a passing test; it only bounds a failing one.
constexpr uint32_t kBoundMs = 10000;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int read_end() const { return fds_[0]; }
  void Send() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(DesktopWait, EndsWhenTheConnectionCanBeRead) {
  DesktopWait wait;
  ASSERT_TRUE(wait.ok());
  Pipe connection;
  EXPECT_EQ(wait.Wait(connection.read_end(), 0), Woken::kTimeout);
  connection.Send();
  EXPECT_EQ(wait.Wait(connection.read_end(), kBoundMs), Woken::kReadable);
  // Reading is the caller's business: unread data keeps ending the wait.
  EXPECT_EQ(wait.Wait(connection.read_end(), kBoundMs), Woken::kReadable);
}

TEST(DesktopWait, AWakeBeforeTheWaitEndsItOnceAndIsThenUsedUp) {
  DesktopWait wait;
  Pipe connection;
  wait.Wake();
  wait.Wake();
  EXPECT_EQ(wait.Wait(connection.read_end(), kBoundMs), Woken::kWake);
  EXPECT_EQ(wait.Wait(connection.read_end(), 0), Woken::kTimeout);
}

TEST(DesktopWait, AnotherThreadWakesTheSleeper) {
  DesktopWait wait;
  Pipe connection;
  std::thread waker([&] { wait.Wake(); });
  EXPECT_EQ(wait.Wait(connection.read_end(), kBoundMs), Woken::kWake);
  waker.join();
}

TEST(DesktopWait, SleepsWithoutAConnectionToo) {
  DesktopWait wait;
  EXPECT_EQ(wait.Wait(-1, 0), Woken::kTimeout);
  wait.Wake();
  EXPECT_EQ(wait.Wait(-1, kBoundMs), Woken::kWake);
}

}  // namespace
