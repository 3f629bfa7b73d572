#include "platform/present/desktop_focus.h"

#include <SDL_syswm.h>

#include <string>
#include <vector>

#include "platform/present/x11_connection.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

bool ShowingMovesTheKeyboard(SDL_Window* window) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) return false;
  Display* display = static_cast<Display*>(connection);
  return !WindowManagerRuns(display, DefaultRootWindow(display));
}

KeyboardRequest AskForKeyboard(SDL_Window* window, uint32_t user_time, unsigned long* serial,
                               bool after_own_show) {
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
  const bool window_manager = WindowManagerRuns(display, root);
  const bool window_manager_takes_it = window_manager && TakesActivationRequests(display, root);
  if (serial) *serial = NextRequest(display);
  if (window_manager_takes_it) {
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
    // the server's refusal is then logged, and nothing else happens. With nobody else moving
    // the keyboard it is stamped with the press that caused it: a request the server gets after
    // a later focus change does nothing. A window manager that takes no requests may move it at
    // its own time, which the program's does not know.
    XSetInputFocus(display, xwindow, RevertToParent,
                   !window_manager && user_time && !after_own_show ? user_time : CurrentTime);
  }
  XFlush(display);
  return KeyboardRequest::kAsked;
}

void MarkShowOnly(SDL_Window* window, const char* type) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) return;
  Display* display = static_cast<Display*>(connection);
  XWMHints* hints = XGetWMHints(display, xwindow);
  XWMHints fresh{};
  XWMHints* h = hints ? hints : &fresh;
  h->flags |= InputHint;
  h->input = False;
  XSetWMHints(display, xwindow, h);
  if (hints) XFree(hints);
  // Offered the keyboard with WM_TAKE_FOCUS a window would be asked to take it after all.
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, xwindow, &protocols, &count)) {
    const Atom take_focus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    std::vector<Atom> kept;
    for (int i = 0; i < count; ++i)
      if (protocols[i] != take_focus) kept.push_back(protocols[i]);
    XSetWMProtocols(display, xwindow, kept.data(), static_cast<int>(kept.size()));
    XFree(protocols);
  }
  if (type) {
    const std::string name = std::string("_NET_WM_WINDOW_TYPE_") + type;
    const Atom atom = XInternAtom(display, name.c_str(), False);
    XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&atom), 1);
  }
  SetUserTime(window, 0);
}

void SetUserTime(SDL_Window* window, uint32_t user_time, bool known) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) return;
  Display* display = static_cast<Display*>(connection);
  const Atom property = XInternAtom(display, "_NET_WM_USER_TIME", False);
  if (!known) {
    XDeleteProperty(display, xwindow, property);
    return;
  }
  const unsigned long value = user_time;
  XChangeProperty(display, xwindow, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

unsigned long NextRequestSerial(SDL_Window* window) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) return 0;
  return NextRequest(static_cast<Display*>(connection));
}

bool X11FocusNotice(const SDL_Event& event, unsigned long* xwindow, bool* gained,
                    unsigned long* serial) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != FocusIn && x.type != FocusOut) return false;
  // The ones SDL makes nothing of: a grab's, or the keyboard moving inside the window.
  if (x.xfocus.mode == NotifyGrab || x.xfocus.mode == NotifyUngrab ||
      x.xfocus.detail == NotifyInferior || x.xfocus.detail == NotifyPointer)
    return false;
  *xwindow = x.xfocus.window;
  *gained = x.type == FocusIn;
  *serial = x.xfocus.serial;
  return true;
}

}  // namespace platform::present
