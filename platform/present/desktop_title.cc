/*
 * Encodes a UTF-16 title once, without any X call, then stores the result in the window's old and
 * new title properties, the old pair sharing one type and one byte string.
 */
#include "platform/present/desktop_title.h"

#include "platform/base/codepage.h"
#include "platform/present/x11_connection.h"

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::present {

DesktopTitleText EncodeDesktopTitle(const std::u16string& title) {
  DesktopTitleText text;
  text.utf8 = platform::Utf16ToUtf8(title);
  // Holds for an empty title too. With é (0xE9) name is the byte E9 and utf8 is C3 A9; one €
  // (0x20AC) makes the whole name UTF-8.
  text.latin1 = true;
  for (char16_t c : title)
    if (c > 0xFF) text.latin1 = false;
  if (text.latin1) {
    text.name.reserve(title.size());
    for (char16_t c : title) text.name.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  } else {
    text.name = text.utf8;
  }
  return text;
}

bool SetDesktopTitle(SDL_Window* window, const std::u16string& title) {
  void* connection = nullptr;
  unsigned long xwindow = 0;
  if (!X11WindowOf(window, &connection, &xwindow)) return false;
  Display* display = static_cast<Display*>(connection);
  const DesktopTitleText text = EncodeDesktopTitle(title);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // Format 8 makes the element count a byte count, so no terminator is stored.
  const auto put = [&](Atom property, Atom type, const std::string& bytes) {
    XChangeProperty(display, xwindow, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
  };
  const Atom name_type = text.latin1 ? XA_STRING : utf8;
  put(XA_WM_NAME, name_type, text.name);
  put(XA_WM_ICON_NAME, name_type, text.name);
  put(XInternAtom(display, "_NET_WM_NAME", False), utf8, text.utf8);
  put(XInternAtom(display, "_NET_WM_ICON_NAME", False), utf8, text.utf8);
  // The requests may still sit in Xlib's buffer; a refusal by the server reaches the error handler
  // later, not this result.
  return true;
}

}  // namespace platform::present
