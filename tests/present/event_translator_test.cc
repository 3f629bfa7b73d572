// SDL events to window input, and the input reaching windows.
#include "platform/present/event_translator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wnd/test_harness.h"
#include "platform/wnd/wnd.h"

using platform::present::EventTranslator;
using platform::present::Injection;
using platform::present::TargetWindow;

namespace {

// Checks the two halves of desktop input: Translate turns an SDL event into a list of Injection
// values, and Apply turns each Injection into window messages and state. The table tests build
// events with small helpers, look their window up through a callback and compare the result with
// expected injections, so no live window is involved. The later tests create windows under a
// Harness, apply injections, run the message loop until idle and then look at the recorded
// messages or the window state. Recorders such as Seen() and g_asked outlive a test, so each test
// that reads one resets it first.
const HWND kWindow = reinterpret_cast<HWND>(0x42);
constexpr uint32_t kOurs = 7;

// SDL window 7 is ours and sits at (100, 50) on the screen; every other id is someone else's.
bool Lookup(uint32_t id, TargetWindow* out) {
  // A false return is how the translator learns that an event is not for this program; the cases
  // with id 99 expect no injection at all.
  if (id != kOurs) return false;
  out->hwnd = kWindow;
  out->origin = POINT{100, 50};
  return true;
}

// Positions here are relative to the SDL window. Lookup's origin is added in translation, so (10,
// 20) is expected as (110, 70), and a negative x such as -5 as 95.
SDL_Event Motion(uint32_t window, int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Button(bool down, Uint8 button, int x, int y, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// `y` holds whole notches and `precise` the fraction. The pointer is fixed at (3, 4), which is why
// every wheel expectation sits at (103, 54).
SDL_Event Wheel(int y, float precise, bool flipped) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = kOurs;
  e.wheel.y = y;
  e.wheel.preciseY = precise;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = 3;
  e.wheel.mouseY = 4;
  return e;
}

// Only the keycode is filled in, no modifier state, so a shifted letter has to be spelled out as a
// separate Shift press before it.
SDL_Event Key(bool down, SDL_Keycode key) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = kOurs;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = kOurs;
  // The event starts zeroed and the copy stops one byte short of the buffer, so the text stays
  // terminated even when the source is too long.
  std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  return e;
}

SDL_Event WindowEvent(Uint8 what, uint32_t window = kOurs) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  return e;
}

Injection Mouse(UINT message, LONG x, LONG y) {
  Injection i;
  i.kind = Injection::kMouse;
  i.message = message;
  i.pt = POINT{x, y};
  return i;
}

// The delta counts 120 per notch: one notch is 120, half a notch 60, and two notches towards the
// user -240.
Injection WheelAt(int delta, LONG x, LONG y) {
  Injection i;
  i.kind = Injection::kWheel;
  i.delta = delta;
  i.pt = POINT{x, y};
  return i;
}

Injection KeyInj(UINT vk, bool down) {
  Injection i;
  i.kind = Injection::kKey;
  i.vk = vk;
  i.down = down;
  return i;
}

// Holds one UTF-16 unit, so a character outside the BMP takes two of these, high surrogate first.
Injection Char(WCHAR ch) {
  Injection i;
  i.kind = Injection::kChar;
  i.ch = ch;
  return i;
}

Injection ForWindow(Injection::Kind kind) {
  Injection i;
  i.kind = kind;
  i.hwnd = kWindow;
  return i;
}

// One row of the table: `events` go in order through a single translator, and `expected` is
// everything they gave, joined in that order. An empty `expected` means the events must be
// swallowed.
struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<Injection> expected;
};

