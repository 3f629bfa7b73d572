#include "platform/present/desktop_stacking.h"

#include <SDL_syswm.h>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

namespace platform::present {
namespace {

struct X11Window {
  Display* display = nullptr;
  ::Window window = 0;
};

bool OnX11(SDL_Window* window, X11Window* out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return false;
  out->display = info.info.x11.display;
  out->window = info.info.x11.window;
  return true;
}

}  // namespace

void HideFromDesktop(SDL_Window* window) {
  if (!window) return;
  SDL_HideWindow(window);
  X11Window x;
  XWindowAttributes attributes;
  if (!OnX11(window, &x) || !XGetWindowAttributes(x.display, x.window, &attributes)) return;
  // Unmapping a window that is already unmapped does nothing; the notice to the root window
  // is what makes a window manager let go of one it holds minimised. Sent also when SDL's own
  // went: the window manager may have minimised the window between SDL's look and its unmap.
  XWithdrawWindow(x.display, x.window, XScreenNumberOfScreen(attributes.screen));
  XFlush(x.display);
}

void RaiseOnDesktop(SDL_Window* window) {
  if (!window) return;
  X11Window x;
  if (!OnX11(window, &x)) {
    SDL_RaiseWindow(window);
    return;
  }
  XRaiseWindow(x.display, x.window);
  XFlush(x.display);
}

}  // namespace platform::present
