// The download engine against loopback servers: ranges, 416, redirects, refusals and a server
// that misbehaves.
#include "kyupdate/file_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace kyupdate {
namespace {

using kyupdate_test::FileExists;
using kyupdate_test::Pattern;
using kyupdate_test::RawServer;
using kyupdate_test::ReadFile;
using kyupdate_test::TempFolder;
using kyupdate_test::WriteFile;

// Records what a run reports: one (bytes already there, total bytes) pair per prepared call, then
// the number of pieces and the last byte count.
struct Recorder {
  std::vector<std::pair<uint64_t, uint64_t>> prepared;
  int pieces = 0;
  uint64_t last_done = 0;
  // The functions capture this recorder by pointer, so it must outlive the run that gets them.
  FileDownloadProgress Progress() {
    FileDownloadProgress p;
    p.prepared = [this](uint64_t d, uint64_t t) { prepared.emplace_back(d, t); };
    p.piece = [this](uint64_t d, uint64_t) {
      ++pieces;
      last_done = d;
    };
    return p;
  }
};

class FileDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both spellings are cleared, since either one could send the loopback requests through a
    // proxy.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  kyupdate_test::FileServer server_;
  TempFolder dir_;
};

// Runs the same download three times against one target. The size of the file on disk alone
// decides where each run begins: at 0, at 40000 and at the end.
TEST_F(FileDownloadTest, WholeThenResumedThenComplete) {
  const std::string body = Pattern(100000);
  server_.Put("/setup.bin", body);
  const std::string target = dir_.File("setup.bin");

  Recorder fresh;
  EXPECT_EQ(RunFileDownload(server_.Url("/setup.bin"), target, {}, fresh.Progress()),
            FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), body);
  ASSERT_EQ(fresh.prepared.size(), 1u);
  EXPECT_EQ(fresh.prepared[0], std::make_pair(uint64_t{0}, uint64_t{100000}));
  // 100000 bytes in pieces of at most 32768 need at least four, as three carry only 98304.
  EXPECT_GE(fresh.pieces, 4);  // 32768-byte pieces at most
  EXPECT_EQ(fresh.last_done, 100000u);

  // Cuts the file to what a transfer broken off after 40000 bytes would have left.
  WriteFile(target, body.substr(0, 40000));
  Recorder resumed;
  EXPECT_EQ(RunFileDownload(server_.Url("/setup.bin"), target, {}, resumed.Progress()),
            FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), body);
  ASSERT_EQ(resumed.prepared.size(), 1u);
  EXPECT_EQ(resumed.prepared[0], std::make_pair(uint64_t{40000}, uint64_t{100000}));

  Recorder complete;
  EXPECT_EQ(RunFileDownload(server_.Url("/setup.bin"), target, {}, complete.Progress()),
            FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), body);
  // The range asked for starts right behind the last byte, 99999, so there is nothing to send. As
  // the file is exactly as long as the resource, that counts as complete, with no piece reported.
  EXPECT_EQ(complete.prepared[0], std::make_pair(uint64_t{100000}, uint64_t{100000}));
  EXPECT_EQ(complete.pieces, 0);

  const auto ranges = server_.ranges();
  ASSERT_EQ(ranges.size(), 3u);
  // The first run found no file and so asked without a range; each later run needed just one
  // ranged request.
  EXPECT_EQ(ranges[0], "");
  EXPECT_EQ(ranges[1], "bytes=40000-");
  EXPECT_EQ(ranges[2], "bytes=100000-");
  for (const auto& agent : server_.user_agents()) EXPECT_EQ(agent, "kyupdate");
}

// The 40 bytes on disk make the first request start at byte 40 of a 10-byte resource. Unlike the
// complete file above, the sizes differ, so the old content is thrown away and the whole body
// fetched.
TEST_F(FileDownloadTest, FileLongerThanResourceStartsAgain) {
  server_.Put("/a", "short body");
  const std::string target = dir_.File("a");
  WriteFile(target, "an older, longer body of another version");
  Recorder r;
  EXPECT_EQ(RunFileDownload(server_.Url("/a"), target, {}, r.Progress()),
            FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), "short body");
  EXPECT_EQ(r.prepared[0].first, 0u);
  EXPECT_EQ(server_.requests(), 2);  // the ranged ask, then the whole resource
}

