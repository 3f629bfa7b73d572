// Asking the desktop to give one of our windows the keyboard, in a way every window manager
// accepts, and telling it which windows never take the keyboard.
//
// The window manager owns the keyboard between top-level windows. What the program tells it:
// each window's _NET_WM_USER_TIME (the server time of the last press in it, and on a window
// shown without being the program's choice 0, "do not focus it when it maps"); which windows
// only show something (WM_HINTS input False, no WM_TAKE_FOCUS, a window type); and the
// program's own focus changes, as requests carrying the time of the press that caused them.
// Whether the desktop's focus events came before or after such a request is read from their
// serial: the number of the last request of ours the server had carried out when it made them.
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
// `serial`, when given, receives the number of the request that went out (kAsked on X11).
// `after_own_show`: the program showed a window since that press. Without a window manager the
// display library gives every window it shows the keyboard at the server's time then, later
// than the press: a request stamped with the press would do nothing, so it carries the server's
// time of its arrival instead.
KeyboardRequest AskForKeyboard(SDL_Window* window, uint32_t user_time,
                               unsigned long* serial = nullptr, bool after_own_show = false);

// Whether showing `window` moves the keyboard to it whatever the program chose: on X11 without a
// window manager, the display library focuses every window it shows.
bool ShowingMovesTheKeyboard(SDL_Window* window);

// A window that only shows something (a popup, a tip, a menu, a list, a tool strip): the window
// manager never gives it the keyboard and is not asked to, and a click on it still reaches it.
// `type` names its _NET_WM_WINDOW_TYPE_* (without the prefix), or is null to leave it normal.
// Call it before the window is first shown.
void MarkShowOnly(SDL_Window* window, const char* type);

// Sets the window's _NET_WM_USER_TIME: the server time of the user's last press in it, or 0 on a
// window that is not to be focused when it is shown; removes it when not `known` (no press yet:
// the window manager decides as it does for any new window).
void SetUserTime(SDL_Window* window, uint32_t user_time, bool known = true);

// The number the next request on `window`'s display connection gets; 0 elsewhere than on X11.
unsigned long NextRequestSerial(SDL_Window* window);

// Of a window-system event SDL hands over: a focus change of one of the X windows (FocusIn or
// FocusOut, as SDL itself takes them), with its serial; false for any other event.
bool X11FocusNotice(const SDL_Event& event, unsigned long* xwindow, bool* gained,
                    unsigned long* serial);

}  // namespace platform::present
