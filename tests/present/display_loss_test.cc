// A program whose X server goes away ends, with the settings it handed over on the disk and its
// forwarding pages removed, instead of spinning on the dead connection or losing a save still
// on its way. The program here is this test program run again as a child (spawned, not
// forked) that shows a window on a private Xvfb; the server is then killed. The child's disk is
// slow: the save waits until the display has hung up, and a little after.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/background_file_writer.h"
#include "platform/base/file.h"
#include "platform/base/forwarding_page.h"
#include "platform/present/present.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/forked_child.h"
#include "tests/present/private_xvfb.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

extern char** environ;

namespace {

constexpr char kChildFolder[] = "PLINOVO_DISPLAY_LOSS_FOLDER";
constexpr char kChildReadyFd[] = "PLINOVO_DISPLAY_LOSS_READY_FD";
constexpr char kSaved[] = "kept through the display's loss";

LRESULT PaintedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH brush = CreateSolidBrush(RGB(0, 120, 200));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// The child's display connection, which the slow disk below watches.
std::atomic<int> g_display_fd{-1};

// A disk that takes until the display has hung up, and a moment more, to save: the save is
// still on its way when the program finds its display gone.
void SlowDisk(const std::string&) {
  pollfd hangup{g_display_fd.load(), 0, 0};
  poll(&hangup, 1, plinovo_test::PatientMs(20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The child: shows a window, hands a save to the writer and writes a forwarding page, says it is
// ready and runs its loop until its display breaks (or, failing that, a deadline).
TEST(DisplayLoss, ChildShowsAWindowUntilItsDisplayGoes) {
  const char* folder = std::getenv(kChildFolder);
  const char* ready_fd = std::getenv(kChildReadyFd);
  if (folder == nullptr || ready_fd == nullptr)
    GTEST_SKIP() << "run by TheProgramEndsWhenItsDisplayGoes";
  platform::wnd::Harness harness;
  ASSERT_TRUE(platform::present::Attach());
  platform::SaveSettingsInBackground(true);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = PaintedProc;
  wc.lpszClassName = u"DisplayLossShown";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"DisplayLossShown", u"shown", WS_POPUP | WS_VISIBLE, 10, 10, 200,
                           100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Until the desktop shows it.
  const auto shown_by =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(10000));
  SDL_Window* window = nullptr;
  while (std::chrono::steady_clock::now() < shown_by) {
    harness.RunUntilIdle();
    platform::present::Pump();
    window = SDL_GetWindowFromID(1);
    if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0) break;
    poll(nullptr, 0, 10);
  }
  void* display = nullptr;
  unsigned long xwindow = 0;
  ASSERT_TRUE(platform::present::X11WindowOf(window, &display, &xwindow));
  g_display_fd = ConnectionNumber(static_cast<Display*>(display));
  platform::SetDiskFlushWatchForTests(&SlowDisk);
  platform::WriteFileLater(std::string(folder) + "/settings.ini", kSaved);
  ASSERT_FALSE(platform::WriteForwardingPage("http://127.0.0.1/open?sign=1").empty());
  const int fd = std::atoi(ready_fd);
  ASSERT_EQ(write(fd, "r", 1), 1);
  close(fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(20000));
  while (std::chrono::steady_clock::now() < deadline) {
    harness.RunUntilIdle();
    platform::present::Pump();
    poll(nullptr, 0, 20);
  }
  ADD_FAILURE() << "the display never went";
}

TEST(DisplayLoss, TheProgramEndsWhenItsDisplayGoes) {
  if (std::getenv(kChildFolder) != nullptr) GTEST_SKIP() << "this is the child";
  plinovo_test::PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("display-loss-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "runtime");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string fd_text = std::to_string(ready[1]);
  const std::string runtime = (folder / "runtime").string();
  pid_t child = -1;
  {
    plinovo_test::ScopedEnv display("DISPLAY", xvfb.name().c_str()),
        wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
        driver("SDL_VIDEODRIVER", "x11"), child_folder(kChildFolder, folder.c_str()),
        child_ready(kChildReadyFd, fd_text.c_str()),
        runtime_dir("PLINOVO_RUNTIME_DIR", runtime.c_str());
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=DisplayLoss.ChildShowsAWindowUntilItsDisplayGoes";
    char* argv[] = {self.data(), filter.data(), nullptr};
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  close(ready[1]);
  const bool shown = plinovo_test::ReadByteWithin(ready[0], 20000);
  close(ready[0]);
  if (!shown) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "the child did not show its window";
  }

  xvfb.End();
  const std::optional<int> status = plinovo_test::WaitForChild(child, 10000);
  ASSERT_TRUE(status.has_value()) << "the program went on after its display was lost";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  std::ifstream saved(folder / "settings.ini");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(text.str(), kSaved) << "a save on its way was lost";
  EXPECT_TRUE(std::filesystem::is_empty(folder / "runtime")) << "a forwarding page was left";
  std::filesystem::remove_all(folder);
}

}  // namespace
