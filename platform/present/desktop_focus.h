// Asking the desktop to give one of our windows the keyboard, in a way every window manager
// accepts.
//
// The X server refuses to move the keyboard to a window that is not viewable: one mapped inside
// a frame that a window manager has not mapped yet is not, and a window manager maps the frame
// when it gets round to it, after the program's own map has long returned. The keyboard is
// therefore asked for only once the window is viewable; until then AskForKeyboard answers
// kNotYet and the caller asks again when the desktop has sent something.
//
// With a window manager that takes activation requests (_NET_ACTIVE_WINDOW in _NET_SUPPORTED)
// the request goes to it, as an application's (source indication 1) with the time of the
// user's last press: it raises the window and gives it the keyboard as it sees fit, and never
// finds the keyboard moved behind its back. Without one the program moves the keyboard itself.
// Elsewhere than on X11 SDL asks.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform::present {

enum class KeyboardRequest {
  kAsked,   // the request went out (what the desktop makes of it shows in its focus events)
  kNotYet,  // the window is not viewable yet: ask again later
};

// `user_time` is the X server's time of the user's last key or button press (0: none yet).
KeyboardRequest AskForKeyboard(SDL_Window* window, uint32_t user_time);

}  // namespace platform::present
