// Writes a bitmap of at most 256 colours as a GIF file (the chat lines show gifts as GIF
// pictures). The picture data are stored with fixed-width codes and a clear code before the
// table would grow, which every decoder reads and needs no compression table.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace giftgen {

// False when the bitmap cannot be read, has more than 256 colours or the file not be written.
bool WriteGif(HBITMAP bitmap, const std::string& native_path);

}  // namespace giftgen
