/*
 * Checks the table of libcurl functions that is loaded at run time: a full transfer from a local
 * server, options of the wrong kind, first use from several threads, and a library that cannot be
 * found. The tests get the table from platform::Curl() and call libcurl through it.
 * ReloadCurlForTests changes the library for the whole process, so the fixture names the real one
 * again after each test.
 */
#include "platform/base/curl_library.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kRealLibrary = "libcurl.so.4";
constexpr const char* kMissingLibrary = "libplinovo-no-such-http-library.so.4";

// The write callback. libcurl may deliver a body in several pieces, without a terminator, so each
// is appended by its length. Returning any other number than the bytes received would make libcurl
// abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

class CurlLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ReloadCurlForTests(kRealLibrary); }
};

TEST_F(CurlLibraryTest, ATransferRunsThroughTheLoadedFunctionsWithEveryKindOfOption) {
  httplib::Server server;
  server.Get("/page", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("hello " + req.get_header_value("X-Probe"), "text/plain");
  });
  // Binding before the thread starts makes the port known here, and a free port avoids clashes
  // with other programs.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  const platform::CurlApi* http = platform::Curl();
  ASSERT_NE(http, nullptr) << platform::CurlLoadError();
  EXPECT_EQ(platform::CurlLoadError(), "");
  CURL* easy = http->easy_init();
  ASSERT_NE(easy, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";
  std::string body;
  // libcurl keeps a pointer to this list and does not copy it, so it must live until the transfer
  // is over; it is freed after the handle.
  curl_slist* headers = http->slist_append(nullptr, "X-Probe: through the list");
  EXPECT_EQ(http->SetOption(easy, CURLOPT_URL, url.c_str()), CURLE_OK);            // string
  // libcurl reads a variadic long here, so a plain int has to be widened before it is passed on.
  EXPECT_EQ(http->SetOption(easy, CURLOPT_NOSIGNAL, 1), CURLE_OK);                 // int -> long
  EXPECT_EQ(http->SetOption(easy, CURLOPT_TIMEOUT_MS, 20000L), CURLE_OK);          // long
  EXPECT_EQ(http->SetOption(easy, CURLOPT_MAXFILESIZE_LARGE, 1 << 20), CURLE_OK);  // off_t
  EXPECT_EQ(http->SetOption(easy, CURLOPT_HTTPHEADER, headers), CURLE_OK);         // object
  EXPECT_EQ(http->SetOption(easy, CURLOPT_WRITEFUNCTION, Collect), CURLE_OK);      // function
  EXPECT_EQ(http->SetOption(easy, CURLOPT_WRITEDATA, &body), CURLE_OK);
  EXPECT_EQ(http->easy_perform(easy), CURLE_OK);
  long status = 0;
  EXPECT_EQ(http->GetInfo(easy, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  char* type = nullptr;
  EXPECT_EQ(http->GetInfo(easy, CURLINFO_CONTENT_TYPE, &type), CURLE_OK);
  EXPECT_EQ(status, 200);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type, "text/plain");
  // The server echoes the X-Probe header, so this one text shows that the header list, the
  // callback and its user pointer all arrived.
  EXPECT_EQ(body, "hello through the list");

  // A value of another kind than the option's range is refused before it reaches libcurl.
  long not_a_string = 0;
  EXPECT_EQ(http->SetOption(easy, CURLOPT_URL, 5L), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(http->SetOption(easy, CURLOPT_NOSIGNAL, "1"), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(http->SetOption(easy, CURLOPT_WRITEFUNCTION, &body), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(http->SetOption(easy, CURLOPT_WRITEDATA, Collect), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(http->SetOption(easy, CURLOPT_MAXFILESIZE_LARGE, nullptr), CURLE_BAD_FUNCTION_ARGUMENT);
  // GetInfo writes through the pointer, so its type must match the kind of value the info code
  // yields.
  EXPECT_EQ(http->GetInfo(easy, CURLINFO_CONTENT_TYPE, &not_a_string), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(http->GetInfo(easy, CURLINFO_RESPONSE_CODE, &type), CURLE_BAD_FUNCTION_ARGUMENT);

  http->easy_cleanup(easy);
  http->slist_free_all(headers);
  // Makes listen_after_bind return; without it the join would wait for ever.
  server.stop();
  serving.join();
}

TEST_F(CurlLibraryTest, ThreadsAskingAtOnceGetOneTable) {
  // Reloading first makes the threads compete for the first load instead of finding a finished
  // table.
  platform::ReloadCurlForTests(kRealLibrary);
  constexpr int kThreads = 8;
  std::vector<const platform::CurlApi*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  // The vector already has its full size and each thread writes its own element, so no lock is
  // needed; the joins come before the reads.
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&seen, i] { seen[i] = platform::Curl(); });
  for (std::thread& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (const platform::CurlApi* api : seen) EXPECT_EQ(api, seen[0]);
  EXPECT_EQ(platform::Curl(), seen[0]);
}

TEST_F(CurlLibraryTest, AMissingLibraryFailsEveryCallAndSaysWhyOnce) {
  const platform::CurlApi* before = platform::Curl();
  ASSERT_NE(before, nullptr);
  platform::ReloadCurlForTests(kMissingLibrary);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::Curl(), nullptr);
  EXPECT_EQ(platform::Curl(), nullptr);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const std::string error = platform::CurlLoadError();
  EXPECT_NE(error.find(kMissingLibrary), std::string::npos) << error;
  // The first and the last occurrence are at the same place, so two failed calls printed the
  // message exactly once.
  const size_t said = printed.find("HTTP requests fail");
  EXPECT_NE(said, std::string::npos) << printed;
  EXPECT_EQ(said, printed.rfind("HTTP requests fail")) << printed;
  // A table handed out before stays usable.
  CURL* easy = before->easy_init();
  ASSERT_NE(easy, nullptr);
  before->easy_cleanup(easy);
}

}  // namespace
