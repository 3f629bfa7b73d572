// A program that exports its PostMessage (as the client does) gets the download queue's
// progress in its own message queue, through the shared library, without installing anything.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kyupdate/kyupdate.h"
#include "platform/base/codepage.h"
#include "platform/wnd/wnd.h"
#include "tests/kyupdate/test_servers.h"
#include "tests/test_patience.h"

namespace {

// Message numbers from WM_USER up are private to the window class, so no system message reaches
// RecordProgress under this number.
constexpr UINT kProgress = WM_USER + 7;
// Filled by the window procedure, which DispatchMessageW calls on the test's own thread, so the
// vector needs no lock.
std::vector<LPARAM> received;

LRESULT RecordProgress(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProgress) received.push_back(lparam);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST(KyupdateHostPost, QueueProgressArrivesInTheProgramsQueue) {
  kyupdate_test::FileServer server;
  kyupdate_test::TempFolder dir;
  server.Put("/file", "contents");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProgress;
  wc.lpszClassName = u"HostPostTest";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND window = CreateWindowExW(0, u"HostPostTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  kyupdate_init();
  const std::u16string url = platform::Utf8ToUtf16(server.Url("/file"));
  const std::u16string file = platform::Utf8ToUtf16(dir.File("file"));
  ASSERT_TRUE(kyupdate_download(url.c_str(), file.c_str(), window, kProgress, 1));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(5000));
  // The value 101 ends the wait; empty() is tested first because back() on an empty vector is
  // undefined.
  while ((received.empty() || received.back() != 101) &&
         std::chrono::steady_clock::now() < deadline) {
    // PeekMessageW returns at once when nothing is queued, where GetMessageW would block and keep
    // the deadline from being checked.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The library is shut down first, while the window it was told to post to still exists.
  kyupdate_fini();
  DestroyWindow(window);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), 101);
}

}  // namespace
