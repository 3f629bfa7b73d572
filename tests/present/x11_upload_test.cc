// Window pixels to an X server that gets no CPU: the window thread goes on painting and
// presenting without waiting for the server, and once the server runs again it shows the
// window's last picture. Needs Xvfb (skipped without it); the server is stopped with SIGSTOP,
// which is what a display server starved by a busy machine looks like to its clients.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/present/present.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using std::chrono::steady_clock;

// A private Xvfb on a display number it picks itself; stopped (continued first) when it goes.
class PrivateXvfb {
 public:
  PrivateXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Forked rather than spawned: the server must go with this process even when the test dies
    // while the server is stopped.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const int spawned = pid_ > 0 ? 0 : -1;
    close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline =
        steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(10000));
    while (steady_clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }
  void Stop() { kill(pid_, SIGSTOP); }
  void Continue() { kill(pid_, SIGCONT); }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

COLORREF g_colour = RGB(200, 0, 0);

LRESULT SolidProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH brush = CreateSolidBrush(g_colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// The screen's pixel at x, y as 0xRRGGBB, read through a connection of the test's own.
unsigned long ScreenPixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

unsigned long Expected(COLORREF c) {
  return (static_cast<unsigned long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST(X11Upload, AStoppedServerHoldsNoPaintAndGetsTheLastPictureWhenItRunsAgain) {
  PrivateXvfb xvfb;
  if (!xvfb.ok()) GTEST_SKIP() << "no Xvfb on this machine";
  plinovo_test::ScopedEnv display("DISPLAY", xvfb.name().c_str()),
      wayland("WAYLAND_DISPLAY", nullptr), headless("PLINOVO_HEADLESS", nullptr),
      driver("SDL_VIDEODRIVER", "x11");
  platform::wnd::Harness harness;
  ASSERT_TRUE(platform::present::Attach());
  Display* probe = XOpenDisplay(xvfb.name().c_str());
  ASSERT_NE(probe, nullptr);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = SolidProc;
  wc.lpszClassName = u"X11UploadSolid";
  RegisterClassExW(&wc);
  // 480 KB a picture: the shared segment holds two.
  constexpr int kX = 40, kY = 30, kWidth = 400, kHeight = 300;
  g_colour = RGB(200, 0, 0);
  HWND w = CreateWindowExW(0, u"X11UploadSolid", u"solid", WS_POPUP | WS_VISIBLE, kX, kY, kWidth,
                           kHeight, nullptr, nullptr, nullptr, nullptr);
  const int patient_ms = plinovo_test::PatientMs(5000);
  // Waits (on the program's display connection, never longer than the deadline) until the
  // screen shows `colour` in the window's middle.
  auto shows = [&](COLORREF colour) {
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(patient_ms);
    while (steady_clock::now() < deadline) {
      harness.RunUntilIdle();
      platform::present::Pump();
      if (ScreenPixel(probe, kX + kWidth / 2, kY + kHeight / 2) == Expected(colour)) return true;
      void* shown = nullptr;
      unsigned long xwindow = 0;
      SDL_Window* any = SDL_GetWindowFromID(1);
      if (!platform::present::X11WindowOf(any, &shown, &xwindow)) continue;
      pollfd p{ConnectionNumber(static_cast<Display*>(shown)), POLLIN, 0};
      poll(&p, 1, 50);
    }
    return false;
  };
  ASSERT_TRUE(shows(g_colour));

  // The server gets no CPU. A watchdog lets it run again in the end, so that a thread held
  // by it comes back and the test fails instead of hanging.
  xvfb.Stop();
  std::mutex mutex;
  std::condition_variable cv;
  bool painted = false;
  std::atomic<bool> watchdog_fired{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::milliseconds(patient_ms), [&] { return painted; })) {
      watchdog_fired = true;
      xvfb.Continue();
    }
  });
  constexpr int kPictures = 12;
  for (int i = 0; i < kPictures; ++i) {
    g_colour = RGB(0, 10 * i, 255 - 10 * i);
    InvalidateRect(w, nullptr, FALSE);
    harness.RunUntilIdle();
    platform::present::Pump();
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    painted = true;
  }
  cv.notify_all();
  watchdog.join();
  EXPECT_FALSE(watchdog_fired) << "presenting waited for the stopped server";

  xvfb.Continue();
  EXPECT_TRUE(shows(g_colour)) << "the last picture did not reach the screen";

  DestroyWindow(w);
  platform::present::Pump();
  XCloseDisplay(probe);
  platform::present::Detach();
}

}  // namespace
