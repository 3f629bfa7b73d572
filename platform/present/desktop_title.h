// A window's title as the desktop reads it. Window managers and tools take the title from
// _NET_WM_NAME (UTF-8, typed UTF8_STRING) and fall back to WM_NAME, whose type says how its
// bytes are encoded: STRING for Latin-1, UTF8_STRING for anything beyond. SDL writes WM_NAME
// in the process's locale, which in the C locale labels UTF-8 bytes as Latin-1 (or leaves the
// title out altogether), so the titles are written here, whatever the locale.
//
// Threads: UI thread, on the connection SDL shows the window through.
#pragma once

#include <SDL.h>

#include <string>

namespace platform::present {

// The types and bytes a title is written with.
struct DesktopTitleText {
  bool latin1 = false;  // WM_NAME as STRING (every character fits Latin-1), else UTF8_STRING
  std::string name;     // WM_NAME's bytes: Latin-1 or UTF-8
  std::string utf8;     // _NET_WM_NAME's bytes
};
DesktopTitleText EncodeDesktopTitle(const std::u16string& title);

// Writes WM_NAME, WM_ICON_NAME, _NET_WM_NAME and _NET_WM_ICON_NAME of `window`'s X window;
// false when the window is not shown through X11.
bool SetDesktopTitle(SDL_Window* window, const std::u16string& title);

}  // namespace platform::present