TEST_F(FileDownloadTest, RedirectIsFollowed) {
  server_.Put("/real", "payload");
  server_.Redirect("/moved", "/real");
  const std::string target = dir_.File("r");
  // The last argument leaves both progress functions empty, which a run has to accept.
  EXPECT_EQ(RunFileDownload(server_.Url("/moved"), target, {}, {}), FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), "payload");
}

// The target is touched only after a usable answer: a refusal neither creates a file nor changes
// one that is there. A connection that cannot be made counts as the same failure as a 404.
TEST_F(FileDownloadTest, RefusedAnswersWriteNothing) {
  const std::string target = dir_.File("nothing");
  EXPECT_EQ(RunFileDownload(server_.Url("/missing"), target, {}, {}),
            FileDownloadOutcome::kPrepareFailed);
  EXPECT_FALSE(FileExists(target));
  // A partial file stays as it was when the server has nothing.
  WriteFile(target, "partial");
  EXPECT_EQ(RunFileDownload(server_.Url("/missing"), target, {}, {}),
            FileDownloadOutcome::kPrepareFailed);
  EXPECT_EQ(ReadFile(target), "partial");
  // Nobody listening.
  EXPECT_EQ(RunFileDownload("http://127.0.0.1:1/x", dir_.File("n2"), {}, {}),
            FileDownloadOutcome::kPrepareFailed);
}

// Answers of the raw server, each one a way a server can go wrong.
TEST_F(FileDownloadTest, MisbehavingServers) {
  // Ends without the blank line that closes the headers, so that each case can add its own before
  // the body.
  const std::string ok_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  // Answers rejected on their headers give kPrepareFailed, while a body that breaks off gives
  // kReadFailed: the mid-body case promises 1000 bytes and sends 14. The bad length 12x comes with
  // exactly 12 bytes, so a parser that stopped at the x would wrongly see a complete download.
  const struct {
    const char* name;
    std::string answer;
    FileDownloadOutcome outcome;
  } kCases[] = {
      {"no content length", ok_head + "\r\nbody without a length",
       FileDownloadOutcome::kPrepareFailed},
      {"zero content length", ok_head + "Content-Length: 0\r\n\r\n",
       FileDownloadOutcome::kPrepareFailed},
      {"bad content length", ok_head + "Content-Length: 12x\r\n\r\n123456789012",
       FileDownloadOutcome::kPrepareFailed},
      {"two content lengths", ok_head + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
       FileDownloadOutcome::kPrepareFailed},
      {"closed mid-body", ok_head + "Content-Length: 1000\r\n\r\nonly this much",
       FileDownloadOutcome::kReadFailed},
      {"redirect to ftp",
       "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n",
       FileDownloadOutcome::kPrepareFailed},
      {"redirect to a file",
       "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n",
       FileDownloadOutcome::kPrepareFailed},
      {"server error", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno",
       FileDownloadOutcome::kPrepareFailed},
      {"not http", "SSH-2.0-OpenSSH\r\n\r\n", FileDownloadOutcome::kPrepareFailed},
  };
  for (const auto& c : kCases) {
    RawServer server([&](int fd, const std::string&) { RawServer::Send(fd, c.answer); });
    const std::string target = dir_.File("raw");
    EXPECT_EQ(RunFileDownload(server.Url("/x"), target, {}, {}), c.outcome) << c.name;
    // The outcome also fixes the state on disk: bytes received before the break are kept, while a
    // rejected answer creates no file.
    if (c.outcome == FileDownloadOutcome::kReadFailed) {
      EXPECT_EQ(ReadFile(target), "only this much") << c.name;  // the partial file stays
    } else {
      EXPECT_FALSE(FileExists(target)) << c.name;
    }
    // The next case must start without a file, or the run would ask for a resume. Writing first
    // makes sure there is one to remove.
    kyupdate_test::WriteFile(target, "");
    std::remove(target.c_str());
  }
}

// The address redirects to itself, so only a limit ends the run: the first request and at most
// five followed redirects.
TEST_F(FileDownloadTest, RedirectLoopEnds) {
  server_.Redirect("/loop", "/loop");
  EXPECT_EQ(RunFileDownload(server_.Url("/loop"), dir_.File("l"), {}, {}),
            FileDownloadOutcome::kPrepareFailed);
  EXPECT_LE(server_.requests(), 6);
}

