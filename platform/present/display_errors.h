// A request the X server refuses does not end the program.
//
// Window managers do things in their own order: a window can be gone, or not yet shown, between
// the program's look at it and its request on it, and the server answers such a request with an
// error. Xlib's own answer to any error is to end the program from inside the read that found
// it, and the exit then tears the desktop windows down on that same connection and waits for
// ever. Here an error is written to the error output (the request, the error, the resource it
// names), counted, and the program goes on, as desktop toolkits do. (A lost connection is
// another matter: see display_loss.h.)
//
// Threads: the handler runs on whichever thread read the error.
#pragma once

#include <cstdint>

namespace platform::present {

// Installs the handler for every X11 connection of the process. Call it once SDL's video
// subsystem was started (SDL puts its own in place then), from the UI thread.
void LogDisplayErrorsAndGoOn();

// How many errors the handler has seen since the process started.
uint64_t DisplayErrorsSeen();

}  // namespace platform::present
