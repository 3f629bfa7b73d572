// How the keyboard goes between our windows and the desktop. The window manager owns it between
// top-level windows; the program's changes are requests, and focus changes the desktop made
// before it heard of the program's latest choice do not undo it.
//
// The keyboard is asked for only on a window the display shows, and a request the display
// refuses is logged and the program goes on. On a private Xvfb, this test plays a reparenting
// window manager that is slow to show its frame: the program's window is put into a frame that
// is not mapped yet, and the program then shows and activates it. The X server refuses the
// keyboard to such a window (which, unhandled, would end the program): the program waits until
// the frame shows, then asks the window manager to activate the window where it takes such
// requests, or moves the keyboard there itself where it does not.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/present/display_errors.h"
#include "platform/present/present.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"
#include "tests/present/private_xvfb.h"
#include "tests/present/pump_until.h"
#include "tests/present/solid_window.h"
#include "tests/scoped_env.h"
#include "tests/test_patience.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using plinovo_test::PumpUntil;

int MapState(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return -1;
  return attributes.map_state;
}

::Window FocusOf(Display* display) {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

// The desktop window titled `title`, or null.
SDL_Window* DesktopWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 32; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && std::strcmp(SDL_GetWindowTitle(w), title) == 0) return w;
  }
  return nullptr;
}

// The X server's time now, read from a property change of a window made for it.
Time ServerTime(Display* display) {
  const ::Window w =
      XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, w, PropertyChangeMask);
  const Atom stamp = XInternAtom(display, "PLINOVO_TEST_STAMP", False);
  XChangeProperty(display, w, stamp, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(""), 0);
  XEvent e{};
  XWindowEvent(display, w, PropertyChangeMask, &e);
  XDestroyWindow(display, w);
  return e.xproperty.time;
}

void SendButton(Display* display, ::Window window, int type, int x, int y,
                Time time = CurrentTime) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.window = window;
  e.xbutton.root = DefaultRootWindow(display);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  e.xbutton.same_screen = True;
  e.xbutton.time = time;
  e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
  XSendEvent(display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
}

