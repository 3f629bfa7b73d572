// Showing our top-level windows on the desktop.
//
// With a display, Attach starts SDL's video subsystem, takes the window layer's idle hook and
// its wait: whenever the message loop runs out of work it turns SDL events into window input,
// hands the places the desktop gave our windows on its own to the window layer (a window
// manager's move or resize, as a move of the program's would come) and brings the desktop
// windows up to date (created, moved, restacked, shown, hidden, destroyed, the drawn rectangles
// sent), then sleeps until the display sends an event, a message is posted or a timer is due
// (on X11 in one poll on the display connection, elsewhere in SDL's wait). Without a display
// (neither DISPLAY nor WAYLAND_DISPLAY set, SDL cannot start video, or PLINOVO_HEADLESS=1) it
// does nothing and returns false; everything keeps working headless. With
// PLINOVO_PRESENT_TRACE=1 every desktop step, desktop window event and place the desktop
// reported (the desktop's own move followed, or the program's own request) goes to stderr with
// its time (which window is which SDL and X11 window too), to follow what a window manager
// made of them.
//
// Threads: UI thread. Call Attach before the message loop and Detach (optional) after it.
#pragma once

#include <functional>

namespace platform::present {

// True when windows are shown on a display (also when already attached).
bool Attach();
// Closes the desktop windows, gives the idle hook back and stops SDL's video subsystem. False
// when the audio worker was still inside SDL (a hung sound server): SDL is then left as it is.
bool Detach();
bool Attached();
// Reads the desktop's events into the window layer and brings the desktop windows up to date
// now (the idle hook does the same).
void Pump();

// For measuring what reaches the display: `observer` is called (UI thread) each time drawn
// pixels were sent to the display, right after the connection was flushed; an empty one stops
// the calls. Nothing of the program's own uses it.
void SetPutObserver(std::function<void()> observer);

// True when the environment rules out a display (the check Attach makes before starting SDL).
bool HeadlessByEnvironment();

}  // namespace platform::present
