// kyupdate_download_heavy_new / _action: callback sequences, resume, pause and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kyupdate/kyupdate.h"
#include "platform/base/codepage.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace {

using kyupdate_test::FileExists;
using kyupdate_test::Pattern;
using kyupdate_test::RawServer;
using kyupdate_test::ReadFile;
using kyupdate_test::TempFolder;
using kyupdate_test::WriteFile;

std::u16string W(const std::string& s) { return platform::Utf8ToUtf16(s); }

// Collects the callback values of one download.
class Calls {
 public:
  // A static function because the API takes a plain function pointer; the user pointer leads back
  // to the object, which must therefore outlive the download. The lock is needed because calls can
  // arrive while the test reads the values.
  static void Callback(HANDLE download, void* user, int percent) {
    auto* self = static_cast<Calls*>(user);
    std::lock_guard<std::mutex> hold(self->lock_);
    self->handle_ = download;
    self->values_.push_back(percent);
    self->changed_.notify_all();
  }
  // Waits (bounded) for a value matching pred; true when it came.
  template <typename Pred>
  bool WaitFor(Pred pred, int ms = 5000) {
    std::unique_lock<std::mutex> hold(lock_);
    // Looks through all values so far, so one reported before the wait began still counts.
    return changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] {
      for (int v : values_)
        if (pred(v)) return true;
      return false;
    });
  }
  bool WaitForEnd() {
    // 101 reports a finished download and -2 a failed one; the values from 0 to 100 are
    // percentages.
    return WaitFor([](int v) { return v == 101 || v == -2; });
  }
  std::vector<int> values() {
    std::lock_guard<std::mutex> hold(lock_);
    return values_;
  }
  HANDLE handle() {
    std::lock_guard<std::mutex> hold(lock_);
    return handle_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> values_;
  HANDLE handle_ = nullptr;
};

class HeavyDownloadTest : public ::testing::Test {
 protected:
  // Keeps a proxy from the environment out of the loopback requests.
  void SetUp() override { unsetenv("http_proxy"); }
  HANDLE New(const std::string& url, const std::string& file, Calls* calls) {
    return kyupdate_download_heavy_new(W(url).c_str(), W(file).c_str(), &Calls::Callback, calls);
  }
  kyupdate_test::FileServer server_;
  TempFolder dir_;
};

TEST_F(HeavyDownloadTest, NullArgumentsGiveNoDownload) {
  Calls calls;
  EXPECT_EQ(kyupdate_download_heavy_new(nullptr, u"x", &Calls::Callback, &calls), nullptr);
  EXPECT_EQ(kyupdate_download_heavy_new(u"http://127.0.0.1/", nullptr, &Calls::Callback, &calls),
            nullptr);
  // Every action, known or not, has to tolerate the null handle that a refused creation returns.
  for (unsigned action : {0u, 1u, 2u, 3u, 4u, 5u}) kyupdate_download_heavy_action(nullptr, action);
  EXPECT_TRUE(calls.values().empty());
}

// Follows one download through its whole callback sequence: 0 when the transfer is prepared,
// percentages that never fall, 100 with the last piece, then 101.
TEST_F(HeavyDownloadTest, FullDownloadReportsRisingPercentThenFinished) {
  const std::string body = Pattern(300000);
  server_.Put("/res.zip", body);
  Calls calls;
  HANDLE d = New(server_.Url("/res.zip"), dir_.File("res.zip"), &calls);
  ASSERT_NE(d, nullptr);
  kyupdate_download_heavy_action(d, 5);  // unknown actions do nothing
  kyupdate_download_heavy_action(d, 0);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  // Returns once the download has ended, so the values read next are the complete sequence and
  // need no polling.
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  const auto values = calls.values();
  ASSERT_GE(values.size(), 3u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 101);
  EXPECT_EQ(values[values.size() - 2], 100);
  // The loop stops before the last value, since 101 is the end mark and would break the upper
  // limit of 100.
  for (size_t i = 1; i + 1 < values.size(); ++i) {
    EXPECT_GE(values[i], values[i - 1]);
    EXPECT_LE(values[i], 100);
  }
  EXPECT_GE(values.size(), 300000u / 65536);  // one report per piece received
  EXPECT_EQ(calls.handle(), d);
  EXPECT_EQ(ReadFile(dir_.File("res.zip")), body);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);  // already ended: returns at once
  // STOP is the last action on a handle in each of these tests; the handle is not used after it.
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
}

// With all 5000 bytes on disk the first report is already 100, and no 0 comes before it.
TEST_F(HeavyDownloadTest, CompleteFileGivesHundredThenFinished) {
  const std::string body = Pattern(5000);
  server_.Put("/res.xml", body);
  WriteFile(dir_.File("res.xml"), body);
  Calls calls;
  HANDLE d = New(server_.Url("/res.xml"), dir_.File("res.xml"), &calls);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  EXPECT_EQ(calls.values(), (std::vector<int>{100, 101}));
  EXPECT_EQ(ReadFile(dir_.File("res.xml")), body);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
}

// A transfer that breaks reports -2 but leaves its bytes on disk, where a new download for the
// same file picks them up.
TEST_F(HeavyDownloadTest, BrokenTransferKeepsPartialFileAndNextDownloadResumes) {
  const std::string body = Pattern(20000);
  RawServer broken([&](int fd, const std::string&) {
    // Promises 20000 bytes and ends after 7000, which the client sees as a connection closed in
    // mid-body.
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + body.substr(0, 7000));
  });
  Calls first;
  HANDLE d = New(broken.Url("/setup.exe"), dir_.File("setup.exe"), &first);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  ASSERT_FALSE(first.values().empty());
  EXPECT_EQ(first.values().back(), -2);
  EXPECT_EQ(ReadFile(dir_.File("setup.exe")), body.substr(0, 7000));

  server_.Put("/setup.exe", body);
  Calls second;
  d = New(server_.Url("/setup.exe"), dir_.File("setup.exe"), &second);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  // The first report covers what is on disk: 7000 * 100 / 20000 = 35.
  EXPECT_EQ(second.values().front(), 35);  // 7000 of 20000 already there
  EXPECT_EQ(second.values().back(), 101);
  EXPECT_EQ(server_.ranges().back(), "bytes=7000-");
  EXPECT_EQ(ReadFile(dir_.File("setup.exe")), body);
}