// Names a window manager on the root of `wm`'s display (its check window), which lists
// _NET_ACTIVE_WINDOW among what it supports when `activates` is set.
void AnnounceWindowManager(Display* wm, bool activates) {
  const ::Window root = DefaultRootWindow(wm);
  const ::Window check = XCreateSimpleWindow(wm, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom check_atom = XInternAtom(wm, "_NET_SUPPORTING_WM_CHECK", False);
  for (::Window on : {root, check})
    XChangeProperty(wm, on, check_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  std::vector<Atom> supported = {XInternAtom(wm, "_NET_WM_STATE", False)};
  if (activates) supported.push_back(XInternAtom(wm, "_NET_ACTIVE_WINDOW", False));
  XChangeProperty(wm, root, XInternAtom(wm, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported.data()),
                  static_cast<int>(supported.size()));
  // The activation requests come to the root.
  XSelectInput(wm, root, SubstructureNotifyMask);
  XSync(wm, False);
}

// Whether an application's activation request for `window` reached the window manager.
// A private X server with a "window manager": a connection of its own, there before the
// program, announced as activating windows on request or not; then the program's window layer
// attached to that server. The scene below detaches and closes `wm` when it goes.
struct PrivateDesktop {
  PrivateDesktop(bool activates, bool window_manager) {
    if (!xvfb.ok()) return;
    env.emplace(xvfb.name());
    wm = XOpenDisplay(xvfb.name().c_str());
    if (wm == nullptr) return;
    if (window_manager) AnnounceWindowManager(wm, activates);
    harness.emplace();
    attached = platform::present::Attach();
  }
  struct DisplayEnv {
    explicit DisplayEnv(const std::string& name)
        : display("DISPLAY", name.c_str()),
          wayland("WAYLAND_DISPLAY", nullptr),
          headless("PLINOVO_HEADLESS", nullptr),
          driver("SDL_VIDEODRIVER", "x11") {}
    plinovo_test::ScopedEnv display, wayland, headless, driver;
  };
  plinovo_test::PrivateXvfb xvfb;
  std::optional<DisplayEnv> env;
  Display* wm = nullptr;
  std::optional<platform::wnd::Harness> harness;
  bool attached = false;
};

bool ActivationAsked(Display* wm, ::Window window) {
  const Atom active = XInternAtom(wm, "_NET_ACTIVE_WINDOW", False);
  bool asked = false;
  while (XPending(wm) > 0) {
    XEvent e;
    XNextEvent(wm, &e);
    if (e.type == ClientMessage && e.xclient.message_type == active && e.xclient.window == window &&
        e.xclient.data.l[0] == 1)
      asked = true;
  }
  return asked;
}

// A top-level window a scene opens: its class (registered with `proc`), title, place, owner (the
// index of an earlier window of the scene, or -1) and extended style.
struct WindowSpec {
  const char16_t* class_name;
  WNDPROC proc;
  const char* title;
  int x, y, width, height;
  int owner = -1;
  DWORD ex_style = 0;
};

// How far the keyboard of a scene's active window has settled before the scene goes on: on the
// desktop only (the program may not have read the display's answer yet), or in the program too.
enum class Settled { kOnTheDesktop, kInTheProgram };

// Our windows on a private desktop: opened, one of them made active, and waited for until each
// is on the desktop and the active one has the keyboard there. When it goes, the windows are
// destroyed (the latest first), the window layer detached and the window manager's connection
// closed, whatever the test's outcome.
class DesktopScene {
 public:
  // Without `window_manager` the desktop has none (the connection stays, to look and act).
  explicit DesktopScene(bool activates = false, bool window_manager = true)
      : desktop_(activates, window_manager) {}
  ~DesktopScene() {
    for (auto it = hwnds_.rbegin(); it != hwnds_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    if (desktop_.harness) desktop_.harness->RunUntilIdle();
    if (desktop_.attached) platform::present::Detach();
    if (desktop_.wm != nullptr) XCloseDisplay(desktop_.wm);
  }
  DesktopScene(const DesktopScene&) = delete;
  DesktopScene& operator=(const DesktopScene&) = delete;

  bool has_xvfb() const { return desktop_.xvfb.ok(); }
  // The desktop is up with its window manager and the program's window layer on it.
  void Ready() const {
    ASSERT_NE(desktop_.wm, nullptr);
    ASSERT_TRUE(desktop_.attached);
  }
  static void Register(const char16_t* class_name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);
  }
  void Open(const std::vector<WindowSpec>& windows, size_t active, Settled settled) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    for (const WindowSpec& w : windows) {
      Register(w.class_name, w.proc);
      const std::u16string title(w.title, w.title + std::strlen(w.title));
      const HWND owner = w.owner >= 0 ? hwnds_.at(static_cast<size_t>(w.owner)) : nullptr;
      const HWND made =
          CreateWindowExW(w.ex_style, w.class_name, title.c_str(), WS_POPUP | WS_VISIBLE, w.x, w.y,
                          w.width, w.height, owner, nullptr, nullptr, nullptr);
      ASSERT_NE(made, nullptr) << w.title;
      hwnds_.push_back(made);
    }
    SetActiveWindow(hwnds_.at(active));
    sdl_.assign(windows.size(), nullptr);
    x_.assign(windows.size(), 0);
    ASSERT_TRUE(PumpUntil(
        harness(),
        [&] {
          if (window_manager_) window_manager_();
          for (size_t i = 0; i < windows.size(); ++i)
            if (!OnDesktop(windows[i].title, &sdl_[i], &x_[i])) return false;
          return FocusOf(wm()) == x_[active] &&
                 (settled == Settled::kOnTheDesktop || SDL_GetKeyboardFocus() == sdl_[active]);
        },
        10000))
        << windows[active].title << " did not get the keyboard";
    if (settled == Settled::kInTheProgram) harness().RunUntilIdle();
  }
  // What the window manager does each time the scene looks at the desktop while opening.
  void set_window_manager(std::function<void()> acts) { window_manager_ = std::move(acts); }
  // A window the test made itself, destroyed with the scene's (before them).
  void Adopt(HWND window) {
    if (window != nullptr) hwnds_.push_back(window);
  }
  // Whether the window titled `title` is on the desktop: its desktop window and X window.
  bool OnDesktop(const char* title, SDL_Window** window, unsigned long* x) {
    *window = DesktopWindowTitled(title);
    return *window != nullptr && platform::present::X11WindowOf(*window, &connection_, x);
  }

  Display* wm() const { return desktop_.wm; }
  platform::wnd::Harness& harness() { return *desktop_.harness; }
  HWND hwnd(size_t i) const { return hwnds_.at(i); }
  SDL_Window* sdl(size_t i) const { return sdl_.at(i); }
  unsigned long x(size_t i) const { return x_.at(i); }
  // The program's own connection to the display.
  Display* program() const { return static_cast<Display*>(connection_); }

 private:
  PrivateDesktop desktop_;
  std::vector<HWND> hwnds_;
  std::vector<SDL_Window*> sdl_;
  std::vector<unsigned long> x_;
  void* connection_ = nullptr;
  std::function<void()> window_manager_;
};

// A main window (the scene's first) and a dialog it owns (its second), the dialog active.
void OpenMainAndItsDialog(DesktopScene& scene, const char16_t* class_name,
                          const char* dialog_title) {
  scene.Open({{class_name, present_test::SolidWindowProc, "main", 0, 0, 300, 200},
              {class_name, present_test::SolidWindowProc, dialog_title, 50, 50, 100, 80, 0}},
             1, Settled::kInTheProgram);
}

TEST(DesktopKeyboard, AskedForOnceTheWindowIsViewableAndRefusalsAreLogged) {
  for (const bool activates : {true, false}) {
    SCOPED_TRACE(activates ? "a window manager that activates on request"
                           : "a window manager that leaves the keyboard to the program");
    DesktopScene scene(activates);
    if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
    ASSERT_NO_FATAL_FAILURE(scene.Ready());
    Display* wm = scene.wm();
    platform::wnd::Harness& harness = scene.harness();

    DesktopScene::Register(u"KeyboardShown", present_test::SolidWindowProc);
    HWND w = CreateWindowExW(0, u"KeyboardShown", u"shown", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    scene.Adopt(w);
    SDL_Window* window = nullptr;
    ASSERT_TRUE(PumpUntil(
        harness,
        [&] {
          window = SDL_GetWindowFromID(1);
          return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
        },
        10000));
    void* connection = nullptr;
    unsigned long xwindow = 0;
    ASSERT_TRUE(platform::present::X11WindowOf(window, &connection, &xwindow));
    // Where the program moves the keyboard itself, the display's notice of it settles first: a
    // late one would undo the activation below.
    if (!activates) {
      ASSERT_TRUE(PumpUntil(
          harness, [&] { return SDL_GetKeyboardFocus() == window; }, 10000));
    }

    // Hidden (until the program saw it lose the keyboard, if it had it), framed in a frame not
    // shown yet, then shown and activated again.
    ShowWindow(w, SW_HIDE);
    ASSERT_TRUE(PumpUntil(
        harness,
        [&] { return MapState(wm, xwindow) == IsUnmapped && SDL_GetKeyboardFocus() == nullptr; },
        10000));
    const ::Window frame =
        XCreateSimpleWindow(wm, DefaultRootWindow(wm), 10, 10, 200, 100, 0, 0, 0);
    XReparentWindow(wm, xwindow, frame, 0, 0);
    XSync(wm, False);
    ActivationAsked(wm, xwindow);  // what came so far
    const uint64_t errors_before = platform::present::DisplayErrorsSeen();
    ShowWindow(w, SW_SHOW);
    SetActiveWindow(w);
    ASSERT_TRUE(PumpUntil(
        harness, [&] { return MapState(wm, xwindow) == IsUnviewable; }, 10000));
    PumpUntil(
        harness, [] { return false; }, 300);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_NE(FocusOf(wm), xwindow);
    EXPECT_FALSE(ActivationAsked(wm, xwindow)) << "activation asked for a window not shown";
    EXPECT_EQ(platform::present::DisplayErrorsSeen(), errors_before)
        << "the keyboard was asked for on a window the display does not show";

    // The frame shows: the program asks.
    XMapWindow(wm, frame);
    XSync(wm, False);
    if (activates) {
      EXPECT_TRUE(PumpUntil(
          harness, [&] { return ActivationAsked(wm, xwindow); }, 10000))
          << "no activation request once the window was shown";
    } else {
      EXPECT_TRUE(PumpUntil(
          harness, [&] { return FocusOf(wm) == xwindow; }, 10000))
          << "the window did not get the keyboard once it was shown";
    }
    EXPECT_EQ(platform::present::DisplayErrorsSeen(), errors_before);

    // A request the display refuses (on a window that does not exist) is counted, and the
    // program goes on using its connection.
    XSetInputFocus(static_cast<Display*>(connection), 0x1fffffff, RevertToParent, CurrentTime);
    XSync(static_cast<Display*>(connection), False);
    EXPECT_EQ(platform::present::DisplayErrorsSeen(), errors_before + 1);
    ShowWindow(w, SW_HIDE);
    EXPECT_TRUE(PumpUntil(
        harness, [&] { return MapState(wm, xwindow) == IsUnmapped; }, 10000));
  }
}

// A 32-bit property of `window`, or nothing when it has none.
std::optional<long> CardinalOf(Display* display, ::Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    value = reinterpret_cast<const long*>(data)[0];
  if (data) XFree(data);
  return value;
}

// The window manager owns the keyboard between top-level windows. A window the program shows
// without choosing it tells it so (_NET_WM_USER_TIME 0: not to be focused as it maps), and a
// focus the window manager gives later is followed. Where the program cannot make the window
// focused its active one (the disabled owner of a modal dialog, as the main window under the
// login dialog), the dialog asks for the keyboard, each time.
TEST(DesktopKeyboard, TheWindowManagersFocusIsFollowedAndADisabledOwnerPassesItOn) {
  DesktopScene scene;
  if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_NO_FATAL_FAILURE(OpenMainAndItsDialog(scene, u"KeyboardKept", "dialog"));
  Display* wm = scene.wm();
  platform::wnd::Harness& harness = scene.harness();
  const HWND main = scene.hwnd(0), dialog = scene.hwnd(1);
  SDL_Window* main_window = scene.sdl(0);
  const unsigned long main_x = scene.x(0), dialog_x = scene.x(1);
  EXPECT_EQ(CardinalOf(wm, main_x, "_NET_WM_USER_TIME"), std::optional<long>(0))
      << "the main window, shown under the program's choice, may be focused as it maps";
  EXPECT_EQ(CardinalOf(wm, dialog_x, "WM_TRANSIENT_FOR"), std::optional<long>(main_x));

  // Disabled under its dialog: the dialog takes the keyboard back, as often as it is given.
  EnableWindow(main, FALSE);
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time == 0 ? "the first focus of the disabled owner" : "the second");
    XSetInputFocus(wm, main_x, RevertToParent, CurrentTime);
    XSync(wm, False);
    EXPECT_TRUE(PumpUntil(
                    harness, [&] { return SDL_GetKeyboardFocus() == main_window; }, 2000) ||
                FocusOf(wm) == dialog_x);
    EXPECT_TRUE(PumpUntil(
        harness, [&] { return FocusOf(wm) == dialog_x && GetActiveWindow() == dialog; }, 10000))
        << "the dialog did not take the keyboard back from its disabled owner";
  }

  // Enabled, the owner the window manager focuses is the active window.
  EnableWindow(main, TRUE);
  XSetInputFocus(wm, main_x, RevertToParent, CurrentTime);
  XSync(wm, False);
  EXPECT_TRUE(PumpUntil(
      harness, [&] { return GetActiveWindow() == main && FocusOf(wm) == main_x; }, 10000))
      << "the window manager's focus was not followed";
}

