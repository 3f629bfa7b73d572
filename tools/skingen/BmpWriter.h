// Writes a bitmap of the GDI layer as an uncompressed 24-bit BMP file, the format of the skin
// pictures (no alpha: magenta marks what is transparent).
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace skingen {

// False when the bitmap cannot be read or the file cannot be written.
bool WriteBmp(HBITMAP bitmap, const std::string& native_path);

}  // namespace skingen
