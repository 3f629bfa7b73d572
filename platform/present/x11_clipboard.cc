#include "platform/present/x11_clipboard.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::present {
namespace {

using Clock = std::chrono::steady_clock;

// The reader's own connection and window, made at the first read and kept: a transfer's
// events go to this window, so SDL's event pump never sees (or loses) them.
struct Reader {
  Reader() = default;
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (display != nullptr) XCloseDisplay(display);
  }
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, utf8 = 0, incr = 0, target = 0;
  bool Open() {
    if (display != nullptr) return true;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    incr = XInternAtom(display, "INCR", False);
    target = XInternAtom(display, "PLINOVO_CLIPBOARD", False);
    return true;
  }
};

// The UI thread's, kept for the process's life: closed at exit, a connection to a display that
// went first would end the program through the display's error handler.
Reader& TheReader() {
  static auto* reader = new Reader;
  return *reader;
}

// Waits until an event `match` accepts reaches the reader's window, the deadline, or `stop`.
template <typename Match>
bool WaitForEvent(Reader& r, Clock::time_point deadline, const std::atomic<bool>& stop,
                  XEvent* event, Match match) {
  constexpr long kStopLookMs = 50;
  for (;;) {
    while (XPending(r.display) > 0) {
      XNextEvent(r.display, event);
      if (match(*event)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || stop.load()) return false;
    pollfd wait{ConnectionNumber(r.display), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(std::min<long>(left, kStopLookMs)));
  }
}

// Takes (and deletes) the reader's property: appends its bytes to `out` up to `max_bytes`,
// fetching no more of it than that from the server; `type` and `size` say what it held (`size`
// at least 1 when it held anything), `cut` is set when bytes were left out. False when it could
// not be read (or was not there).
bool TakeProperty(Reader& r, size_t max_bytes, std::string* out, Atom* type, unsigned long* size,
                  bool* cut) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  *type = 0;
  *size = 0;
  const size_t room = max_bytes > out->size() ? max_bytes - out->size() : 0;
  // In 32-bit units; one more than the room, so that a text longer than it shows as such.
  const long units = static_cast<long>(std::min<size_t>(room / 4 + 1, LONG_MAX / 4));
  if (XGetWindowProperty(r.display, r.window, r.target, 0, units, True, AnyPropertyType, type,
                         &format, &count, &after, &data) != Success ||
      *type == None)
    return false;
  // A property read in part is not deleted by the read: deleting it asks for the next piece.
  if (after > 0) XDeleteProperty(r.display, r.window, r.target);
  if (data != nullptr && format == 8) {
    *size = count + after;
    if (*type != r.incr) {
      const size_t taken = std::min<size_t>(count, room);
      out->append(reinterpret_cast<const char*>(data), taken);
      if (taken < count || after > 0) *cut = true;
    }
  } else if (data != nullptr) {
    *size = count + after;
  }
  if (data != nullptr) XFree(data);
  return true;
}

// Cuts `text` back to the last whole UTF-8 character.
void CutAtCharacter(std::string* text) {
  size_t end = text->size();
  size_t start = end;
  while (start > 0 && (static_cast<unsigned char>((*text)[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return;
  const unsigned char lead = static_cast<unsigned char>((*text)[start - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (end - (start - 1) < need) text->resize(start - 1);
}

}  // namespace

namespace {

// The selection's owner window, and whether it is one of this program's.
X11ClipboardHolder Holder(Reader& r, void* sdl_display, Window* owner) {
  // A text this program set just before is its own: SDL's request for the clipboard is seen
  // by the server before the owner is asked here.
  if (sdl_display != nullptr) XSync(static_cast<Display*>(sdl_display), False);
  *owner = XGetSelectionOwner(r.display, r.clipboard);
  if (*owner == None) return X11ClipboardHolder::kNobody;
  // The windows of one X client share their identifier's upper bits: the client's resource
  // base (Xlib keeps base and mask in the display's third and fourth private fields).
  auto* sdl = static_cast<_XPrivDisplay>(sdl_display);
  if (sdl != nullptr && (*owner & ~sdl->private4) == sdl->private3)
    return X11ClipboardHolder::kHere;
  return X11ClipboardHolder::kElsewhere;
}

}  // namespace

X11ClipboardHolder FindX11ClipboardHolder(void* sdl_display) {
  Reader& r = TheReader();
  if (!r.Open()) return X11ClipboardHolder::kUnknown;
  Window owner = None;
  return Holder(r, sdl_display, &owner);
}

X11ClipboardRead ReadX11ClipboardText(size_t max_bytes, int timeout_ms,
                                      const std::atomic<bool>& stop, std::string* utf8, bool* cut) {
  utf8->clear();
  *cut = false;
  Reader r;
  if (!r.Open()) return X11ClipboardRead::kFailed;
  if (XGetSelectionOwner(r.display, r.clipboard) == None) return X11ClipboardRead::kNoOwner;

  // The owner has `timeout_ms` to answer, and as long again for each piece it hands over.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  XDeleteProperty(r.display, r.window, r.target);
  XConvertSelection(r.display, r.clipboard, r.utf8, r.target, r.window, CurrentTime);
  XFlush(r.display);
  XEvent event;
  if (!WaitForEvent(r, deadline, stop, &event, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.selection == r.clipboard;
      })) {
    std::fprintf(stderr, "clipboard: its owner did not answer within %d ms\n", timeout_ms);
    return X11ClipboardRead::kNoAnswer;
  }
  // The owner refused a conversion to text: what it holds is something else.
  if (event.xselection.property == None) return X11ClipboardRead::kNotText;
  Atom type = 0;
  unsigned long size = 0;
  if (!TakeProperty(r, max_bytes, utf8, &type, &size, cut)) {
    std::fprintf(stderr, "clipboard: the owner's answer could not be read\n");
    return X11ClipboardRead::kFailed;
  }
  if (type == r.incr) {
    // The owner hands the text over in pieces: each is taken (deleting it asks for the next)
    // until an empty one ends it. Pieces past the bound are taken and dropped, so the owner
    // finishes its transfer.
    for (;;) {
      if (!WaitForEvent(r, deadline, stop, &event, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.atom == r.target &&
                   e.xproperty.state == PropertyNewValue;
          })) {
        std::fprintf(stderr, "clipboard: the text was not handed over within %d ms\n", timeout_ms);
        utf8->clear();
        XDeleteProperty(r.display, r.window, r.target);
        XFlush(r.display);
        return X11ClipboardRead::kNoAnswer;
      }
      if (!TakeProperty(r, max_bytes, utf8, &type, &size, cut)) {
        std::fprintf(stderr, "clipboard: a piece of the text could not be read\n");
        utf8->clear();
        XFlush(r.display);
        return X11ClipboardRead::kFailed;
      }
      XFlush(r.display);
      if (size == 0) break;
      deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    }
  } else if (type == XA_STRING) {
    // Latin-1, from an owner that has no UTF-8.
    std::string converted;
    for (const char c : *utf8) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        converted += c;
      } else {
        converted += static_cast<char>(0xC0 | (b >> 6));
        converted += static_cast<char>(0x80 | (b & 0x3F));
      }
    }
    utf8->swap(converted);
  } else if (type != r.utf8) {
    utf8->clear();
    return X11ClipboardRead::kNotText;
  }
  if (*cut) CutAtCharacter(utf8);
  return X11ClipboardRead::kText;
}

}  // namespace platform::present