// Without a window manager the display library gives the keyboard to every window it shows, at
// the server's time then. A window the program shows under its choice (the main window coming
// back behind a question box) must not keep it: the box, which the person's last press made the
// choice, has the keyboard once the show is over, whether the program asks again before or after
// the display library has moved it.
TEST(DesktopKeyboard, WithoutAWindowManagerAWindowShownUnderTheChoiceLeavesItTheKeyboard) {
  DesktopScene scene(false, false);
  if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_NO_FATAL_FAILURE(OpenMainAndItsDialog(scene, u"ShownUnder", "box"));
  Display* wm = scene.wm();
  platform::wnd::Harness& harness = scene.harness();
  const HWND main = scene.hwnd(0), box = scene.hwnd(1);
  // A person's press on the box: the program's requests carry its time from now on.
  const Time pressed = ServerTime(wm);
  SendButton(wm, scene.x(1), ButtonPress, 10, 10, pressed);
  SendButton(wm, scene.x(1), ButtonRelease, 10, 10, pressed + 1);
  XSync(wm, False);
  harness.RunUntilIdle();
  for (const bool asks_again : {false, true}) {
    SCOPED_TRACE(asks_again ? "the box asked for in the pass that shows the main window"
                            : "the main window shown alone");
    ShowWindow(main, SW_HIDE);
    ASSERT_TRUE(PumpUntil(
        harness, [&] { return MapState(wm, scene.x(0)) == IsUnmapped; }, 10000));
    ShowWindow(main, SW_SHOWNA);
    if (asks_again) {
      SetActiveWindow(main);
      SetActiveWindow(box);
    }
    ASSERT_TRUE(PumpUntil(
        harness, [&] { return MapState(wm, scene.x(0)) == IsViewable; }, 10000));
    EXPECT_TRUE(PumpUntil(
        harness,
        [&] { return FocusOf(wm) == scene.x(1) && SDL_GetKeyboardFocus() == scene.sdl(1); }, 10000))
        << "the main window kept the keyboard it was shown with";
    EXPECT_EQ(GetActiveWindow(), box);
  }
}

