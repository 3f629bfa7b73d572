// A double click is told by the times the display gave its presses, not by when the program
// read them: a busy program that reads the second press late still sees a double click.
#include <gtest/gtest.h>

#include <vector>

#include "platform/present/event_translator.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

using platform::present::EventTranslator;
using platform::present::Injection;
using platform::present::TargetWindow;

std::vector<UINT>& Presses() {
  static std::vector<UINT> presses;
  return presses;
}

LRESULT PressProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) Presses().push_back(m);
  return DefWindowProcW(hwnd, m, w, l);
}

HWND MakeDoubleClickWindow() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = PressProc;
    wc.lpszClassName = u"PresentClickTime";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"PresentClickTime", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                         nullptr, nullptr, nullptr, nullptr);
}

// The display's event for a press or release at `server_ms`, as SDL hands it over, then the
// button event SDL makes of it.
struct TimedButton {
  SDL_SysWMmsg msg{};
  SDL_Event wm{};
  SDL_Event button{};
  TimedButton(bool down, uint32_t server_ms) {
    msg.subsystem = SDL_SYSWM_X11;
    msg.msg.x11.event.type = down ? ButtonPress : ButtonRelease;
    msg.msg.x11.event.xbutton.time = server_ms;
    wm.type = SDL_SYSWMEVENT;
    wm.syswm.msg = &msg;
    button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    button.button.windowID = 1;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.x = 10;
    button.button.y = 10;
  }
};

TEST(ClickTime, TheDisplaysTimesTellADoubleClickHoweverLateTheyAreRead) {
  struct Case {
    const char* name;
    uint32_t second_press_ms;  // the display's time of the second press; the first is at 5000
    uint64_t read_late_ms;     // how long the program was busy before reading it
    UINT second;
  } cases[] = {
      {"close presses read late", 5120, 2000, WM_LBUTTONDBLCLK},
      {"close presses read at once", 5120, 0, WM_LBUTTONDBLCLK},
      {"far presses read together", 5900, 0, WM_LBUTTONDOWN},
      {"far presses, the second read late", 5900, 2000, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::wnd::Harness harness;
    Presses().clear();
    HWND w = MakeDoubleClickWindow();
    harness.RunUntilIdle();
    EventTranslator translator;
    auto at = [&](uint32_t, TargetWindow* out) {
      out->hwnd = w;
      out->origin = POINT{0, 0};
      return true;
    };
    auto deliver = [&](const TimedButton& b) {
      std::vector<Injection> all = translator.Translate(b.wm, at);
      for (const Injection& i : translator.Translate(b.button, at)) all.push_back(i);
      for (const Injection& i : all) platform::present::Apply(i);
      harness.RunUntilIdle();
    };
    deliver(TimedButton(true, 5000));
    deliver(TimedButton(false, 5040));
    harness.Advance(c.read_late_ms);
    deliver(TimedButton(true, c.second_press_ms));
    deliver(TimedButton(false, c.second_press_ms + 40));
    EXPECT_EQ(Presses(), (std::vector<UINT>{WM_LBUTTONDOWN, c.second}));
    DestroyWindow(w);
  }
}

// A room opened by a link's first click minimises the lobby, which stays on a screen with no
// window manager: the double click's second press on it must not restore it over the room.
// A later press on the minimised lobby does.
TEST(ClickTime, TheSecondPressOfADoubleClickRestoresNoWindow) {
  const HWND lobby = reinterpret_cast<HWND>(0x42);
  bool iconic = false;
  auto at = [&](uint32_t, TargetWindow* out) {
    out->hwnd = lobby;
    out->iconic = iconic;
    return true;
  };
  EventTranslator translator;
  auto restores = [&](const TimedButton& b) {
    std::vector<Injection> all = translator.Translate(b.wm, at);
    for (const Injection& i : translator.Translate(b.button, at)) all.push_back(i);
    for (const Injection& i : all)
      if (i.kind == Injection::kRestore) return true;
    return false;
  };
  EXPECT_FALSE(restores(TimedButton(true, 5000)));
  EXPECT_FALSE(restores(TimedButton(false, 5040)));
  iconic = true;  // the first click opened the room
  EXPECT_FALSE(restores(TimedButton(true, 5120))) << "the double click's second press";
  EXPECT_FALSE(restores(TimedButton(false, 5160)));
  EXPECT_TRUE(restores(TimedButton(true, 5900))) << "a click of its own";
}

}  // namespace
