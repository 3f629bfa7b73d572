// The X11 display connection behind SDL's windows, for the loop's own wait: the descriptor to
// poll, and whether events already sit in the connection's queues (read while it waited for a
// reply), where a poll on the descriptor would not see them.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::present {

// The Xlib Display and X window `window` is shown through; false when it is not on X11.
bool X11WindowOf(SDL_Window* window, void** display, unsigned long* xwindow);

// The X server's time (milliseconds of its own clock) of a button press or release that SDL
// hands over as a window-system event, just before the button event it makes of it; false for
// any other event. SDL stamps its own events when it reads them, which can be long after a
// busy program's click: the server's time is when the person clicked.
bool X11ButtonTime(const SDL_Event& event, uint32_t* server_ms);

// The X server's time of a key or button press SDL hands over as a window-system event; false
// for any other event. A window manager weighs an activation request by it. `xwindow`, when
// given, receives the X window pressed in.
bool X11PressTime(const SDL_Event& event, uint32_t* server_ms, unsigned long* xwindow = nullptr);

// The X window whose place or size changed (a ConfigureNotify SDL hands over as a
// window-system event); false for any other event.
bool X11ConfigureNotice(const SDL_Event& event, unsigned long* xwindow);

// Where the X server shows `xwindow` of `display` now: the screen position of its top left
// corner (inside whatever frame a window manager put around it) and its size. False while it
// is not shown.
bool X11ShownPlace(void* display, unsigned long xwindow, int* x, int* y, int* width, int* height);

class X11Connection {
 public:
  // Takes the connection `window` is shown through; false when it is not on X11.
  bool Bind(SDL_Window* window);
  bool bound() const { return display_ != nullptr; }
  int fd() const { return fd_; }
  // Sends the requests still buffered and reads what the server sent; true when events wait
  // to be read (SDL's next pump takes them). Costs nothing when no request went out since the
  // connection was last flushed and read and nothing waits in its queue.
  bool FlushAndCheckQueued();
  // Someone else just flushed the connection the way FlushAndCheckQueued does (XFlush: send,
  // then read what the server sent).
  void NoteFlushed();

 private:
  void* display_ = nullptr;  // the Xlib Display, kept out of this header
  int fd_ = -1;
  // The serial of the next request when the connection was last flushed and read. While it
  // stays the same nothing waits to be sent, and whatever the server sends since makes the
  // descriptor readable, or (read by a pump) sits in the queue.
  unsigned long flushed_at_ = 0;
};

}  // namespace platform::present
