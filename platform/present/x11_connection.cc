#include "platform/present/x11_connection.h"

#include <SDL_syswm.h>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>

namespace platform::present {

bool X11Connection::Bind(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return false;
  display_ = info.info.x11.display;
  fd_ = ConnectionNumber(info.info.x11.display);
  return true;
}

void X11Connection::Forget() {
  display_ = nullptr;
  fd_ = -1;
}

bool X11Connection::FlushAndCheckQueued() {
  if (!display_) return false;
  return XEventsQueued(static_cast<Display*>(display_), QueuedAfterFlush) > 0;
}

}  // namespace platform::present