int g_notice_presses = 0;

LRESULT NoticeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) ++g_notice_presses;
  return present_test::SolidWindowProc(h, m, w, l);
}

// A window that only shows something (WS_EX_NOACTIVATE: a notice over the room, a tip, a tool
// strip) tells the window manager that it never takes the keyboard: input False in WM_HINTS,
// no WM_TAKE_FOCUS, not to be focused as it maps. Shown over the window that has the keyboard
// it leaves it there, a window manager that focuses it all the same gets the keyboard back on
// the program's window, and a click on it still reaches it.
TEST(DesktopKeyboard, AShowOnlyWindowNeverTakesTheKeyboard) {
  DesktopScene scene;
  if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
  ASSERT_NO_FATAL_FAILURE(
      scene.Open({{u"NoticeRoom", present_test::SolidWindowProc, "room", 0, 0, 300, 200}}, 0,
                 Settled::kOnTheDesktop));
  Display* wm = scene.wm();
  platform::wnd::Harness& harness = scene.harness();
  const HWND room = scene.hwnd(0);
  const unsigned long room_x = scene.x(0);

  g_notice_presses = 0;
  DesktopScene::Register(u"NoticeShown", NoticeProc);
  HWND notice =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, u"NoticeShown",
                      u"notice", WS_POPUP, 150, 100, 120, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(notice, nullptr);
  scene.Adopt(notice);
  SetWindowPos(notice, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SDL_Window* notice_window = nullptr;
  unsigned long notice_x = 0;
  ASSERT_TRUE(PumpUntil(
      harness,
      [&] {
        return scene.OnDesktop("notice", &notice_window, &notice_x) &&
               MapState(wm, notice_x) == IsViewable;
      },
      10000));
  XWMHints* hints = XGetWMHints(wm, notice_x);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input) << "the notice lets the window manager give it the keyboard";
  XFree(hints);
  Atom* protocols = nullptr;
  int count = 0;
  bool takes_focus = false;
  if (XGetWMProtocols(wm, notice_x, &protocols, &count)) {
    for (int i = 0; i < count; ++i)
      takes_focus = takes_focus || protocols[i] == XInternAtom(wm, "WM_TAKE_FOCUS", False);
    XFree(protocols);
  }
  EXPECT_FALSE(takes_focus) << "the notice asks to be offered the keyboard";
  EXPECT_EQ(CardinalOf(wm, notice_x, "_NET_WM_USER_TIME"), std::optional<long>(0));
  EXPECT_EQ(FocusOf(wm), room_x);
  EXPECT_EQ(GetActiveWindow(), room);

  // A window manager that gives it the keyboard all the same: the room takes it back.
  XSetInputFocus(wm, notice_x, RevertToParent, CurrentTime);
  XSync(wm, False);
  EXPECT_TRUE(PumpUntil(
                  harness, [&] { return FocusOf(wm) == notice_x; }, 2000) ||
              FocusOf(wm) == room_x);
  EXPECT_TRUE(PumpUntil(
      harness, [&] { return FocusOf(wm) == room_x && GetActiveWindow() == room; }, 10000))
      << "the notice kept the keyboard the window manager gave it";

  // Clicked, it takes the click and leaves the room active.
  SendButton(wm, notice_x, ButtonPress, 20, 20, ServerTime(wm));
  SendButton(wm, notice_x, ButtonRelease, 20, 20, ServerTime(wm));
  XSync(wm, False);
  EXPECT_TRUE(PumpUntil(
      harness, [&] { return g_notice_presses == 1; }, 10000))
      << "the notice's click was lost";
  EXPECT_EQ(GetActiveWindow(), room);
}

