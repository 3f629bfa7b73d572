#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/curl_library.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"
#include "tests/test_patience.h"

namespace {

class HttpUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("line1\r\nline2\n\xE4\xBD\xA0\xE5\xA5\xBD", "text/plain");
    });
    server_.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("1\xC4\xE3", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    server_.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string((8u << 20) + 1, 'x'), "text/plain");
    });
    // Answers only when the test lets it (or, for a client that never gives up, after a wait
    // longer than any time-out a test gives).
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(slow_mutex_);
      slow_changed_.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(20000)),
                             [this] { return slow_released_; });
      res.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    ReleaseSlow();
    server_.stop();
    thread_.join();
  }
  CString Url(const char* path) {
    CString url;
    url.Format(u"http://127.0.0.1:%d%S", port_, path);
    return url;
  }
  void ReleaseSlow() {
    {
      std::lock_guard<std::mutex> lock(slow_mutex_);
      slow_released_ = true;
    }
    slow_changed_.notify_all();
  }
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex slow_mutex_;
  std::condition_variable slow_changed_;
  bool slow_released_ = false;
};

TEST_F(HttpUtilTest, BodyComesBackPackedWithoutLineBreaks) {
  CString body = HttpGetString(Url("/text"));
  ASSERT_FALSE(body.IsEmpty());
  Utf8ToAnsi(body);
  EXPECT_EQ(body, u"line1line2你好");

  CString gbk = HttpGetString(Url("/gbk"));
  AnsiToUtf8(gbk);
  EXPECT_EQ(gbk, u"1你");

  CString moved = HttpGetString(Url("/moved"));
  Utf8ToAnsi(moved);
  EXPECT_EQ(moved, u"line1line2你好");
}

TEST_F(HttpUtilTest, FailuresGiveEmptyText) {
  const CString refused = [] {
    // A port that was just free and is closed again: nobody listens there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    CString url;
    url.Format(u"http://127.0.0.1:%d/", ntohs(address.sin_port));
    return url;
  }();
  const CString cases[] = {
      u"",
      Url("/missing"),
      Url("/to-file"),
      Url("/huge"),
      u"file:///etc/hostname",
      u"ftp://127.0.0.1/x",
      u"not a url",
      refused,
  };
  for (const CString& url : cases) EXPECT_EQ(HttpGetString(url), u"") << CStringA(url).GetString();
}

TEST_F(HttpUtilTest, WithoutTheHttpLibraryAGetFailsAndTheReasonIsPrinted) {
  platform::ReloadCurlForTests("libplinovo-no-such-http-library.so.4");
  ::testing::internal::CaptureStderr();
  const CString body = HttpGetString(Url("/text"));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  platform::ReloadCurlForTests("libcurl.so.4");
  EXPECT_EQ(body, u"");
  EXPECT_NE(printed.find("cannot load the HTTP library libplinovo-no-such-http-library.so.4"),
            std::string::npos)
      << printed;
  EXPECT_FALSE(HttpGetString(Url("/text")).IsEmpty());
}

// The server answers only once the test lets it, after the call: an empty result is the call
// giving up by itself (one that waited would have had the late answer).
TEST_F(HttpUtilTest, GivesUpAfterTheTimeOut) {
  EXPECT_EQ(HttpGetString(Url("/slow"), 100), u"");
}

// Every kind of base a site's address table or the skin folder gives, with every way a path is
// written: a remote address always reads base + "/gift/511b.gif", a local one keeps the path as
// written behind one backslash.
TEST(JoinAddressTest, RemoteBasesTakeSlashesAndLocalOnesBackslashes) {
  const struct {
    const char16_t* base;
    const char16_t* prefix;  // what comes before the path
    bool remote;
  } bases[] = {
      {u"http://127.0.0.1:8080/fileupdate/", u"http://127.0.0.1:8080/fileupdate/", true},
      {u"http://127.0.0.1:8080/fileupdate", u"http://127.0.0.1:8080/fileupdate/", true},
      {u"https://h/a\\", u"https://h/a/", true},
      {u"HTTP://h//", u"HTTP://h/", true},
      {u"http://h", u"http://h/", true},
      {u"file:///data\\skin\\Plinovo", u"file:///data\\skin\\Plinovo\\", false},
      {u"file:///data/skin/", u"file:///data/skin\\", false},
      {u"/data\\skin\\", u"/data\\skin\\", false},
      {u"", u"", false},
  };
  const struct {
    const char16_t* path;
    const char16_t* local_tail;  // as a local join keeps it
  } paths[] = {
      {u"gift\\511b.gif", u"gift\\511b.gif"},
      {u"\\gift\\511b.gif", u"gift\\511b.gif"},
      {u"gift/511b.gif", u"gift/511b.gif"},
      {u"//gift/511b.gif", u"gift/511b.gif"},
  };
  for (const auto& b : bases) {
    for (const auto& p : paths) {
      SCOPED_TRACE(platform::Utf16ToUtf8(std::u16string(b.base) + u" + " + p.path));
      const CString joined = JoinAddress(CString(b.base), CString(p.path));
      if (*b.base == 0)
        EXPECT_EQ(joined, CString(p.path));
      else if (b.remote)
        EXPECT_EQ(joined, CString(b.prefix) + u"gift/511b.gif");
      else
        EXPECT_EQ(joined, CString(b.prefix) + p.local_tail);
    }
  }
}

}  // namespace
