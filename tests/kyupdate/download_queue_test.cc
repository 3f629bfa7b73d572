// kyupdate_init / kyupdate_download / kyupdate_fini with the progress messages they post.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kyupdate/kyupdate.h"
#include "kyupdate/message_post.h"
#include "platform/base/codepage.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace {

using kyupdate_test::FileExists;
using kyupdate_test::Pattern;
using kyupdate_test::RawServer;
using kyupdate_test::ReadFile;
using kyupdate_test::TempFolder;

std::u16string W(const std::string& s) { return platform::Utf8ToUtf16(s); }
// Makes a handle that is only recorded and compared; the poster installed in SetUp never passes it
// to a window system.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

struct Message {
  HWND window;
  UINT message;
  WPARAM tag;
  LPARAM value;
};

class DownloadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy named in the environment could draw the loopback requests away from the test
    // servers.
    unsetenv("http_proxy");
    // Takes the place of real window messages. Messages come from the thread that downloads, so
    // the list is locked, and the waiting test is notified of each one.
    kyupdate::SetMessagePoster([this](HWND w, UINT m, WPARAM t, LPARAM v) {
      std::lock_guard<std::mutex> hold(lock_);
      messages_.push_back({w, m, t, v});
      changed_.notify_all();
    });
  }
  void TearDown() override {
    // The fini goes first: while a download runs it can still post, and the poster's lambda uses
    // this fixture's members.
    kyupdate_fini();
    kyupdate::SetMessagePoster(nullptr);
  }
  // Waits (bounded) until a final message (101 or -2) with this tag was posted.
  bool WaitForFinal(WPARAM tag) {
    std::unique_lock<std::mutex> hold(lock_);
    // Searches the whole list on each wake, so a final message posted before the wait began is
    // found too.
    return changed_.wait_for(hold, std::chrono::seconds(5), [&] {
      for (const auto& m : messages_)
        if (m.tag == tag && (m.value == 101 || m.value == -2)) return true;
      return false;
    });
  }
  std::vector<LPARAM> Values(WPARAM tag) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<LPARAM> out;
    for (const auto& m : messages_)
      if (m.tag == tag) out.push_back(m.value);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_.size();
  }
  BOOL Queue(const std::string& url, const std::string& file, HWND window, WPARAM tag) {
    return kyupdate_download(W(url).c_str(), W(file).c_str(), window, 0x0400 + 7, tag);
  }

  kyupdate_test::FileServer server_;
  TempFolder dir_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
};

// The short sleep gives a download that was wrongly accepted time to show up as a request or a
// message.
TEST_F(DownloadQueueTest, RefusedWithoutInit) {
  kyupdate_fini();  // harmless without init
  EXPECT_FALSE(Queue(server_.Url("/a"), dir_.File("a"), Window(1), 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(DownloadQueueTest, ServesEveryItemInOrderWithMessages) {
  const std::string big = Pattern(100000);
  server_.Put("/big", big);
  server_.Put("/small", "small");
  kyupdate_init();
  kyupdate_init();  // a second init changes nothing
  EXPECT_FALSE(kyupdate_download(nullptr, u"x", Window(1), 1, 9));
  // Queued back to back: one wake must not serve only one of them.
  ASSERT_TRUE(Queue(server_.Url("/big"), dir_.File("big"), Window(7), 1));
  // A failed item must not hold up the ones queued behind it.
  ASSERT_TRUE(Queue(server_.Url("/missing"), dir_.File("missing"), Window(7), 2));
  ASSERT_TRUE(Queue(server_.Url("/small"), dir_.File("quiet"), nullptr, 3));
  ASSERT_TRUE(Queue(server_.Url("/small"), dir_.File("small"), Window(7), 4));
  // Items are served in order, so the end of the fourth means the first three are done as well.
  // That covers the third, which has no window and posts nothing to wait for.
  ASSERT_TRUE(WaitForFinal(4));

  const auto big_values = Values(1);
  ASSERT_GE(big_values.size(), 4u);
  EXPECT_EQ(big_values.back(), 101);
  // The last piece brings the percentage to 100; 101 follows as a message of its own once the
  // download is finished.
  EXPECT_EQ(big_values[big_values.size() - 2], 100);
  EXPECT_EQ(ReadFile(dir_.File("big")), big);
  // A refused resource posts the failure alone, with no percentage before it.
  EXPECT_EQ(Values(2), std::vector<LPARAM>{-2});
  EXPECT_FALSE(FileExists(dir_.File("missing")));
  EXPECT_TRUE(Values(3).empty());  // no window: no messages, file all the same
  EXPECT_EQ(ReadFile(dir_.File("quiet")), "small");
  // Five bytes fit in one piece, so the first percentage is already 100.
  EXPECT_EQ(Values(4), (std::vector<LPARAM>{100, 101}));
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& m : messages_) {
      EXPECT_EQ(m.window, Window(7));
      // The message number that Queue passes, 0x0400 + 7, must come back unchanged.
      EXPECT_EQ(m.message, 0x0407u);
    }
  }

  // After a quiet spell the worker still serves new items.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(Queue(server_.Url("/small"), dir_.File("later"), Window(7), 5));
  ASSERT_TRUE(WaitForFinal(5));
  EXPECT_EQ(Values(5).back(), 101);
}

// Stopping must cut off the download in progress, discard the waiting items without a message, and
// leave the queue ready for another init.
TEST_F(DownloadQueueTest, FiniStopsTheRunningDownloadAndDropsWhatIsLeft) {
  // A server that would drip its 4000 bytes for 40 seconds.
  constexpr int kPieces = 400;
  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  // The handler runs on a server thread and uses done and sent, which are declared before the
  // server so that they outlive it. Setting done later lets the handler leave its loop early.
  RawServer slow([&done, &sent](int fd, const std::string&) {
    if (!RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n")) return;
    for (int i = 0; i < kPieces && !done; ++i) {
      if (!RawServer::Send(fd, std::string(10, 's'))) return;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  server_.Put("/x", "x");
  kyupdate_init();
  ASSERT_TRUE(Queue(slow.Url("/slow"), dir_.File("slow"), Window(7), 1));
  // The first message proves that the transfer is running, so the fini below really meets a
  // download in progress. The bound is about one second times the patience factor.
  for (int i = 0; i < 500 * plinovo_test::Patience() && Values(1).empty(); ++i)  // a piece came
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(Values(1).empty());
  // These wait behind the slow download, so none of them can have started when the fini comes.
  for (WPARAM tag = 2; tag < 5; ++tag)
    ASSERT_TRUE(Queue(server_.Url("/x"), dir_.File("x"), Window(7), tag));

  kyupdate_fini();
  // Sending all 400 pieces takes 40 seconds, so a lower count shows that the fini returned before
  // the server was through.
  EXPECT_LT(sent, kPieces) << "the fini waited for the running download to end";
  done = true;
  for (LPARAM v : Values(1)) EXPECT_LT(v, 100);  // neither finished nor reported as failed
  EXPECT_FALSE(FileExists(dir_.File("slow")));   // a queue download never resumes
  for (WPARAM tag = 2; tag < 5; ++tag) EXPECT_TRUE(Values(tag).empty());
  // The waiting items were addressed to this server; zero requests means they were dropped and not
  // served during the fini.
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_FALSE(Queue(server_.Url("/x"), dir_.File("x"), Window(7), 9));  // finished: refused
  kyupdate_init();  // and a new start works again
  ASSERT_TRUE(Queue(server_.Url("/x"), dir_.File("x"), Window(7), 10));
  ASSERT_TRUE(WaitForFinal(10));
}

}  // namespace
