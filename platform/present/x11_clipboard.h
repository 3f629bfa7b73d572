// Reading the desktop's clipboard text from another X client over a connection of its own.
//
// SDL's own read gives up after a second and, when it does, takes the clipboard over with an
// empty text, so the person's copied text is lost; and it cannot take a text the owner hands
// over in pieces (the INCR transfer X clients use for large texts). This reader takes both, up
// to a bound on size and on time, and never takes the clipboard over.
//
// Threads: FindX11ClipboardHolder on the UI thread only, while SDL's video subsystem runs on
// X11; ReadX11ClipboardText on any one thread at a time (a paste's reader), on a connection of
// its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace platform::present {

enum class X11ClipboardRead {
  kText,       // `utf8` holds the owner's text (cut at `max_bytes`, on a character boundary)
  kNotText,    // the owner holds no text (it refused the conversion, or handed over another type)
  kNoOwner,    // nobody owns the clipboard
  kOwnedHere,  // a window of this program owns it: SDL's read takes it without a transfer
  kNoAnswer,   // the owner did not answer, or did not hand its text over, in time
  kFailed,     // no connection, or what the owner handed over could not be read
};

// Who holds the CLIPBOARD selection, asked of the X server alone (its owner is not asked what it
// holds): for a paste offered in a menu before it is tried.
enum class X11ClipboardHolder { kNobody, kHere, kElsewhere, kUnknown };
X11ClipboardHolder FindX11ClipboardHolder(void* sdl_display);

// Reads the CLIPBOARD selection as UTF-8 text from its owner, another program's window, over a
// connection made for the read: at most `max_bytes` of it (`cut` says the owner held more; the
// rest of a transfer in pieces is taken and dropped, so the owner finishes it), within
// `timeout_ms`, or until `stop` is set (kNoAnswer then).
X11ClipboardRead ReadX11ClipboardText(size_t max_bytes, int timeout_ms,
                                      const std::atomic<bool>& stop, std::string* utf8, bool* cut);

}  // namespace platform::present