// A program busy while the desktop answers its request for the keyboard: the main window is
// shown and asked for it, then a dialog takes half a second to build and is shown and made
// active. The answer for the main window, read in the pass that first shows the dialog, does not
// undo the later choice: the dialog gets the keyboard and keeps it, with no window manager and
// with one that focuses each window as it maps it.
TEST(DesktopKeyboard, ALateAnswerToAnEarlierRequestDoesNotUndoTheLaterOne) {
  for (const bool focuses_new_windows : {false, true}) {
    SCOPED_TRACE(focuses_new_windows ? "a window manager that focuses a window it maps"
                                     : "the program moves the keyboard itself");
    DesktopScene scene;
    if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
    // Until the display moved the keyboard to the main window; the program has not read that
    // yet (its requests go out after its reading), and reads it once it is free again.
    ASSERT_NO_FATAL_FAILURE(
        scene.Open({{u"KeyboardLate", present_test::SolidWindowProc, "main", 0, 0, 300, 200}}, 0,
                   Settled::kOnTheDesktop));
    Display* wm = scene.wm();
    const unsigned long main_x = scene.x(0);

    // The dialog is built while the thread is busy past that settling time.
    HWND dialog = CreateWindowExW(0, u"KeyboardLate", u"dialog", WS_POPUP | WS_VISIBLE, 50, 50, 100,
                                  80, scene.hwnd(0), nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    scene.Adopt(dialog);
    SetActiveWindow(dialog);
    // The thread stays busy until the display's answer to the main window's focus is at its
    // door, so that the next reading takes that stale answer with the dialog's first showing.
    {
      pollfd door{ConnectionNumber(scene.program()), POLLIN, 0};
      if (XEventsQueued(scene.program(), QueuedAlready) == 0)
        poll(&door, 1, plinovo_test::PatientMs(10000));
    }

    SDL_Window* dialog_window = nullptr;
    unsigned long dialog_x = 0;
    const auto window_manager = [&] {
      while (XPending(wm) > 0) {
        XEvent e;
        XNextEvent(wm, &e);
        if (focuses_new_windows && e.type == MapNotify && e.xmap.window != main_x) {
          XSetInputFocus(wm, e.xmap.window, RevertToParent, CurrentTime);
          XSync(wm, False);
        }
      }
    };
    const auto dialog_has_keyboard = [&] {
      window_manager();
      return scene.OnDesktop("dialog", &dialog_window, &dialog_x) && FocusOf(wm) == dialog_x &&
             SDL_GetKeyboardFocus() == dialog_window && GetActiveWindow() == dialog;
    };
    EXPECT_TRUE(PumpUntil(scene.harness(), dialog_has_keyboard, 10000))
        << "the dialog did not get the keyboard";
    // And keeps it once everything the display had to say arrived.
    PumpUntil(
        scene.harness(),
        [&] {
          window_manager();
          return false;
        },
        500);
    EXPECT_TRUE(dialog_has_keyboard()) << "the keyboard went back to the main window";
  }
}

HWND g_activated_from = reinterpret_cast<HWND>(-1);

// A window manager that knows which window has the keyboard only from the focus events it has
// read. It acts on a batch of what the display sent, in order: an application's activation
// request focuses that window (while `answers` is set); the unmapping of the window it last saw
// focused leaves it with none, and when the batch is done and still no window was seen focused,
// it gives the keyboard back to that window's owner. Busy, it reads the program's request and
// the unmapping that followed it in one batch, before the focus its own answer made: the owner
// wins.
class OrderlyWindowManager {
 public:
  explicit OrderlyWindowManager(Display* wm) : wm_(wm) {}
  bool answers = true;

  // Acts on what the display had sent when it was called.
  void Turn() {
    XErrorHandler previous = XSetErrorHandler(IgnoreRefusal);
    const Atom active = XInternAtom(wm_, "_NET_ACTIVE_WINDOW", False);
    ::Window revert_to = 0;
    for (int batch = XPending(wm_); batch > 0; --batch) {
      XEvent e;
      XNextEvent(wm_, &e);
      if (e.type == MapNotify) {
        XSelectInput(wm_, e.xmap.window, FocusChangeMask);
      } else if (e.type == ClientMessage && e.xclient.message_type == active) {
        if (answers) Focus(e.xclient.window);
      } else if (e.type == FocusIn && e.xfocus.mode == NotifyNormal &&
                 e.xfocus.detail != NotifyPointer && e.xfocus.detail != NotifyInferior) {
        focused_ = e.xfocus.window;
        ::Window owner = 0;
        owner_ = XGetTransientForHint(wm_, focused_, &owner) ? owner : 0;
        revert_to = 0;
      } else if (e.type == UnmapNotify) {
        unmapped_.push_back(e.xunmap.window);
        if (e.xunmap.window == focused_) {
          focused_ = 0;
          revert_to = owner_;
        }
      }
    }
    if (revert_to != 0 && focused_ == 0) Focus(revert_to);
    // What the display refused comes back by now, while the refusals are ignored.
    XSync(wm_, False);
    XSetErrorHandler(previous);
  }
  bool Unmapped(::Window w) const {
    return std::find(unmapped_.begin(), unmapped_.end(), w) != unmapped_.end();
  }

 private:
  // The program destroys its windows at any moment: the display's refusal of a request for one
  // that went is no fault here.
  static int IgnoreRefusal(Display*, XErrorEvent*) { return 0; }
  void Focus(::Window w) {
    if (MapState(wm_, w) == IsViewable) XSetInputFocus(wm_, w, RevertToPointerRoot, CurrentTime);
  }
  Display* wm_;
  ::Window focused_ = 0;
  ::Window owner_ = 0;
  std::vector<::Window> unmapped_;
};

// A dialog that closes while the program gives the keyboard to another window (取消 on the
// close-room question asked from the lobby, and the room brought back in front): the dialog
// stays on the desktop until the keyboard has left it, so that a window manager that reads the
// request and the dialog's going together does not hand the keyboard to the dialog's owner. A
// window manager that does not answer the request still sees the dialog go, within moments.
TEST(DesktopKeyboard, AClosedDialogLeavesTheKeyboardToTheWindowTheProgramChose) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "a window manager that answers the request"
                         : "a window manager that leaves the request unanswered");
    DesktopScene scene(/*activates=*/true);
    if (!scene.has_xvfb()) GTEST_SKIP() << "no Xvfb on this machine";
    ASSERT_NO_FATAL_FAILURE(scene.Ready());
    OrderlyWindowManager wm(scene.wm());
    scene.set_window_manager([&] { wm.Turn(); });
    const auto solid = present_test::SolidWindowProc;
    ASSERT_NO_FATAL_FAILURE(
        scene.Open({{u"ClosedRoom", solid, "room", 0, 0, 300, 200},
                    {u"ClosedMain", solid, "main", 320, 0, 300, 200},
                    {u"ClosedQuestion", solid, "question", 360, 40, 200, 100, 1}},
                   2, Settled::kInTheProgram));
    wm.answers = answers;
    // In one pass of the program, as the question's answer is handled.
    DestroyWindow(scene.hwnd(2));
    SetActiveWindow(scene.hwnd(0));
    if (answers) {
      EXPECT_TRUE(PumpUntil(
          scene.harness(),
          [&] {
            wm.Turn();
            return wm.Unmapped(scene.x(2)) && FocusOf(scene.wm()) == scene.x(0) &&
                   SDL_GetKeyboardFocus() == scene.sdl(0) && GetActiveWindow() == scene.hwnd(0);
          },
          10000))
          << "the room did not keep the keyboard (X focus " << FocusOf(scene.wm()) << ", room "
          << scene.x(0) << ", main " << scene.x(1) << ")";
    } else {
      EXPECT_TRUE(PumpUntil(
          scene.harness(),
          [&] {
            wm.Turn();
            return wm.Unmapped(scene.x(2));
          },
          10000))
          << "the question stayed on the desktop";
    }
  }
}

