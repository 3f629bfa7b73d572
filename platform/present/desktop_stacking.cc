#include "platform/present/desktop_stacking.h"

#include <SDL_syswm.h>

#include <vector>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// True while no window manager holds the window (it sets WM_STATE when it takes one and
// removes it, or sets it withdrawn, when it lets go).
bool Withdrawn(const X11Window& x) {
  const Atom wm_state = XInternAtom(x.display, "WM_STATE", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.display, x.window, wm_state, 0, 2, False, wm_state, &type, &format,
                         &count, &after, &data) != Success)
    return false;
  const bool withdrawn = !data || count < 1 || format != 32 ||
                         reinterpret_cast<const long*>(data)[0] == WithdrawnState;
  if (data) XFree(data);
  return withdrawn;
}

}  // namespace

void ShowOnDesktop(SDL_Window* window) {
  if (!window) return;
  X11Window x;
  if (OnX11(window, &x) && Withdrawn(x)) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    std::vector<Atom> states;
    if (flags & SDL_WINDOW_ALWAYS_ON_TOP)
      states.push_back(XInternAtom(x.display, "_NET_WM_STATE_ABOVE", False));
    if (flags & SDL_WINDOW_SKIP_TASKBAR) {
      states.push_back(XInternAtom(x.display, "_NET_WM_STATE_SKIP_TASKBAR", False));
      states.push_back(XInternAtom(x.display, "_NET_WM_STATE_SKIP_PAGER", False));
    }
    const Atom net_wm_state = XInternAtom(x.display, "_NET_WM_STATE", False);
    if (states.empty())
      XDeleteProperty(x.display, x.window, net_wm_state);
    else
      XChangeProperty(x.display, x.window, net_wm_state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(states.data()),
                      static_cast<int>(states.size()));
  }
  SDL_ShowWindow(window);
}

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
