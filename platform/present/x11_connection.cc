/*
 * Digs out the Xlib data beneath SDL's windows and events. The event readers pull a time or a
 * window from a system event SDL passed on, without asking the server, while X11ShownPlace waits
 * for the server's replies. X11Connection borrows the Display that X11WindowOf finds and compares
 * request serials to skip needless flushes.
 */
#include "platform/present/x11_connection.h"

#include <SDL_syswm.h>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

namespace platform::present {

bool X11WindowOf(SDL_Window* window, void** display, unsigned long* xwindow) {
  SDL_SysWMinfo info;
  // SDL takes the struct's layout from this version, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

bool X11ButtonTime(const SDL_Event& event, uint32_t* server_ms) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // XEvent is a union, so the type is settled before xbutton is read. The protocol's time has 32
  // bits: the cast loses nothing, and the value wraps after about 49.7 days.
  if (x.type != ButtonPress && x.type != ButtonRelease) return false;
  *server_ms = static_cast<uint32_t>(x.xbutton.time);
  return true;
}

bool X11PressTime(const SDL_Event& event, uint32_t* server_ms, unsigned long* xwindow) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == ButtonPress)
    *server_ms = static_cast<uint32_t>(x.xbutton.time);
  else if (x.type == KeyPress)
    *server_ms = static_cast<uint32_t>(x.xkey.time);
  else
    return false;
  if (xwindow) *xwindow = x.xany.window;
  return true;
}

bool X11ConfigureNotice(const SDL_Event& event, unsigned long* xwindow) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // For this type xany.window would be the window the event was reported to, possibly the parent;
  // xconfigure.window is the one that changed.
  if (x.type != ConfigureNotify) return false;
  *xwindow = x.xconfigure.window;
  return true;
}

bool X11ShownPlace(void* display, unsigned long xwindow, int* x, int* y, int* width, int* height) {
  Display* d = static_cast<Display*>(display);
  XWindowAttributes attributes;
  // IsViewable also needs the ancestors mapped, so a window inside an unmapped frame counts as not
  // shown.
  if (!XGetWindowAttributes(d, xwindow, &attributes) || attributes.map_state != IsViewable)
    return false;
  // The event's own position is relative to the frame a reparenting window manager adds (or,
  // sent by the window manager, already the screen's, and maybe older than what is shown):
  // the server says where the window is.
  ::Window child = 0;
  if (!XTranslateCoordinates(d, xwindow, RootWindowOfScreen(attributes.screen), 0, 0, x, y, &child))
    return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool X11Connection::Bind(SDL_Window* window) {
  void* display = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &display, &xwindow)) return false;
  display_ = display;
  fd_ = ConnectionNumber(static_cast<Display*>(display));
  return true;
}

bool X11Connection::FlushAndCheckQueued() {
  if (!display_) return false;
  Display* display = static_cast<Display*>(display_);
  // With flushed_at_ at 120, a next serial still at 120 and an empty queue end here without a
  // system call; one more request makes it 121 and goes on.
  if (NextRequest(display) == flushed_at_ && QLength(display) == 0) return false;
  const bool queued = XEventsQueued(display, QueuedAfterFlush) > 0;
  flushed_at_ = NextRequest(display);
  return queued;
}

void X11Connection::NoteFlushed() {
  if (display_) flushed_at_ = NextRequest(static_cast<Display*>(display_));
}

}  // namespace platform::present