// Notes the window the activation came from (null: from another program, or from none).
LRESULT ActivatedFromProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) g_activated_from = reinterpret_cast<HWND>(l);
  return present_test::SolidWindowProc(h, m, w, l);
}

int g_popup_presses = 0;

// A popup that closes when it loses the activation, and counts the presses it takes.
LRESULT ClosingPopupProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE) ShowWindow(h, SW_HIDE);
  if (m == WM_LBUTTONDOWN) ++g_popup_presses;
  return present_test::SolidWindowProc(h, m, w, l);
}

HWND g_opened_dialog = nullptr;

// A window whose click opens a dialog of its own, shown with the keyboard (as the room's 修改).
LRESULT OpeningProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONUP && g_opened_dialog == nullptr) {
    g_opened_dialog = CreateWindowExW(0, u"ClickedMain", u"dialog", WS_POPUP, 60, 60, 120, 80, h,
                                      nullptr, nullptr, nullptr);
    ShowWindow(g_opened_dialog, SW_SHOW);
  }
  return present_test::SolidWindowProc(h, m, w, l);
}

// What the desktop does to a window of the scene: a press or a release of the first button at
// (x, y) sent to it, or the keyboard given to it.
struct DesktopAct {
  enum Kind { kPress, kRelease, kFocus } kind;
  size_t window;
  int x = 0, y = 0;
};

