#include "platform/present/desktop_focus.h"

#include "platform/present/x11_connection.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::present {
namespace {

// The window manager's check window, when one runs: the root names it and it names itself.
bool WindowManagerRuns(Display* display, ::Window root) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const auto named = [&](::Window on, ::Window* out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &after, &data) == Success &&
                    data && count == 1 && format == 32;
    if (ok) *out = static_cast<::Window>(reinterpret_cast<const unsigned long*>(data)[0]);
    if (data) XFree(data);
    return ok;
  };
  ::Window wm = 0, itself = 0;
  // A check window left behind by a window manager that ended is gone: asking for its property
  // is an error the handler logs, and the answer is no.
  return named(root, &wm) && named(wm, &itself) && itself == wm;
}

bool TakesActivationRequests(Display* display, ::Window root) {
  if (!WindowManagerRuns(display, root)) return false;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == active;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

KeyboardRequest AskForKeyboard(SDL_Window* window, uint32_t user_time) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) {
    SDL_SetWindowInputFocus(window);
    return KeyboardRequest::kAsked;
  }
  Display* display = static_cast<Display*>(connection);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable)
    return KeyboardRequest::kNotYet;
  const ::Window root = RootWindowOfScreen(attributes.screen);
  if (TakesActivationRequests(display, root)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = static_cast<long>(user_time);
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    // The window may still go between the look and the request (another client can unmap it):
    // the server's refusal is then logged, and nothing else happens.
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
  }
  XFlush(display);
  return KeyboardRequest::kAsked;
}

}  // namespace platform::present
