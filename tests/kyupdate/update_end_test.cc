// The program's end stops an update run inside its transfer and joins its thread before the
// exit handlers run. A program of its own: once the end was asked for, no worker starts again.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "kyupdate/kyupdate.h"
#include "kyupdate/library_state.h"
#include "platform/base/worker_threads.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace kyupdate_test {
namespace {

std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(UpdateEndTest, TheProgramsEndStopsAnUpdateInItsTransferAndJoinsIt) {
  // The version file's head and its first bytes, then nothing until the client goes.
  std::mutex lock;
  std::condition_variable answered;
  bool answering = false;
  RawServer server([&](int fd, const std::string&) {
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<?xml");
    {
      std::lock_guard<std::mutex> hold(lock);
      answering = true;
    }
    answered.notify_all();
    for (int i = 0; i < 600; ++i) {  // a minute at the most
      pollfd peer{fd, POLLIN, 0};
      char byte = 0;
      if (poll(&peer, 1, 100) == 1 && recv(fd, &byte, 1, 0) <= 0) return;  // the client closed
    }
  });
  const std::u16string url = Ascii16(server.Url("/up/ver.xml"));
  ASSERT_EQ(kyupdate_update(url.c_str()), 1);
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(answered.wait_for(hold, std::chrono::milliseconds(plinovo_test::PatientMs(10000)),
                                  [&] { return answering; }))
        << "the update never asked for its version file";
  }
  EXPECT_EQ(platform::RunningWorkerThreads(), 1)
      << "the update's thread is not a worker the end joins";

  EXPECT_TRUE(platform::EndWorkerThreads(std::chrono::milliseconds(plinovo_test::PatientMs(5000))))
      << "the update's thread was still in its transfer when the end gave up on it";
  EXPECT_EQ(platform::RunningWorkerThreads(), 0);
  EXPECT_TRUE(kyupdate::WaitForUpdateThreadsForTests(0));
  EXPECT_EQ(kyupdate_percent(), KYUPDATE_STATE_ERROR);
  // Once the program ends, no update starts.
  EXPECT_EQ(kyupdate_update(url.c_str()), 0);
  EXPECT_EQ(platform::RunningWorkerThreads(), 0);
}

}  // namespace
}  // namespace kyupdate_test