// The desktop acts on our windows, and the program, reading all of it together, ends where the
// person meant it to.
struct DesktopActsCase {
  const char* what;
  std::vector<WindowSpec> windows;
  size_t active;  // the window that has the keyboard before the desktop acts
  std::vector<DesktopAct> acts;
  // The presses and releases carry the server's time then, a millisecond apart (a person's);
  // else CurrentTime.
  bool stamped;
  // The program busy until the window layer has the desktop's focus of this window: the
  // desktop's events are read, the clicks wait in the window layer's queue (-1: not busy).
  int busy_until_focus_of;
  std::function<bool(DesktopScene&)> done;
  const char* not_done;
  std::function<void(DesktopScene&)> then;  // checked once done
};

std::vector<DesktopActsCase> DesktopActsCases() {
  const auto solid = present_test::SolidWindowProc;
  return {
      // The keyboard moved by the desktop from one of our windows to another comes as a loss
      // and a gain, read together: the program moves its activation from the one to the other,
      // and never sees itself left without an active window in between (which would close what
      // closes when the program loses the user, a menu, a list).
      {"the keyboard moving between our windows never leaves them all",
       {{u"ActivatedFrom", ActivatedFromProc, "first", 0, 0, 200, 100},
        {u"ActivatedFrom", ActivatedFromProc, "second", 250, 0, 200, 100}},
       0,
       {{DesktopAct::kFocus, 1}},
       false,
       -1,
       [](DesktopScene& s) { return GetActiveWindow() == s.hwnd(1); },
       "the desktop's focus of the second window did not reach the program",
       [](DesktopScene& s) {
         EXPECT_EQ(g_activated_from, s.hwnd(0)) << "the program was left without an active window";
       }},
      // A click on a popup that closes when it loses the activation, then a click on the window
      // under it, which the desktop focuses: read by a busy program in one pass, the popup still
      // takes its click before the focus of the other window reaches the program.
      {"a click read before a focus is taken before it",
       {{u"ClickedMain", solid, "main", 0, 0, 300, 200},
        {u"ClickedPopup", ClosingPopupProc, "popup", 20, 20, 100, 60, 0}},
       1,
       {{DesktopAct::kPress, 1, 30, 30},
        {DesktopAct::kRelease, 1, 30, 30},
        {DesktopAct::kPress, 0, 250, 150},
        {DesktopAct::kRelease, 0, 250, 150},
        {DesktopAct::kFocus, 0}},
       false,
       -1,
       [](DesktopScene& s) {
         return GetActiveWindow() == s.hwnd(0) && !IsWindowVisible(s.hwnd(1));
       },
       "the focus of the main window did not reach the program",
       [](DesktopScene&) { EXPECT_EQ(g_popup_presses, 1) << "the popup's click was lost"; }},
      // A click on a window the desktop focuses for it (a window manager that focuses on
      // click), read by a busy program in one pass with that focus: the click opens a dialog,
      // which keeps the keyboard; the desktop's focus of the window clicked came before it. The
      // press is a person's, after the program's own request for the lobby's keyboard.
      {"a focus read with a click does not undo the dialog the click opened",
       {{u"ClickedMain", solid, "lobby", 0, 0, 200, 200},
        {u"OpeningRoom", OpeningProc, "room", 220, 0, 300, 200}},
       0,
       {{DesktopAct::kPress, 1, 30, 30},
        {DesktopAct::kRelease, 1, 30, 30},
        {DesktopAct::kFocus, 1}},
       true,
       1,
       [](DesktopScene& s) {
         SDL_Window* dialog_window = nullptr;
         unsigned long dialog_x = 0;
         return g_opened_dialog != nullptr && GetActiveWindow() == g_opened_dialog &&
                s.OnDesktop("dialog", &dialog_window, &dialog_x) && FocusOf(s.wm()) == dialog_x;
       },
       "the dialog the click opened lost the keyboard to the window clicked",
       [](DesktopScene& s) { s.Adopt(g_opened_dialog); }},
  };
}

