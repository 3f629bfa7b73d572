// Uncompressed 24-bit BMP files (BITMAPINFOHEADER, BI_RGB), the form of every skin picture,
// read straight from the file: the picture library and its format loaders need not start to
// show a skin. Any other BMP, and any other format, is left to the picture library.
#pragma once

#include <string>

#include "platform/gdi/image.h"

namespace platform::gdi {

// Reads the file into `out` (opaque pixels, top-down rows) when it is a plain 24-bit BMP that
// is whole and within the picture limits; false otherwise, with `out` left empty (the caller
// then hands the file to the picture library, which reads or refuses it as before).
bool ReadPlainBmp(const std::string& native_path, DecodedPicture* out);

}  // namespace platform::gdi
