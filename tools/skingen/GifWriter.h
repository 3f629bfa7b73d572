// Writes a bitmap of the GDI layer as a GIF file (the animated pictures of the skin): the
// bitmap is a horizontal strip of `frames` equal pictures, written as that many frames of
// `delay_cs` hundredths of a second each, looping for ever. Magenta, RGB(255, 0, 255), becomes
// the transparent colour. A picture may hold at most 255 other colours.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace skingen {

// False when the bitmap cannot be read, has too many colours, or the file cannot be written.
bool WriteGif(HBITMAP bitmap, int frames, int delay_cs, const std::string& native_path);

}  // namespace skingen
