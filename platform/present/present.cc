// Attaching the window layer to the desktop through SDL, and the pump the loop runs when idle.
#include "platform/present/present.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/sdl_subsystem_lock.h"
#include "platform/present/desktop_wait.h"
#include "platform/present/display_errors.h"
#include "platform/present/display_loss.h"
#include "platform/present/event_translator.h"
#include "platform/present/sdl_clipboard.h"
#include "platform/present/sdl_windows.h"
#include "platform/present/window_tracker.h"
#include "platform/present/x11_connection.h"
#include "platform/wnd/wnd.h"

// Last: the X11 headers define macros (None, Bool, DestroyAll...) that nothing above may see.
#include <SDL_syswm.h>

namespace platform::present {
namespace {

struct Presenter {
  SdlWindows windows;
  WindowTracker tracker;
  EventTranslator translator;
  // On X11 the loop sleeps on the display connection itself; until a desktop window gives the
  // connection, and on other desktops, it sleeps in SDL's wait.
  X11Connection connection;
  // False while the connection is known to hold nothing to read: the last wait on it ended
  // without it becoming readable. SDL's pump reads the connection several times over, which
  // an idle loop need not pay at every timer tick.
  bool connection_may_have_events = true;
  uint64_t last_pump_ms = 0;
  // Until when SDL's pump keeps running now and then on a quiet connection (see NeedsPump).
  uint64_t housekeeping_until_ms = 0;
  // The event that ended the last SDL wait, read before the queue's others.
  bool has_waited = false;
  SDL_Event waited{};
  // Activations the desktop reported after input that still waits in the window layer's queue.
  std::vector<Injection> activations_after_input;
};

// Destroyed by Detach only, never by exit(): tearing SDL's windows down waits for the display's
// answers, which an exit from inside a read of the display (or after the connection broke)
// would wait for with the read still under way, for ever.
Presenter* g_presenter = nullptr;

// PLINOVO_PRESENT_TRACE=1: each desktop step and desktop window event on stderr, with the time.
bool Tracing() {
  static const bool on = [] {
    const char* v = std::getenv("PLINOVO_PRESENT_TRACE");
    return v && std::strcmp(v, "1") == 0;
  }();
  return on;
}

void TraceStep(const PresentStep& s) {
  static const char* const kNames[] = {"create", "destroy", "geometry", "title",     "upload",
                                       "show",   "hide",    "minimize", "restore",   "raise",
                                       "focus",  "shape",   "opacity",  "maximized", "owner"};
  if (s.kind == PresentStep::kUpload) return;
  std::fprintf(stderr, "present %llu: %s %p owner %p rect %d,%d,%d,%d %s\n",
               static_cast<unsigned long long>(SDL_GetTicks64()), kNames[s.kind],
               static_cast<void*>(s.hwnd), static_cast<void*>(s.owner),
               static_cast<int>(s.rect.left), static_cast<int>(s.rect.top),
               static_cast<int>(s.rect.right), static_cast<int>(s.rect.bottom),
               platform::Utf16ToUtf8(s.title).c_str());
}

void TraceCreated(Presenter& p, HWND hwnd) {
  SDL_Window* window = p.windows.WindowOf(hwnd);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  unsigned long xwindow = 0;
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    xwindow = info.info.x11.window;
  std::fprintf(stderr, "present: %p is sdl window %u, x window 0x%lx\n", static_cast<void*>(hwnd),
               window ? SDL_GetWindowID(window) : 0, xwindow);
}

void TraceDesktopPlace(HWND hwnd, const RECT& r, WindowTracker::DesktopPlace result) {
  static const char* const kResults[] = {"ignored", "own", "followed"};
  std::fprintf(stderr, "present %llu: desktop shows %p at %d,%d,%d,%d: %s\n",
               static_cast<unsigned long long>(SDL_GetTicks64()), static_cast<void*>(hwnd),
               static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
               static_cast<int>(r.bottom), kResults[static_cast<int>(result)]);
}

void TraceEvent(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return;
  std::fprintf(stderr, "present %llu: sdl window %u event %d (%d, %d)\n",
               static_cast<unsigned long long>(SDL_GetTicks64()), e.window.windowID, e.window.event,
               e.window.data1, e.window.data2);
}
std::function<void()> g_put_observer;
// The event type that wakes SDL's wait when a message is posted (any thread).
std::atomic<Uint32> g_wake_event{0};
// Set while the loop sleeps on the X11 connection: a post then wakes the DesktopWait.
std::atomic<bool> g_waits_on_connection{false};

// Kept for the whole run: another thread may be waking it while the presenter goes.
DesktopWait& Waiter() {
  static DesktopWait* wait = new DesktopWait;
  return *wait;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// During a caption drag the window moves under the pointer; positions relative to a window
// the desktop may not have moved yet would feed back into the drag, so the pointer's desktop
// position is used instead.
bool LookupFor(const SDL_Event& event, uint32_t id, TargetWindow* out) {
  if (!g_presenter->windows.Lookup(id, out)) return false;
  if (event.type == SDL_MOUSEMOTION && platform::wnd::CaptionDragActive()) {
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    out->origin = POINT{gx - event.motion.x, gy - event.motion.y};
  }
  return true;
}

// SDL also does some housekeeping in its pump, timed from what happened last: a focus change
// settles a little after the desktop's events, a desktop flash is cancelled a second after it
// began. For a while after the desktop sent something or a flash began the pump runs at least
// this often even when the connection is quiet; a program left alone longer has nothing of the
// kind pending and pays no pump at its timer ticks.
constexpr uint64_t kLongestWithoutPumpMs = 500;
constexpr uint64_t kHousekeepingMs = 3000;

void KeepHousekeeping(Presenter& p) {
  p.housekeeping_until_ms = SDL_GetTicks64() + kHousekeepingMs;
}

bool NeedsPump(Presenter& p) {
  if (!p.connection.bound() || p.connection_may_have_events || p.has_waited) return true;
  // Pixels waiting for room in the shared segment go once the display's answer to the fence
  // sent after them has been read: a loop kept busy by posts never sleeps on the connection,
  // so it reads now rather than at the next housekeeping pump, half a second on.
  if (p.windows.PixelsWaiting()) return true;
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  if (!p.activations_after_input.empty()) return true;
  const uint64_t now = SDL_GetTicks64();
  return now < p.housekeeping_until_ms && now - p.last_pump_ms >= kLongestWithoutPumpMs;
}

// The window the program holds active, as the desktop may be asked to give it the keyboard.
HWND ProgramsChoice() {
  const HWND active = GetActiveWindow();
  return active && IsWindowVisible(active) ? active : nullptr;
}

// Hands a focus change of the desktop's to the window layer. Where the program makes another
// window active for it (the enabled dialog of a disabled owner), the desktop is told.
void ApplyFocus(Presenter& p, const Injection& in) {
  Apply(in);
  if (in.kind != Injection::kActivate) return;
  const HWND active = ProgramsChoice();
  if (active == in.hwnd)
    p.windows.FollowDesktopsFocus(active);
  else if (active)
    p.windows.KeepProgramsChoice(in.hwnd, active);
}

// The desktop's activations go in order with the input read before them: the input is queued
// for the window layer and taken later, while an activation takes effect at once. A click on a
// popup and then outside it, read in one pass, would otherwise find the popup already closed by
// the desktop's focus of the window clicked second. An activation read after input waits until
// the window layer has taken that input; when that input made the program choose another
// window (a click on 修改 opening its dialog), the activation came before that choice and is
// dropped as any such focus change is (see SdlWindows::TakesDesktopEvent).
void ApplyActivationsAfterInput(Presenter& p) {
  if (p.activations_after_input.empty() || platform::wnd::InputQueued()) return;
  std::vector<Injection> waiting = std::move(p.activations_after_input);
  p.activations_after_input.clear();
  p.windows.NoteProgramChoice(ProgramsChoice());
  for (const Injection& in : waiting) {
    if (p.windows.FocusCameBeforeTheChoice(in.hwnd, in.kind == Injection::kActivate, in.serial)) {
      std::fprintf(stderr,
                   "present: the desktop's focus change came before the program's latest choice; "
                   "dropped\n");
      continue;
    }
    ApplyFocus(p, in);
  }
}

void ReadEvents(Presenter& p, bool always) {
  ApplyActivationsAfterInput(p);
  if (!always && !NeedsPump(p)) return;
  if (p.connection_may_have_events || p.has_waited || always) KeepHousekeeping(p);
  p.connection_may_have_events = false;
  p.last_pump_ms = SDL_GetTicks64();
  std::vector<Injection> batch;
  SDL_Event event;
  auto translate = [&] {
    if (Tracing()) TraceEvent(event);
    p.windows.NoteDesktopEvent(event);
    if (!p.windows.TakesDesktopEvent(event)) return;
    auto more = p.translator.Translate(
        event, [&](uint32_t id, TargetWindow* out) { return LookupFor(event, id, out); });
    for (Injection& in : more)
      if (in.kind == Injection::kActivate || in.kind == Injection::kDeactivate)
        in.serial = p.windows.TakenFocusSerial();
    batch.insert(batch.end(), more.begin(), more.end());
  };
  // What the program chose since the last pass is told to the desktop after these events: the
  // ones that answer an earlier request must not undo it.
  p.windows.NoteProgramChoice(ProgramsChoice());
  if (p.has_waited) {
    event = p.waited;
    p.has_waited = false;
    translate();
  }
  while (SDL_PollEvent(&event)) translate();
  // Where the desktop moved our windows on its own, the window layer follows, before the input
  // is handed on: a click that follows lands where the window now is. (A window manager holds
  // the pointer while it moves a window, so no input of ours comes in the middle of a move.)
  for (const SdlWindows::DesktopPlace& place : p.windows.TakeDesktopPlaces()) {
    const WindowTracker::DesktopPlace result = p.tracker.FollowDesktop(place.hwnd, place.rect);
    if (Tracing()) TraceDesktopPlace(place.hwnd, place.rect, result);
  }
  bool input_waits = platform::wnd::InputQueued() || !p.activations_after_input.empty();
  for (size_t i = 0; i < batch.size(); ++i) {
    const Injection& in = batch[i];
    if (in.kind == Injection::kExpose) {
      p.tracker.MarkDirty(in.hwnd);
      continue;
    }
    // Focus moving between two of our windows arrives as lost-then-gained: only a loss to
    // another program deactivates.
    if (in.kind == Injection::kDeactivate &&
        std::any_of(batch.begin() + i + 1, batch.end(),
                    [](const Injection& later) { return later.kind == Injection::kActivate; }))
      continue;
    if (in.kind == Injection::kActivate || in.kind == Injection::kDeactivate) {
      if (input_waits) {
        p.activations_after_input.push_back(in);
        continue;
      }
      ApplyFocus(p, in);
      continue;
    } else if (in.kind == Injection::kMouse || in.kind == Injection::kWheel ||
               in.kind == Injection::kKey || in.kind == Injection::kChar) {
      input_waits = true;
    }
    if (in.kind == Injection::kLeave) {
      Injection leave = in;
      int x = 0, y = 0;
      SDL_GetGlobalMouseState(&x, &y);
      leave.pt = POINT{x, y};
      Apply(leave);
      continue;
    }
    Apply(in);
  }
}

void UpdateDesktop(Presenter& p) {
  // A window shown before the desktop made it viewable gets the keyboard now if it is.
  p.windows.AskForKeyboardAgain();
  p.windows.FinishLeaving();
  // Pixels that found no room in the display's segment last time, before the new ones.
  p.windows.SendWaiting();
  for (const PresentStep& step : p.tracker.Refresh()) {
    if (Tracing()) TraceStep(step);
    p.windows.Follow(step);
    if (Tracing() && step.kind == PresentStep::kCreate) TraceCreated(p, step.hwnd);
  }
  if (p.windows.Flush()) {
    p.connection.NoteFlushed();
    if (g_put_observer) g_put_observer();
  }
  // Taken here, between waits, so that a post never picks the wake-up of a wait not in use.
  if (!p.connection.bound() && Waiter().ok() && p.connection.Bind(p.windows.AnyWindow()))
    g_waits_on_connection.store(true);
}

// Each idle moment: the desktop's events in, then what was drawn out (nothing when nothing
// was drawn, so an idle program sends nothing).
void PumpWhenIdle() {
  if (!g_presenter) return;
  ReadEvents(*g_presenter, false);
  UpdateDesktop(*g_presenter);
}

// A window left for a later pass has its first picture still to come.
bool FirstPictureWaiting() {
  return g_presenter &&
         (g_presenter->windows.FirstPictureWaiting() || g_presenter->tracker.WindowsLeftOut());
}

bool DesktopStepsLeft() { return g_presenter && g_presenter->tracker.WindowsLeftOut(); }

// The loop sleeps here: until the display sends something, a post wakes it, or a timer is due.
void WaitForDesktop(uint32_t max_ms) {
  if (!g_presenter || g_presenter->has_waited) return;
  Presenter& p = *g_presenter;
  // A window kept for the keyboard to leave it goes at its time even if nothing else happens.
  max_ms = std::min(max_ms, p.windows.MsUntilLeavingDue());
  if (p.connection.bound()) {
    // What SDL or the connection already holds is read before sleeping.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || p.connection.FlushAndCheckQueued()) {
      p.connection_may_have_events = true;
      return;
    }
    if (Waiter().Wait(p.connection.fd(), max_ms) == DesktopWait::Woken::kReadable)
      p.connection_may_have_events = true;
    return;
  }
  const int ms = static_cast<int>(std::min<uint32_t>(max_ms, INT32_MAX));
  p.has_waited = SDL_WaitEventTimeout(&p.waited, ms) == 1;
}

void WakeDesktop() {
  if (g_waits_on_connection.load()) {
    Waiter().Wake();
    return;
  }
  const Uint32 type = g_wake_event.load();
  if (type == 0 || type == static_cast<Uint32>(-1)) return;
  SDL_Event wake{};
  wake.type = type;
  SDL_PushEvent(&wake);
}

// The desktop shows top-level windows only: a child flashes its top-level window.
void FlashOnDesktop(HWND hwnd, BOOL invert) {
  if (!g_presenter) return;
  KeepHousekeeping(*g_presenter);
  g_presenter->windows.Flash(GetAncestor(hwnd, GA_ROOT), invert != FALSE);
}

}  // namespace

bool HeadlessByEnvironment() {
  const char* headless = std::getenv("PLINOVO_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return true;
  return !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
}

bool Attached() { return g_presenter != nullptr; }

void SetPutObserver(std::function<void()> observer) { g_put_observer = std::move(observer); }

void Pump() {
  if (!g_presenter) return;
  ReadEvents(*g_presenter, true);
  UpdateDesktop(*g_presenter);
}

bool Attach() {
  if (g_presenter) return true;
  if (HeadlessByEnvironment()) return false;
  {
    std::lock_guard lock(platform::SdlSubsystemLock());
    // The program keeps the desktop's usual behaviour: Ctrl+C ends it, the screen saver runs,
    // and the click that brings a window forward also reaches it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Which window has the keyboard follows our activation, not the order windows appear in.
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    // Window surfaces go to the display's own framebuffer, which sends just the drawn
    // rectangles. Through a texture every present redraws and swaps the whole window, which
    // without a GPU is the software rasteriser's threads working for a 16-pixel icon frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The display's own events come too: a click's time is read from them.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    LogDisplayErrorsAndGoOn();
    EndProgramWhenTheDisplayIsLost();
  }
  SDL_Rect bounds{}, usable{};
  if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
    int taskbar = 0;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h <= bounds.h)
      taskbar = bounds.h - usable.h;
    platform::wnd::SetScreenSize(bounds.w, bounds.h, taskbar);
  }
  SDL_StartTextInput();
  g_presenter = new Presenter;
  g_wake_event.store(SDL_RegisterEvents(1));
  platform::wnd::SetIdleHook(PumpWhenIdle);
  platform::wnd::SetDesktopPut(PumpWhenIdle);
  platform::wnd::SetFlashHook(FlashOnDesktop);
  platform::wnd::SetDesktopWait(WaitForDesktop, WakeDesktop);
  platform::wnd::SetFirstPicturePending(FirstPictureWaiting);
  platform::wnd::SetDesktopStepsLeft(DesktopStepsLeft);
  InstallSdlClipboard();
  return true;
}

bool Detach() {
  if (!g_presenter) return true;
  platform::wnd::SetDesktopWait(nullptr, nullptr);
  platform::wnd::SetFirstPicturePending(nullptr);
  platform::wnd::SetDesktopStepsLeft(nullptr);
  platform::wnd::SetIdleHook(nullptr);
  platform::wnd::SetDesktopPut(nullptr);
  platform::wnd::SetFlashHook(nullptr);
  RemoveSdlClipboard();
  g_waits_on_connection.store(false);
  delete std::exchange(g_presenter, nullptr);
  // The audio worker holds the lock while a hung sound server keeps it opening a device; the
  // program is ending then, so it leaves SDL as it is rather than wait.
  std::unique_lock lock(platform::SdlSubsystemLock(), std::chrono::milliseconds(500));
  if (!lock.owns_lock()) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Sound may still be playing through SDL; otherwise let SDL release what it keeps for the
  // whole process (its desktop bus connection among others).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  return true;
}

}  // namespace platform::present