// One case on a desktop of its own. False when there is no Xvfb.
bool WalkDesktopActs(const DesktopActsCase& c) {
  DesktopScene scene;
  if (!scene.has_xvfb()) return false;
  EXPECT_NO_FATAL_FAILURE(scene.Open(c.windows, c.active, Settled::kInTheProgram));
  if (::testing::Test::HasFatalFailure()) return true;
  Display* wm = scene.wm();
  g_activated_from = reinterpret_cast<HWND>(-1);
  g_popup_presses = 0;
  g_opened_dialog = nullptr;

  Time time = c.stamped ? ServerTime(wm) : CurrentTime;
  for (const DesktopAct& act : c.acts) {
    const ::Window on = scene.x(act.window);
    if (act.kind == DesktopAct::kFocus) {
      XSetInputFocus(wm, on, RevertToParent, CurrentTime);
      continue;
    }
    SendButton(wm, on, act.kind == DesktopAct::kPress ? ButtonPress : ButtonRelease, act.x, act.y,
               time);
    if (c.stamped) ++time;
  }
  XSync(wm, False);
  if (c.busy_until_focus_of >= 0) {
    SDL_Window* focused = scene.sdl(static_cast<size_t>(c.busy_until_focus_of));
    // The display library hands a focus on a little after it came: no event tells when.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(plinovo_test::PatientMs(10000));
    while (SDL_GetKeyboardFocus() != focused && std::chrono::steady_clock::now() < until) {
      platform::present::Pump();
      poll(nullptr, 0, 10);
    }
    EXPECT_EQ(SDL_GetKeyboardFocus(), focused) << "the desktop's focus never reached the program";
    if (SDL_GetKeyboardFocus() != focused) return true;
  }
  EXPECT_TRUE(PumpUntil(
      scene.harness(), [&] { return c.done(scene); }, 10000))
      << c.not_done;
  c.then(scene);
  return true;
}

TEST(DesktopKeyboard, WhatTheDesktopDoesReadTogetherEndsWhereThePersonMeantIt) {
  for (const DesktopActsCase& c : DesktopActsCases()) {
    SCOPED_TRACE(c.what);
    if (!WalkDesktopActs(c)) GTEST_SKIP() << "no Xvfb on this machine";
  }
}

}  // namespace
