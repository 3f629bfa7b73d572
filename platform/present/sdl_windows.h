// The desktop side: one borderless SDL window per top-level window that was ever shown,
// driven by the steps of WindowTracker. Pixels go through X11ShmUpload where the display takes
// them that way, else through the SDL window's own surface, and only the rectangles a step
// names are copied and sent to the display. Rectangles the shared segment has no room for yet
// wait with their window (joined by what it draws meanwhile) and go with SendWaiting, with the
// window's pixels of then.
//
// Our windows draw their own frames and captions, so the desktop adds none; they are placed
// where the window layer says. Where the desktop moved or resized one on its own,
// NoteDesktopEvent and TakeDesktopPlaces tell the presenter (which hands them to the window
// layer through WindowTracker::FollowDesktop). A window that fills the work area is maximised
// on the desktop (see WindowTracker). WS_EX_TOOLWINDOW windows stay off
// the task bar, WS_EX_TOPMOST ones stay on top, an owned window is transient for its owner's
// desktop window (a window manager keeps it above the owner and gives it the owner's place),
// and each carries its window text as the desktop title. A window region cuts the desktop
// window to its shape (on X11); a layered window's alpha becomes the desktop window's opacity.
// The window a focus step names gets the keyboard once the desktop shows it (see
// desktop_focus.h), through the window manager where there is one that takes such requests.
// A WS_EX_NOACTIVATE window only shows something: the desktop is told it never takes the
// keyboard, and no focus step asks for it. A window shown without being the program's active
// one tells a window manager not to focus it as it maps; a press in a window stamps it with the
// press's time (_NET_WM_USER_TIME), which the window manager weighs requests against.
// A window that goes (destroyed or hidden) while it has the keyboard, in the pass that asks for
// the keyboard on another window, stays on the desktop, taking nothing, until the display says
// the keyboard left it or kLeavingMs passed: a window manager that reads its unmapping before it
// has acted on the request would otherwise hand the keyboard to the window the one going was
// kept above (its owner), and the request would come too late.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/present/event_translator.h"
#include "platform/present/window_tracker.h"
#include "platform/present/x11_shm_upload.h"

namespace platform::present {

class SdlWindows {
 public:
  SdlWindows() = default;
  ~SdlWindows();
  SdlWindows(const SdlWindows&) = delete;
  SdlWindows& operator=(const SdlWindows&) = delete;

  // Carries out one step; a step for a window without a desktop window is ignored.
  void Follow(const PresentStep& step);
  // The window an SDL window id shows, with its screen origin as the window layer has it.
  bool Lookup(uint32_t sdl_window_id, TargetWindow* out) const;
  // Asks the desktop to flash the desktop window of top-level `hwnd` (once), or to stop.
  void Flash(HWND hwnd, bool flash);
  void DestroyAll();
  // An SDL event that may say the desktop moved or resized one of our windows: remembers which
  // (and, of a key or button press, its time, for the keyboard requests).
  void NoteDesktopEvent(const SDL_Event& event);
  // The window the last focus step named asks for the keyboard once the desktop shows it: each
  // call asks, until the desktop could be asked (see desktop_focus.h). Call it after the
  // desktop's events were read.
  void AskForKeyboardAgain();
  // Whether the desktop's event is to be handed on: a focus change the desktop made before it
  // heard of the program's latest choice (made since the desktop was last asked, or asked for
  // by a request the server had not carried out when it made the change) and that goes
  // against that choice is dropped; the request, or the one that follows, has the desktop's
  // answer. A press of the user's since the choice makes the desktop's word the last again.
  bool TakesDesktopEvent(const SDL_Event& event);
  // The serial of the focus change TakesDesktopEvent last took (0: not known).
  unsigned long TakenFocusSerial() const { return taken_focus_serial_; }
  // Whether the desktop's focus change of `hwnd` (gained or lost), made at `serial`, came before
  // the program's latest choice and goes against it (see TakesDesktopEvent).
  bool FocusCameBeforeTheChoice(HWND hwnd, bool gained, unsigned long serial) const;
  // The window the program holds active now, read before the desktop's events are: when it is
  // not the one the desktop was last asked to give the keyboard, the program chose it since,
  // and its focus step follows these events.
  void NoteProgramChoice(HWND active);
  // The desktop gave the keyboard to `focused` and the program made `active` its active window
  // instead (the enabled dialog of a disabled owner): the desktop is asked for that one.
  void KeepProgramsChoice(HWND focused, HWND active);
  // The program made the window the desktop focused its active one: that is its choice now, and
  // the desktop has it.
  void FollowDesktopsFocus(HWND active);
  // The windows noted since the last call that the desktop shows, each with its screen
  // rectangle as shown now.
  struct DesktopPlace {
    HWND hwnd = nullptr;
    RECT rect{};
  };
  std::vector<DesktopPlace> TakeDesktopPlaces();
  // The desktop window of top-level `hwnd`, or null.
  SDL_Window* WindowOf(HWND hwnd) const {
    auto it = by_hwnd_.find(hwnd);
    return it == by_hwnd_.end() ? nullptr : it->second.window;
  }
  // Any desktop window, or null when there is none (their display connection is shared).
  SDL_Window* AnyWindow() const;
  // Sends the pixels the steps since the last call left queued; true when that flushed the
  // display connection (as the last thing done on it), false when there were none.
  bool Flush() { return shm_.Flush(); }
  // Offers the rectangles that wait for room in the shared segment again (nothing is done
  // when none wait).
  void SendWaiting();
  // True while a shown window's first picture is partly still waiting for room in the segment.
  bool FirstPictureWaiting() const;
  // True while any window's pixels wait for room in the segment.
  bool PixelsWaiting() const { return waiting_ != 0; }
  // Windows going while they have the keyboard (see above): each goes now when the keyboard has
  // left it or its time is up. Call it after the desktop's events were read.
  void FinishLeaving();
  // Milliseconds until the next of them is due to go at the latest; UINT32_MAX when none waits.
  uint32_t MsUntilLeavingDue() const;
  static constexpr uint64_t kLeavingMs = 500;

