// Reading the desktop's clipboard text from another X client over a connection of its own.
//
// SDL's own read gives up after a second and, when it does, takes the clipboard over with an
// empty text, so the person's copied text is lost; and it cannot take a text the owner hands
// over in pieces (the INCR transfer X clients use for large texts). This reader takes both, up
// to a bound on size and on time, and never takes the clipboard over.
//
// Threads: UI thread only, while SDL's video subsystem runs on X11.
#pragma once

#include <cstddef>
#include <string>

namespace platform::present {

enum class X11ClipboardRead {
  kText,       // `utf8` holds the owner's text (cut at `max_bytes`, on a character boundary)
  kNotText,    // the owner holds no text (it refused the conversion, or handed over another type)
  kNoOwner,    // nobody owns the clipboard
  kOwnedHere,  // a window of this program owns it: SDL's read takes it without a transfer
  kFailed,     // no connection, the owner did not hand its text over in time, or what it
               // handed over could not be read
};

// Who holds the CLIPBOARD selection, asked of the X server alone (its owner is not asked what it
// holds): for a paste offered in a menu before it is tried.
enum class X11ClipboardHolder { kNobody, kHere, kElsewhere, kUnknown };
X11ClipboardHolder FindX11ClipboardHolder(void* sdl_display);

// Reads the CLIPBOARD selection as UTF-8 text from its owner. `sdl_display` is the Xlib
// Display of SDL's windows (to tell this program's own windows from others').
X11ClipboardRead ReadX11ClipboardText(void* sdl_display, size_t max_bytes, int timeout_ms,
                                      std::string* utf8);

}  // namespace platform::present
