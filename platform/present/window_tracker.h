// Which top-level windows the desktop must see, and what changed since it last saw them.
//
// TakeSnapshot reads the window layer: every top-level window with a backing surface, its
// screen rectangle, visibility, minimised state, activation, title, style, shape (window
// region), translucency (layered alpha) and a fingerprint of its pixels. WindowTracker::Update compares a snapshot with what was presented before and
// returns the steps that bring the desktop up to date, in an order the presenter can follow
// blindly: destroyed windows first, then the rest from the bottom of the z-order up (so new
// windows stack as ours do), the activated window raised last. Only windows that were ever
// shown get a desktop window; pixels are sent when they changed or when the desktop lost them.
//
// Threads: UI thread. No display is needed: the presenter is the only part that talks to SDL.
#pragma once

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
  RECT rect{};  // screen
  bool visible = false;
  bool iconic = false;
  bool active = false;
  DWORD ex_style = 0;
  std::u16string title;
  uint64_t fingerprint = 0;  // of the pixels; only taken for visible windows
  const platform::gdi::Surface* surface = nullptr;
  // Shape and alpha, like the fingerprint, only taken for visible windows.
  BYTE alpha = 255;          // a layered window's LWA_ALPHA, else opaque
  bool shaped = false;       // has a window region
  std::vector<RECT> shape;   // the region's rectangles, window coordinates
};

// Top-level windows of the window layer, topmost first.
std::vector<WindowSnapshot> TakeSnapshot();
// A 64-bit hash of a surface's pixels and size (0 for none).
uint64_t SurfaceFingerprint(const platform::gdi::Surface* surface);

struct PresentStep {
  enum Kind {
    kCreate,    // a desktop window for hwnd at rect, hidden, with ex_style and title
    kDestroy,   // the window is gone (or no longer top-level)
    kGeometry,  // move/resize to rect
    kTitle,
    kUpload,  // show the surface's pixels
    kShow,
    kHide,
    kMinimize,
    kRestore,
    kRaise,  // give it the desktop's keyboard focus and put it on top
    kShape,    // cut it to `shape` (window coordinates), or make it whole when not `shaped`
    kOpacity,  // show it at alpha / 255
  };
  Kind kind = kCreate;
  HWND hwnd = nullptr;
  RECT rect{};
  DWORD ex_style = 0;
  std::u16string title;
  const platform::gdi::Surface* surface = nullptr;
  bool shaped = false;
  std::vector<RECT> shape;
  BYTE alpha = 255;
};

class WindowTracker {
 public:
  std::vector<PresentStep> Update(const std::vector<WindowSnapshot>& windows);
  // The desktop lost the pixels of hwnd (exposed after being covered): send them again.
  void MarkDirty(HWND hwnd);
  bool Knows(HWND hwnd) const { return known_.count(hwnd) != 0; }

 private:
  struct Known {
    RECT rect{};
    bool shown = false;
    bool iconic = false;
    bool dirty = true;
    uint64_t fingerprint = 0;
    std::u16string title;
    bool shaped = false;
    std::vector<RECT> shape;
    BYTE alpha = 255;
  };
  std::unordered_map<HWND, Known> known_;
  HWND raised_ = nullptr;
};

}  // namespace platform::present
