// Which top-level windows the desktop must see, and what changed since it last saw them.
//
// TakeSnapshot reads the window layer: every top-level window with a backing surface, its
// screen rectangle, owner, visibility, minimised state, activation, title, style, shape (window
// region), translucency (layered alpha) and the rectangles drawn since the last snapshot (the
// layer's damage record); of a hidden window only that it is hidden (its damage is dropped: it
// is sent whole when it shows again). WindowTracker::Update compares a snapshot with what was
// presented before and returns the steps that bring the desktop up to date, in an order the
// presenter can follow blindly: destroyed windows first, then hidden ones (before a window
// manager is asked to minimise their owner, which would take them along and keep them),
// then the rest from the bottom of the z-order up (so new windows stack as ours do), then the
// restacking that makes the desktop's order ours again (owned dialogs stay above their owner
// because the layer keeps them there), and last the keyboard focus for our active window. When
// windows go while the program gives the keyboard to another one the desktop shows already (a
// dialog closed), that focus comes first too: a window manager then finds the window going
// without the keyboard, and hands it to nobody else.
//
// Moves by the desktop: a window manager moves and resizes windows on its own (a drag with
// its keys, another program's request, keeping a window on the screen). FollowDesktop hands
// such a place to the window layer as a move of the program's would come (SetWindowPos: the
// window's rectangle, WM_WINDOWPOSCHANGING/CHANGED, WM_MOVE, WM_SIZE) and records it as what the
// desktop shows, so no step goes back for it. The desktop reports the program's own moves too,
// and late: a place it reports while the program's requests are on their way (the place before
// them, one of them, or one half done) is the program's own and changes nothing; only a place
// none of them explains is the desktop's.
//
// Maximised: an undecorated window that covers the whole screen is what old programs made
// full-screen windows of, and a window manager may treat it so (keep it over every other window,
// those asked to stay on top included). A window that fills the work area is told to the desktop
// as maximised instead, which is what it is.
//
// New windows come up at most kMostCreatesAPass a pass, the bottom ones first: each costs the
// desktop several round trips and its pixels whole, and a room opening a dozen windows at once
// must not hold the thread for all of them in one pass. The windows left out are as yet unknown
// to the desktop (nothing of them is sent, they are not stacked or focused), WindowsLeftOut()
// says so, and the next Refresh looks at every window again.
//
// Pixels: only the drawn rectangles are sent; nothing is sent when nothing was drawn. The whole
// window is sent when the desktop may have lost its pixels: a new or resized window, one shown
// or restored, one restacked, or one the desktop reports exposed (MarkDirty). A minimised
// window keeps getting its pixels: without a window manager the desktop still shows it.
//
// Threads: UI thread. No display is needed: the presenter is the only part that talks to SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wnd/wnd_structs.h"

namespace platform::gdi {
struct Surface;
}

namespace platform::present {

struct WindowSnapshot {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  RECT rect{};  // screen
  bool visible = false;
  bool iconic = false;
  bool active = false;
  // The program asked for it on top since the last snapshot (see TakeRaiseRequest).
  bool raise_asked = false;
  // It covers the work area exactly (the program maximised it).
  bool fills_work_area = false;
  DWORD ex_style = 0;
  std::u16string title;
  std::vector<RECT> damage;  // window coordinates; only taken for visible windows
  const platform::gdi::Surface* surface = nullptr;
  // Shape and alpha, like the damage, only taken for visible windows.
  BYTE alpha = 255;          // a layered window's LWA_ALPHA, else opaque
  bool shaped = false;       // has a window region
  std::vector<RECT> shape;   // the region's rectangles, window coordinates
};

// Top-level windows of the window layer, topmost first. Takes their damage records.
std::vector<WindowSnapshot> TakeSnapshot();

struct PresentStep {
  enum Kind {
    kCreate,    // a desktop window for hwnd at rect, hidden, with ex_style, title and owner
    kDestroy,   // the window is gone (or no longer top-level)
    kGeometry,  // move/resize to rect
    kTitle,
    kUpload,  // show the surface's pixels: `rects` (window coordinates), or all when empty
    kShow,
    kHide,
    kMinimize,
    kRestore,
    kRaise,      // put it on top of the other desktop windows
    kFocus,      // give it the desktop's keyboard focus
    kShape,      // cut it to `shape` (window coordinates), or make it whole when not `shaped`
    kOpacity,    // show it at alpha / 255
    kMaximized,  // tell the desktop it is maximised (`maximized`) or no longer
    kOwner,      // it stays with `owner` from now on (none when null)
  };
  Kind kind = kCreate;
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  RECT rect{};
  DWORD ex_style = 0;
  std::u16string title;
  std::vector<RECT> rects;
  const platform::gdi::Surface* surface = nullptr;
  bool shaped = false;
  std::vector<RECT> shape;
  BYTE alpha = 255;
  bool maximized = false;
};

class WindowTracker {
 public:
  static constexpr size_t kMostCreatesAPass = 2;

  std::vector<PresentStep> Update(const std::vector<WindowSnapshot>& windows);
  // The steps for the window layer as it is now: Update(TakeSnapshot()), or, when no top-level
  // window changed in anything but its drawing since the last Refresh, only the uploads of
  // what was drawn (an idle program's animation need not read every window at each frame).
  std::vector<PresentStep> Refresh();
  // The desktop lost the pixels of hwnd (exposed after being covered): send them all again.
  void MarkDirty(HWND hwnd);
  bool Knows(HWND hwnd) const { return known_.count(hwnd) != 0; }
  // The last pass left shown windows without a desktop window for the next one.
  bool WindowsLeftOut() const { return left_out_; }

  enum class DesktopPlace {
    kIgnored,   // not a shown window the desktop knows of ours, or minimised
    kOwn,       // the program's own request, done or on its way
    kFollowed,  // the desktop's own move: the window layer took it
  };
  // The desktop shows top-level hwnd at `rect` (screen) now. Sends the layer's messages of a
  // move when it is the desktop's own move; may run the program's handlers.
  DesktopPlace FollowDesktop(HWND hwnd, const RECT& rect);

 private:
  struct Known {
    RECT rect{};
    bool shown = false;
    bool iconic = false;
    bool dirty = true;
    std::u16string title;
    bool shaped = false;
    std::vector<RECT> shape;
    BYTE alpha = 255;
    const platform::gdi::Surface* surface = nullptr;
    bool maximized = false;
    HWND owner = nullptr;
    // Geometry steps the desktop has not yet been seen to carry out, oldest first, and its
    // place before the first of them.
    std::vector<RECT> placing;
    RECT before{};
  };
  // Requests on their way are few: a drag sends one per pointer move, and the desktop answers
  // each within moments. Beyond this many the oldest are taken as done.
  static constexpr size_t kPlacingKept = 32;
  std::vector<PresentStep> UploadDamage();
  void Restack(const std::vector<WindowSnapshot>& windows, std::vector<PresentStep>& steps);

  std::unordered_map<HWND, Known> known_;
  std::vector<HWND> stacked_;  // shown desktop windows as the desktop stacks them, bottom first
  HWND focused_ = nullptr;
  // Visible windows of the last pass, bottom first (minimised ones too): whose drawing counts.
  std::vector<HWND> visible_;
  // The window layer's change count at the last Refresh; valid only while `refreshed_`.
  uint64_t seen_changes_ = 0;
  bool refreshed_ = false;
  bool left_out_ = false;
};

}  // namespace platform::present
