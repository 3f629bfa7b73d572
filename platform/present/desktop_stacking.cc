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

// A window manager maximises only a window it may resize, and SDL fixes a window's size for
// it (its least and greatest size are its size). A maximised window may take any size; one no
// longer maximised keeps the size it has.
void LetResize(const X11Window& x, bool any_size) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  long supplied = 0;
  XGetWMNormalHints(x.display, x.window, hints, &supplied);
  XWindowAttributes attributes;
  if (any_size) {
    hints->min_width = hints->min_height = 1;
    hints->max_width = hints->max_height = 0x7fff;
  } else if (XGetWindowAttributes(x.display, x.window, &attributes)) {
    hints->min_width = hints->max_width = attributes.width;
    hints->min_height = hints->max_height = attributes.height;
  }
  hints->flags |= PMinSize | PMaxSize;
  XSetWMNormalHints(x.display, x.window, hints);
  XFree(hints);
}

}  // namespace

void ShowOnDesktop(SDL_Window* window, bool maximized) {
  if (!window) return;
  X11Window x;
  if (OnX11(window, &x) && Withdrawn(x)) {
    const Uint32 flags = SDL_GetWindowFlags(window);
    std::vector<Atom> states;
    if (maximized) {
      LetResize(x, true);
      states.push_back(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
      states.push_back(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    }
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

void MaximizeOnDesktop(SDL_Window* window, bool maximized) {
  X11Window x;
  if (!OnX11(window, &x)) return;
  // A withdrawn window is told when it is shown (ShowOnDesktop).
  if (Withdrawn(x)) {
    if (!maximized) LetResize(x, false);
    return;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x.display, x.window, &attributes)) return;
  if (maximized) LetResize(x, true);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x.window;
  e.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = maximized ? 1 : 0;  // add, remove
  e.xclient.data.l[1] =
      static_cast<long>(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  e.xclient.data.l[2] =
      static_cast<long>(XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(x.display, RootWindowOfScreen(attributes.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  if (!maximized) LetResize(x, false);
  XFlush(x.display);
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

void RestoreOnDesktop(SDL_Window* window, bool maximized) {
  if (!window) return;
  X11Window x;
  if (!OnX11(window, &x)) {
    SDL_RestoreWindow(window);
    if (maximized) SDL_MaximizeWindow(window);
    return;
  }
  // A window manager takes a map request of a minimised window for a restore and keeps its
  // other states; without one the window was never unmapped, and this only raises it.
  XMapRaised(x.display, x.window);
  XFlush(x.display);
}

void SetDesktopOwner(SDL_Window* window, SDL_Window* owner) {
  if (!window) return;
  X11Window x;
  if (!OnX11(window, &x)) {
    if (owner) SDL_SetWindowModalFor(window, owner);
    return;
  }
  X11Window o;
  if (owner && OnX11(owner, &o))
    XSetTransientForHint(x.display, x.window, o.window);
  else
    XDeleteProperty(x.display, x.window, XInternAtom(x.display, "WM_TRANSIENT_FOR", False));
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
