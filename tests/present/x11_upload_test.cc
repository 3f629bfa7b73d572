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

// A private X server, the window layer shown on it and a connection of the test's own that
// reads the screen.
class X11Upload : public testing::Test {
 protected:
  static constexpr int kX = 40, kY = 30, kWidth = 400, kHeight = 300;

  void SetUp() override {
    if (!xvfb_.ok()) GTEST_SKIP() << "no Xvfb on this machine";
    display_.emplace("DISPLAY", xvfb_.name().c_str());
    wayland_.emplace("WAYLAND_DISPLAY", nullptr);
    headless_.emplace("PLINOVO_HEADLESS", nullptr);
    driver_.emplace("SDL_VIDEODRIVER", "x11");
    harness_.emplace();
    ASSERT_TRUE(platform::present::Attach());
    probe_ = XOpenDisplay(xvfb_.name().c_str());
    ASSERT_NE(probe_, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = present_test::SolidWindowProc;
    wc.lpszClassName = u"X11UploadSolid";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    if (probe_) XCloseDisplay(probe_);
    if (platform::present::Attached()) platform::present::Detach();
  }

  // A solid window of `colour`; 480 KB a picture: the shared segment holds two.
  HWND SolidWindow(COLORREF colour) {
    g_solid_colour = colour;
    return CreateWindowExW(0, u"X11UploadSolid", u"solid", WS_POPUP | WS_VISIBLE, kX, kY, kWidth,
                           kHeight, nullptr, nullptr, nullptr, nullptr);
  }
  // The program's own connection to the server, through its first desktop window.
  static Display* ProgramDisplay() {
    void* display = nullptr;
    unsigned long xwindow = 0;
    if (!platform::present::X11WindowOf(SDL_GetWindowFromID(1), &display, &xwindow)) return nullptr;
    return static_cast<Display*>(display);
  }
  unsigned long MiddlePixel() { return ScreenPixel(probe_, kX + kWidth / 2, kY + kHeight / 2); }

  plinovo_test::PrivateXvfb xvfb_;
  std::optional<plinovo_test::ScopedEnv> display_, wayland_, headless_, driver_;
  std::optional<platform::wnd::Harness> harness_;
  Display* probe_ = nullptr;
};

// The first picture of a window being shown goes after the window is on the screen: pixels
// sent to a window not yet mapped are dropped, and the window would show the server's empty
// background until its exposure came back through the loop, which on a busy machine is long.
TEST_F(X11Upload, AWindowShowsItsPictureInThePumpThatShowsIt) {
  HWND w = SolidWindow(RGB(0, 160, 90));
  harness_->RunUntilIdle();
  platform::present::Pump();
  Display* program = ProgramDisplay();
  ASSERT_NE(program, nullptr);
  XSync(program, False);  // the server has handled all the program sent
  EXPECT_EQ(MiddlePixel(), Expected(g_solid_colour));
  DestroyWindow(w);
  platform::present::Pump();
}

TEST_F(X11Upload, AStoppedServerHoldsNoPaintAndGetsTheLastPictureWhenItRunsAgain) {
  auto& harness = *harness_;
  auto& xvfb = xvfb_;
  HWND w = SolidWindow(RGB(200, 0, 0));
  const int patient_ms = plinovo_test::PatientMs(5000);
  // Waits (on the program's display connection, never longer than the deadline) until the
  // screen shows `colour` in the window's middle.
  auto shows = [&](COLORREF colour) {
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(patient_ms);
    while (steady_clock::now() < deadline) {
      harness.RunUntilIdle();
      platform::present::Pump();
      if (MiddlePixel() == Expected(colour)) return true;
      Display* program = ProgramDisplay();
      if (!program) continue;
      pollfd p{ConnectionNumber(program), POLLIN, 0};
      poll(&p, 1, 50);
    }
    return false;
  };
  ASSERT_TRUE(shows(g_solid_colour));
  // What the server sent about the window coming up is read while it still runs: handling
  // some of it (the keyboard focus) asks the server a question.
  XSync(ProgramDisplay(), False);
  platform::present::Pump();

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
}

}  // namespace