// The 19 stale bytes lead to a ranged request, but the server answers with the whole body. The
// download must then report from 0 and replace the old bytes, not append to them.
TEST_F(HeavyDownloadTest, RefusedResumeStartsFromZero) {
  const std::string body = Pattern(9000);
  RawServer ignores_range([&](int fd, const std::string&) {
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n" + body);
  });
  WriteFile(dir_.File("f"), "stale partial bytes");
  Calls calls;
  HANDLE d = New(ignores_range.Url("/f"), dir_.File("f"), &calls);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  EXPECT_EQ(calls.values().front(), 0);
  EXPECT_EQ(calls.values().back(), 101);
  EXPECT_EQ(ReadFile(dir_.File("f")), body);
}

// Here a download refused before any transfer deletes the partial file, whereas RunFileDownload by
// itself leaves it alone. The callback gets the -2 and no percentage.
TEST_F(HeavyDownloadTest, PreparationFailureDeletesFileAndReportsFailure) {
  WriteFile(dir_.File("gone"), "partial");
  Calls calls;
  HANDLE d = New(server_.Url("/missing"), dir_.File("gone"), &calls);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  EXPECT_EQ(calls.values(), std::vector<int>{-2});
  EXPECT_FALSE(FileExists(dir_.File("gone")));
}

// The server would answer 404, which after a start costs the file and reports -2. A download that
// was started by mistake would therefore show in the connection count, the file and the callback
// values.
TEST_F(HeavyDownloadTest, StopBeforeStartTouchesNothing) {
  RawServer server(
      [](int fd, const std::string&) { RawServer::Send(fd, "HTTP/1.1 404 No\r\n\r\n"); });
  WriteFile(dir_.File("keep"), "partial");
  Calls calls;
  HANDLE d = New(server.Url("/x"), dir_.File("keep"), &calls);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_WAIT);  // never started: returns at once
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(ReadFile(dir_.File("keep")), "partial");
  EXPECT_TRUE(calls.values().empty());
}

// Stopping a paused download must end it silently, with neither the finished nor the failed value.
TEST_F(HeavyDownloadTest, PauseThenStopEndsWithoutCallback) {
  constexpr int kPieces = 5000;
  std::atomic<int> sent{0};
  // Sends at most 5000 * 16 = 80000 of the promised 1000000 bytes, about one piece per
  // millisecond, so the download cannot complete during the test. The counter is declared first so
  // that it outlives the server thread.
  RawServer drip([&sent](int fd, const std::string&) {
    if (!RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
    for (int i = 0; i < kPieces; ++i) {
      if (!RawServer::Send(fd, std::string(16, 'x'))) return;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Calls calls;
  HANDLE d = New(drip.Url("/big"), dir_.File("big"), &calls);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  // The first 0 shows that the transfer is under way, so the pause meets a running download.
  ASSERT_TRUE(calls.WaitFor([](int v) { return v == 0; }));
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_PAUSE);
  // Nothing read while paused: the server sends on, and at most the piece the transfer had
  // already taken when the pause came is reported.
  const size_t held = calls.values().size();
  const int sent_at_pause = sent;
  // The server has to send 50 more pieces during the pause; otherwise a steady number of callbacks
  // would prove nothing.
  for (int i = 0; i < 10000 * plinovo_test::Patience() && sent < sent_at_pause + 50; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(sent, sent_at_pause + 50) << "the server stopped sending";
  EXPECT_LE(calls.values().size(), held + 1);
  // The stop ends the transfer where it is: the server has not sent everything.
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_STOP);
  // A stop that waited for the server to finish would find all 5000 pieces sent.
  EXPECT_LT(sent, kPieces);
  for (int v : calls.values()) EXPECT_TRUE(v >= 0 && v <= 100) << v;  // no 101, no -2
}

// The callback runs while the download's own thread is still at work, so a STOP that waited there
// for that thread would wait for itself.
TEST_F(HeavyDownloadTest, StopFromTheCallbackIsSafe) {
  server_.Put("/a", "abc");
  Calls calls;
  struct Ctx {
    Calls* calls;
    // Set only after STOP has returned inside the callback, which shows that the call did not
    // hang.
    std::atomic<bool> done{false};
  } ctx{&calls};
  auto callback = [](HANDLE download, void* user, int percent) {
    auto* c = static_cast<Ctx*>(user);
    Calls::Callback(download, c->calls, percent);
    if (percent == 101) {
      kyupdate_download_heavy_action(download, KYUPDATE_ACTION_STOP);
      c->done = true;
    }
  };
  HANDLE d = kyupdate_download_heavy_new(W(server_.Url("/a")).c_str(), W(dir_.File("a")).c_str(),
                                         callback, &ctx);
  kyupdate_download_heavy_action(d, KYUPDATE_ACTION_START);
  ASSERT_TRUE(calls.WaitForEnd());
  // The end value is recorded before the callback calls STOP, so WaitForEnd can return while the
  // callback is still running. Waiting for done keeps calls and ctx, both on this stack, alive
  // until the callback has finished with them.
  for (int i = 0; i < 200 * plinovo_test::Patience() && !ctx.done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ctx.done);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the thread free the object
}

}  // namespace