TEST(EventTranslator, TranslatesEachKindOfEvent) {
  // The text rows fix one rule: text is dropped only when it directly follows a key press from
  // which TranslateMessage makes that same character. After the A key the first "a" is dropped and
  // the second kept; "!" after the 1 key is kept, because that key alone makes '1'; committed
  // Chinese follows no key and is kept whole.
  const Case cases[] = {
      {"motion in screen coordinates", {Motion(kOurs, 10, 20)}, {Mouse(WM_MOUSEMOVE, 110, 70)}},
      {"motion outside the window while a button is held",
       {Motion(kOurs, -5, 300)},
       {Mouse(WM_MOUSEMOVE, 95, 350)}},
      {"someone else's window", {Motion(99, 10, 20), Button(true, SDL_BUTTON_LEFT, 0, 0, 99)}, {}},
      {"left, middle and right buttons",
       {Button(true, SDL_BUTTON_LEFT, 1, 2), Button(false, SDL_BUTTON_LEFT, 1, 2),
        Button(true, SDL_BUTTON_MIDDLE, 0, 0), Button(false, SDL_BUTTON_RIGHT, 0, 0)},
       {Mouse(WM_LBUTTONDOWN, 101, 52), Mouse(WM_LBUTTONUP, 101, 52),
        Mouse(WM_MBUTTONDOWN, 100, 50), Mouse(WM_RBUTTONUP, 100, 50)}},
      {"side buttons have no message", {Button(true, SDL_BUTTON_X1, 0, 0)}, {}},
      {"wheel notch away from the user", {Wheel(1, 1.0f, false)}, {WheelAt(120, 103, 54)}},
      {"wheel towards the user", {Wheel(-2, -2.0f, false)}, {WheelAt(-240, 103, 54)}},
      {"flipped wheel", {Wheel(1, 1.0f, true)}, {WheelAt(-120, 103, 54)}},
      {"half a notch from a touchpad", {Wheel(0, 0.5f, false)}, {WheelAt(60, 103, 54)}},
      {"horizontal only", {Wheel(0, 0.0f, false)}, {}},
      {"letter key and its text: the text is TranslateMessage's job",
       {Key(true, SDLK_a), Text("a"), Key(false, SDLK_a)},
       {KeyInj('A', true), KeyInj('A', false)}},
      {"shifted letter",
       {Key(true, SDLK_LSHIFT), Key(true, SDLK_q), Text("Q")},
       {KeyInj(VK_SHIFT, true), KeyInj('Q', true)}},
      {"shifted digit gives punctuation only text has",
       {Key(true, SDLK_1), Text("!")},
       {KeyInj('1', true), Char(u'!')}},
      {"keypad digit: TranslateMessage makes no character",
       {Key(true, SDLK_KP_1), Text("1")},
       {KeyInj(0x61, true), Char(u'1')}},
      {"input method commits Chinese", {Text("你好")}, {Char(u'你'), Char(u'好')}},
      {"a character outside the BMP is a surrogate pair",
       {Text("\xF0\x9F\x98\x80")},
       {Char(static_cast<WCHAR>(0xD83D)), Char(static_cast<WCHAR>(0xDE00))}},
      {"text not right after its key is kept",
       {Key(true, SDLK_a), Text("a"), Text("a")},
       {KeyInj('A', true), Char(u'a')}},
      {"function, arrow and editing keys",
       {Key(true, SDLK_F5), Key(true, SDLK_LEFT), Key(true, SDLK_DELETE), Key(true, SDLK_RETURN),
        Key(true, SDLK_KP_ENTER), Key(true, SDLK_RCTRL)},
       {KeyInj(0x74, true), KeyInj(VK_LEFT, true), KeyInj(VK_DELETE, true), KeyInj(VK_RETURN, true),
        KeyInj(VK_RETURN, true), KeyInj(VK_CONTROL, true)}},
      {"keys the client has no use for", {Key(true, SDLK_AUDIOPLAY)}, {}},
      {"window events",
       {WindowEvent(SDL_WINDOWEVENT_CLOSE), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
        WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
        WindowEvent(SDL_WINDOWEVENT_RESTORED), WindowEvent(SDL_WINDOWEVENT_EXPOSED),
        WindowEvent(SDL_WINDOWEVENT_LEAVE), WindowEvent(SDL_WINDOWEVENT_MOVED),
        WindowEvent(SDL_WINDOWEVENT_CLOSE, 99)},
       {ForWindow(Injection::kClose), ForWindow(Injection::kActivate),
        ForWindow(Injection::kDeactivate), ForWindow(Injection::kMinimize),
        ForWindow(Injection::kRestore), ForWindow(Injection::kExpose),
        ForWindow(Injection::kLeave)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new translator for each row, since it remembers the last key press between calls and would
    // otherwise carry it into the next row's text.
    EventTranslator translator;
    std::vector<Injection> got;
    for (const SDL_Event& e : c.events) {
      auto more = translator.Translate(e, Lookup);
      got.insert(got.end(), more.begin(), more.end());
    }
    // Stops the test on a length mismatch, because the loop below indexes both lists by the same
    // `i`.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == c.expected[i]) << "at " << i;
  }
}

TEST(EventTranslator, APressOnAMinimisedWindowTheDesktopStillShowsRestoresItFirst) {
  // Same answer as Lookup for id 7, but with the window marked minimised; that flag alone makes
  // the press yield two injections instead of one.
  auto iconic = [](uint32_t id, TargetWindow* out) {
    if (!Lookup(id, out)) return false;
    out->iconic = true;
    return true;
  };
  EventTranslator translator;
  auto got = translator.Translate(Button(true, SDL_BUTTON_LEFT, 1, 2), iconic);
  ASSERT_EQ(got.size(), 2u);
  // The restore has to come before the click, so the window is back before the button message
  // looks for a window under the pointer.
  EXPECT_TRUE(got[0] == ForWindow(Injection::kRestore));
  EXPECT_TRUE(got[1] == Mouse(WM_LBUTTONDOWN, 101, 52));
  got = translator.Translate(Button(false, SDL_BUTTON_LEFT, 1, 2), iconic);
  ASSERT_EQ(got.size(), 1u);  // only the press restores
  got = translator.Translate(Motion(kOurs, 1, 2), iconic);
  ASSERT_EQ(got.size(), 1u);
}

// Uses TranslateMessage itself as the reference, so KeyMakesChar cannot drift from it: a mismatch
// would either lose typed text or deliver it twice.
TEST(EventTranslator, KeyMakesCharMatchesTranslateMessage) {
  platform::wnd::Harness harness;  // a clean queue for the characters TranslateMessage posts
  // Every character TranslateMessage derives from a key press, and only those, is dropped.
  for (UINT vk = 1; vk < 0xFF; ++vk) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    const bool makes = TranslateMessage(&m) != 0;
    if (makes) {
      MSG c{};
      // Taking the posted character out keeps the queue empty for the next key; a leftover would
      // be read as that key's result.
      ASSERT_TRUE(PeekMessageW(&c, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE));
      // Control characters below 0x20 are posted by TranslateMessage too, but KeyMakesChar must
      // answer false for them.
      const bool printable = c.wParam >= 0x20;
      EXPECT_EQ(platform::present::KeyMakesChar(vk, static_cast<WCHAR>(c.wParam)), printable)
          << "vk " << vk;
    } else {
      // For a key that makes no character, the whole printable ASCII range from 0x20 to 0x7E must
      // be refused.
      for (WCHAR ch = 0x20; ch < 0x7F; ++ch) EXPECT_FALSE(platform::present::KeyMakesChar(vk, ch));
    }
  }
}

// A window that counts what the injected input became.
std::vector<UINT>& Seen() {
  // Shared by every window of the class and kept for the life of the process, so a test clears it
  // before its own input.
  static std::vector<UINT> seen;
  return seen;
}

LRESULT SeeingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Recorded before DefWindowProcW runs, so a message that the default handling causes, such as
  // WM_CLOSE out of WM_SYSCOMMAND, lands after its cause.
  if (m == WM_LBUTTONDOWN || m == WM_CHAR || m == WM_CLOSE || m == WM_KEYDOWN ||
      m == WM_MOUSEWHEEL || m == WM_MOUSELEAVE || m == WM_SYSCOMMAND)
    Seen().push_back(m);
  return DefWindowProcW(h, m, w, l);
}

