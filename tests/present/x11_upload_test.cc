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
#include "tests/present/private_xvfb.h"
#include "tests/present/solid_window.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using std::chrono::steady_clock;

using present_test::g_solid_colour;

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
  plinovo_test::PrivateXvfb xvfb;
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
  wc.lpfnWndProc = present_test::SolidWindowProc;
  wc.lpszClassName = u"X11UploadSolid";
  RegisterClassExW(&wc);
  // 480 KB a picture: the shared segment holds two.
  constexpr int kX = 40, kY = 30, kWidth = 400, kHeight = 300;
  g_solid_colour = RGB(200, 0, 0);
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
  ASSERT_TRUE(shows(g_solid_colour));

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
    g_solid_colour = RGB(0, 10 * i, 255 - 10 * i);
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
  EXPECT_TRUE(shows(g_solid_colour)) << "the last picture did not reach the screen";

  DestroyWindow(w);
  platform::present::Pump();
  XCloseDisplay(probe);
  platform::present::Detach();
}

}  // namespace
