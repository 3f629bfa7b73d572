// Attaching without a display: the program keeps running headless.
#include "platform/present/present.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/scoped_env.h"

namespace {

TEST(Present, HeadlessWithoutADisplay) {
  plinovo_test::ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
      headless("PLINOVO_HEADLESS", nullptr);
  EXPECT_TRUE(platform::present::HeadlessByEnvironment());
  EXPECT_FALSE(platform::present::Attach());
  EXPECT_FALSE(platform::present::Attached());
  platform::present::Detach();  // harmless when never attached
}

TEST(Present, HeadlessWhenAskedEvenWithADisplay) {
  plinovo_test::ScopedEnv display("DISPLAY", ":99"), headless("PLINOVO_HEADLESS", "1");
  EXPECT_TRUE(platform::present::HeadlessByEnvironment());
  EXPECT_FALSE(platform::present::Attach());
  EXPECT_FALSE(platform::present::Attached());
}

TEST(Present, ADisplayVariableAllowsTrying) {
  plinovo_test::ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", "wayland-0"),
      headless("PLINOVO_HEADLESS", "0");
  EXPECT_FALSE(platform::present::HeadlessByEnvironment());
}

std::vector<UINT>& Clicks() {
  static std::vector<UINT> clicks;
  return clicks;
}

LRESULT ClickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) Clicks().push_back(static_cast<UINT>(l));
  return DefWindowProcW(h, m, w, l);
}

// The SDL window that shows a window at `x`, `y` (SDL numbers its windows from 1).
SDL_Window* DesktopWindowAt(int x, int y) {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* s = SDL_GetWindowFromID(id);
    int sx = 0, sy = 0;
    if (s) SDL_GetWindowPosition(s, &sx, &sy);
    if (s && sx == x && sy == y) return s;
  }
  return nullptr;
}

// SDL's offscreen video driver stands in for a display: the whole path from window to desktop
// window and from desktop event to window message runs, nothing is shown.
TEST(Present, OffscreenDesktopFollowsTheWindowsAndFeedsTheirInput) {
  // A Wayland name passes the display check; an X11 one would make the desktop bus library
  // try to start a bus on that display.
  plinovo_test::ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", "present-test"),
      driver("SDL_VIDEODRIVER", "offscreen"), headless("PLINOVO_HEADLESS", nullptr);
  // Software drawing only: the GL drivers would be loaded for nothing and keep memory the leak
  // checker reports.
  plinovo_test::ScopedEnv renderer("SDL_RENDER_DRIVER", "software"),
      framebuffer("SDL_FRAMEBUFFER_ACCELERATION", "0");
  platform::wnd::Harness harness;
  if (!platform::present::Attach()) GTEST_SKIP() << "no offscreen video driver in this SDL";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ClickProc;
  wc.lpszClassName = u"PresentClick";
  RegisterClassExW(&wc);
  Clicks().clear();
  HWND w = CreateWindowExW(0, u"PresentClick", u"Show room", WS_POPUP | WS_VISIBLE, 120, 80, 200,
                           150, nullptr, nullptr, nullptr, nullptr);
  harness.RunUntilIdle();
  platform::present::Pump();

  SDL_Window* shown = DesktopWindowAt(120, 80);
  ASSERT_NE(shown, nullptr);
  int cx = 0, cy = 0;
  SDL_GetWindowSize(shown, &cx, &cy);
  EXPECT_EQ(cx, 200);
  EXPECT_EQ(cy, 150);
  EXPECT_TRUE(SDL_GetWindowFlags(shown) & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN);
  EXPECT_STREQ(SDL_GetWindowTitle(shown), "Show room");
  const Uint32 id = SDL_GetWindowID(shown);

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = id;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  click.button.x = 30;
  click.button.y = 40;
  SDL_PushEvent(&click);
  platform::present::Pump();
  harness.RunUntilIdle();
  ASSERT_EQ(Clicks().size(), 1u);
  EXPECT_EQ(Clicks()[0], static_cast<UINT>(MAKELPARAM(30, 40)));  // client = window here

  MoveWindow(w, 300, 200, 100, 100, TRUE);
  harness.RunUntilIdle();
  platform::present::Pump();
  EXPECT_EQ(DesktopWindowAt(300, 200), shown);
  ShowWindow(w, SW_HIDE);
  platform::present::Pump();
  EXPECT_FALSE(SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN);
  DestroyWindow(w);
  platform::present::Pump();
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
  platform::present::Detach();
  EXPECT_FALSE(platform::present::Attached());
}

}  // namespace