HWND MakeTop(int x, int y, DWORD style = WS_POPUP | WS_VISIBLE, HWND owner = nullptr) {
  // The static initialiser registers the class on the first call only; registering the same name
  // again would fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = SeeingProc;
    wc.lpszClassName = u"PresentSeeing";
    return RegisterClassExW(&wc) != 0;
  }();
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, u"PresentSeeing", u"", style, x, y, 100, 80, owner, nullptr, nullptr,
                         nullptr);
}

TEST(EventTranslator, AppliedInputReachesTheWindows) {
  platform::wnd::Harness harness;
  Seen().clear();
  HWND w = MakeTop(200, 100);
  harness.RunUntilIdle();
  // Keyboard messages go to the focused window, so without this the key and the characters would
  // not reach `w`.
  SetFocus(w);

  EventTranslator translator;
  auto at = [&](uint32_t, TargetWindow* out) {
    out->hwnd = w;
    out->origin = POINT{200, 100};
    return true;
  };
  // Applies all the events first and then drains the queue. TranslateMessage in the loop is what
  // turns the B key's WM_KEYDOWN into its WM_CHAR.
  auto deliver = [&](std::vector<SDL_Event> events) {
    for (const SDL_Event& e : events)
      for (const Injection& i : translator.Translate(e, at)) platform::present::Apply(i);
    MSG msg;
    // The limit of 100 messages keeps a window that goes on posting from hanging the test.
    for (int n = 0; n < 100 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  deliver({Button(true, SDL_BUTTON_LEFT, 10, 10), Button(false, SDL_BUTTON_LEFT, 10, 10),
           Wheel(1, 1.0f, false), Key(true, SDLK_b), Text("b"), Text("中")});
  // Sent in a second round, so the click, wheel and typing are dispatched while the window still
  // exists.
  deliver({WindowEvent(SDL_WINDOWEVENT_CLOSE)});
  // One WM_CHAR for 'b' from TranslateMessage, one for the Chinese character; the desktop's
  // close is the system menu's, which DefWindowProc makes WM_CLOSE of, which ends the window.
  EXPECT_EQ(Seen(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEWHEEL, WM_KEYDOWN, WM_CHAR, WM_CHAR,
                                       WM_SYSCOMMAND, WM_CLOSE}));
  EXPECT_FALSE(IsWindow(w));
}

TEST(EventTranslator, ActivationGoesToTheModalPopupAndSkipsNoActivateWindows) {
  platform::wnd::Harness harness;
  HWND owner = MakeTop(0, 0);
  HWND other = MakeTop(300, 0);
  HWND dialog = MakeTop(50, 50, WS_POPUP | WS_VISIBLE, owner);
  // Disabling the owner while its owned popup stays enabled is the state a modal dialog creates;
  // activating the owner must then end at `dialog`.
  EnableWindow(owner, FALSE);
  HWND tip = MakeTop(500, 0);
  // MakeTop creates windows with no extended style, so the no-activate style is put on afterwards.
  SetWindowLongW(tip, GWL_EXSTYLE, WS_EX_NOACTIVATE);
  harness.RunUntilIdle();

  auto apply = [](Injection::Kind kind, HWND hwnd) {
    Injection i;
    i.kind = kind;
    i.hwnd = hwnd;
    platform::present::Apply(i);
  };
  apply(Injection::kActivate, other);
  EXPECT_EQ(GetActiveWindow(), other);
  apply(Injection::kActivate, owner);  // the desktop focused the disabled owner
  EXPECT_EQ(GetActiveWindow(), dialog);
  apply(Injection::kActivate, tip);
  EXPECT_EQ(GetActiveWindow(), dialog);
  apply(Injection::kDeactivate, other);  // not the active one: nothing changes
  EXPECT_EQ(GetActiveWindow(), dialog);
  apply(Injection::kDeactivate, dialog);  // focus went to another program
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// The desktop's close asks what the window's own close asks: a window that answers the system
// menu's Close with a question stays, and a window disabled under a modal dialog passes the
// close to the dialog, the window a person would have closed.
UINT g_asked = 0;
LRESULT AskingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked off
  // before comparing. Returning 0 without DefWindowProcW means no WM_CLOSE follows and the window
  // stays.
  if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) {
    ++g_asked;
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST(EventTranslator, TheDesktopsCloseIsTheSystemMenusClose) {
  platform::wnd::Harness harness;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = AskingProc;
  wc.lpszClassName = u"PresentAsking";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND asking = CreateWindowExW(0, u"PresentAsking", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80,
                                nullptr, nullptr, nullptr, nullptr);
  HWND owner = MakeTop(200, 0);
  HWND dialog = CreateWindowExW(0, u"PresentAsking", u"", WS_POPUP | WS_VISIBLE, 250, 50, 100, 80,
                                owner, nullptr, nullptr, nullptr);
  EnableWindow(owner, FALSE);
  harness.RunUntilIdle();
  g_asked = 0;
  // Runs the loop after each close, so whatever it queued has been handled before the counts are
  // checked.
  auto close = [&](HWND hwnd) {
    Injection i;
    i.kind = Injection::kClose;
    i.hwnd = hwnd;
    platform::present::Apply(i);
    harness.RunUntilIdle();
  };
  close(asking);
  EXPECT_EQ(g_asked, 1u);
  EXPECT_TRUE(IsWindow(asking));
  close(owner);
  EXPECT_EQ(g_asked, 2u);  // the dialog was asked
  EXPECT_TRUE(IsWindow(owner) && IsWindow(dialog));
  // Enabled again, the owner takes the close itself. Its default handling destroys it, and the
  // owned dialog goes with it without being asked, so the count stays at 2.
  EnableWindow(owner, TRUE);
  close(owner);
  EXPECT_FALSE(IsWindow(owner));
  close(owner);  // gone: nothing
  EXPECT_EQ(g_asked, 2u);
}

// A window manager minimises the windows kept above another along with it, and reports a
// window the program hid while the manager held it minimised: only a window the program shows
// on its own follows the desktop's minimise, and only a shown one its restore. (A hidden box
// minimised by the program would be shown by it, and the manager would restore its owner.)
TEST(EventTranslator, TheDesktopMinimisesAndRestoresOnlyWindowsShownOnTheirOwn) {
  // `owned`, `visible` and `iconic` describe the window before the injection, the `_after` fields
  // what must hold once it has been applied.
  struct Case {
    const char* name;
    bool owned;
    bool visible;
    bool iconic;
    Injection::Kind kind;
    bool visible_after;
    bool iconic_after;
  };
  const Case cases[] = {
      {"shown, minimised", false, true, false, Injection::kMinimize, true, true},
      {"shown, restored", false, true, true, Injection::kRestore, true, false},
      {"hidden, minimised", false, false, false, Injection::kMinimize, false, false},
      {"owned hidden, minimised", true, false, false, Injection::kMinimize, false, false},
      {"owned shown, minimised", true, true, false, Injection::kMinimize, true, false},
      {"hidden while minimised, restored", false, false, true, Injection::kRestore, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::wnd::Harness harness;
    HWND owner = MakeTop(0, 0);
    HWND w = MakeTop(50, 50, WS_POPUP | WS_VISIBLE, c.owned ? owner : nullptr);
    // Minimise first, then hide: minimising a hidden window would show it again, and the row for a
    // window hidden while minimised could not be set up.
    if (c.iconic) ShowWindow(w, SW_MINIMIZE);
    if (!c.visible) ShowWindow(w, SW_HIDE);
    harness.RunUntilIdle();
    Injection i;
    i.kind = c.kind;
    i.hwnd = w;
    platform::present::Apply(i);
    harness.RunUntilIdle();
    EXPECT_EQ(IsWindowVisible(w) != 0, c.visible_after);
    EXPECT_EQ(IsIconic(w) != 0, c.iconic_after);
    // Checked in every row, since minimising an owned window must not pull its owner along.
    EXPECT_FALSE(IsIconic(owner));
  }
}

TEST(EventTranslator, LeavingForTheDesktopEndsHoverUnlessCaptured) {
  platform::wnd::Harness harness;
  Seen().clear();
  HWND w = MakeTop(0, 0);
  harness.MouseMove(10, 10);
  // Asks for one WM_MOUSELEAVE when the pointer leaves `w`; the pointer was put inside the window
  // just before, as tracking needs.
  TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, w, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  Injection leave;
  leave.kind = Injection::kLeave;
  leave.hwnd = w;
  leave.pt = POINT{500, 400};  // where the pointer is on the desktop now

  // With the mouse captured, the leave must change nothing: no message is recorded and the cursor
  // stays at x 10 instead of jumping to 500.
  SetCapture(w);
  platform::present::Apply(leave);
  harness.RunUntilIdle();
  EXPECT_TRUE(Seen().empty());
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 10);

  ReleaseCapture();
  // The same injection again, now without capture. The tracking request is still pending because
  // the first attempt did not use it up.
  platform::present::Apply(leave);
  // Outside every window the move itself becomes no message, only the posted WM_MOUSELEAVE.
  harness.RunUntilIdle();
  EXPECT_EQ(Seen(), (std::vector<UINT>{WM_MOUSELEAVE}));
}

}  // namespace