 private:
  struct Entry {
    SDL_Window* window = nullptr;
    unsigned long xwindow = 0;      // when its pixels go through shm_
    std::vector<SDL_Rect> waiting;  // for room in shm_'s segment
    bool painted = false;           // its whole picture went up at least once
    unsigned long x11 = 0;          // its X window, on X11
    HWND owner = nullptr;           // when it was made
    bool maximized = false;         // as last told to the desktop
    bool show_only = false;         // WS_EX_NOACTIVATE: never takes the keyboard
  };
  void Create(const PresentStep& step);
  void Upload(Entry& e, const PresentStep& step);
  // Sends `rects` of `surface` through shm_, or when that cannot be, the whole surface through
  // SDL; those without room yet join e.waiting.
  void PutShared(Entry& e, const platform::gdi::Surface* surface, std::vector<SDL_Rect> rects);
  static void UploadThroughSdl(Entry& e, const PresentStep& step);
  size_t waiting_ = 0;  // entries with waiting rectangles
  static void Shape(Entry& e, const PresentStep& step);
  static void Destroy(Entry& e);
  // Whether the window going has the keyboard while the program asked for it on another.
  bool LeavesTheKeyboardBehind(HWND going, const Entry& e) const;
  // A window going while it has the keyboard: destroyed (its entry, out of the maps) or hidden
  // (still in by_hwnd_), once the keyboard left its X window or at `due_ms`.
  struct Leaving {
    Entry destroyed;
    HWND hidden = nullptr;
    unsigned long x11 = 0;
    uint64_t due_ms = 0;
  };
  std::vector<Leaving> leaving_;
  void ForgetHiding(HWND hwnd);
  unsigned long keyboard_x11_ = 0;  // the X window the display last said has the keyboard

  std::unordered_map<HWND, Entry> by_hwnd_;
  std::unordered_map<uint32_t, HWND> by_id_;
  std::unordered_map<unsigned long, HWND> by_x11_;
  std::vector<HWND> desktop_moved_;  // noted, not yet taken
  X11ShmUpload shm_;
  HWND wants_keyboard_ = nullptr;   // not yet viewable when its focus step came
  HWND keyboard_asked_ = nullptr;   // the window the desktop was last asked to give the keyboard
  unsigned long asked_serial_ = 0;  // ... by the request with this serial
  HWND choice_ = nullptr;           // the program's active window when last noted ...
  uint32_t choice_at_ = 0;          // ... at this user_time_
  // The last focus notice of the display, waiting for the SDL event made of it.
  struct {
    unsigned long xwindow = 0;
    bool gained = false;
    unsigned long serial = 0;
  } focus_notice_;
  unsigned long taken_focus_serial_ = 0;
  uint32_t user_time_ = 0;  // the server's time of the last key or button press
  // The user_time_ of the program's last show of a window, if any: a show after the press moved
  // the keyboard itself when nobody else moves it (AskForKeyboard's `after_own_show`).
  std::optional<uint32_t> shown_at_press_;
  // Whether the program's choice is still to be told to the desktop (not yet asked for, or
  // waiting to be viewable), with no press of the user's since it was made.
  bool ChoiceUntold() const;
  // The start-up trace marks the first and the second window whose pixels went up.
  void MarkPainted(Entry& e);
  int windows_painted_ = 0;
};

}  // namespace platform::present
