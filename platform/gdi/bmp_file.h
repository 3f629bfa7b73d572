// Uncompressed 24-bit BMP files (BITMAPINFOHEADER, BI_RGB), the form of every skin picture,
// read straight from the file's bytes: the picture library and its format loaders need not start
// to show a skin. Any other BMP, and any other format, is left to the picture library.
#pragma once

#include <cstddef>

#include "platform/gdi/image.h"

namespace platform::gdi {

// Reads the file's bytes into `out` (opaque pixels, top-down rows) when they are a plain 24-bit
// BMP that is whole and within the picture limits; false otherwise, with `out` left empty (the
// caller then hands the bytes to the picture library, which reads or refuses them as before).
bool ReadPlainBmp(const void* bytes, size_t length, DecodedPicture* out);

}  // namespace platform::gdi