// This server sends the whole body with status 200 whatever range is asked for. Appending that to
// the 1234 bytes on disk would give 6234 bytes, so the run has to start the file again from zero.
TEST_F(FileDownloadTest, IgnoredRangeRestartsFromZero) {
  const std::string body = Pattern(5000);
  RawServer server([&](int fd, const std::string&) {
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body);
  });
  const std::string target = dir_.File("ignored");
  WriteFile(target, body.substr(0, 1234));
  Recorder r;
  EXPECT_EQ(RunFileDownload(server.Url("/x"), target, {}, r.Progress()),
            FileDownloadOutcome::kComplete);
  EXPECT_EQ(ReadFile(target), body);
  EXPECT_EQ(r.prepared[0], std::make_pair(uint64_t{0}, uint64_t{5000}));
}

TEST_F(FileDownloadTest, PauseHoldsAndStopEndsASlowDrip) {
  std::atomic<int> sent{0};
  // Sends 10 bytes about every 2 ms, so the full 100000 would take at least 20 seconds and the
  // transfer is still running at every step below.
  RawServer server([&](int fd, const std::string&) {
    if (!RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
    for (int i = 0; i < 10000; ++i) {
      if (!RawServer::Send(fd, std::string(10, 'd'))) return;
      sent += 10;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  TransferControl control;
  std::atomic<uint64_t> done{0};
  FileDownloadProgress p;
  p.piece = [&](uint64_t d, uint64_t) { done = d; };
  // Written by the worker and read only after the join. It starts as a value other than the
  // expected one, so a run that never set it would fail the test.
  FileDownloadOutcome outcome = FileDownloadOutcome::kComplete;
  std::thread worker(
      [&] { outcome = RunFileDownload(server.Url("/x"), dir_.File("drip"), {}, p, &control); });
  const int patience = plinovo_test::Patience();
  for (int i = 0; i < 200 * patience && done < 30; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(done, 30u);
  control.Pause();
  // While paused, the server sends on and nothing of what it sent after the pause is taken
  // (a piece the transfer held when the pause came may still be; its bytes were sent before,
  // the last of them perhaps not yet counted).
  const int sent_at_pause = sent;
  // Lets the server send another 200 bytes that nobody reads; they wait in the socket buffers.
  // Without this, an unchanged count could merely mean that nothing had been sent.
  for (int i = 0; i < 1000 * patience && sent < sent_at_pause + 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(sent, sent_at_pause + 200) << "the server stopped sending";
  const uint64_t held = done;
  // The server counts a piece after sending it, so 10 bytes more than counted may already have
  // arrived: with 300 counted at the pause, up to 310 are allowed.
  EXPECT_LE(held, static_cast<uint64_t>(sent_at_pause + 10));
  control.Resume();
  for (int i = 0; i < 200 * patience && done <= held; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(done, held);
  // The stop ends the transfer where it is: the server has not sent everything.
  control.Stop();
  worker.join();
  EXPECT_LT(sent, 100000);
  EXPECT_EQ(outcome, FileDownloadOutcome::kStopped);
  // Each byte reported must also be in the file, or a later resume would start at the wrong
  // offset.
  EXPECT_EQ(ReadFile(dir_.File("drip")).size(), done.load());  // what arrived stays for a resume
}

// A total of zero gives 0 instead of a division by zero, a count beyond the total gives 100, and
// fractions are rounded down, so 100 is not shown one byte before the end.
TEST(PercentOf, NoOverflowAndClamped) {
  EXPECT_EQ(PercentOf(0, 0), 0);
  EXPECT_EQ(PercentOf(50, 100), 50);
  EXPECT_EQ(PercentOf(200, 100), 100);
  // 52428800 * 100 is 5242880000, above the 32-bit limit of 4294967295. With the UINT64_MAX pair
  // below, the same product would overflow 64 bits as well.
  const uint64_t big = 50ull * 1024 * 1024;  // done * 100 overflows 32 bits here
  EXPECT_EQ(PercentOf(big - 1, big), 99);
  EXPECT_EQ(PercentOf(UINT64_MAX - 1, UINT64_MAX), 99);
}

}  // namespace
}  // namespace kyupdate
