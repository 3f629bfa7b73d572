// The format and declared size of a picture, read from its first bytes by our own code, before
// any decoder sees it. Only the formats the program's own pictures and the site's pages use are
// known (BMP, PNG, JPEG, GIF); anything else is kUnknown and is never handed to a decoder, so no
// other format's decoder (vector pictures, icon sets, pixmaps) can be reached from outside.
// Stateless; any thread.
#pragma once

#include <cstddef>

namespace platform::gdi {

enum class PictureFormat { kUnknown, kBmp, kPng, kJpeg, kGif };

struct PictureHeader {
  PictureFormat format = PictureFormat::kUnknown;
  // The size the header declares; 0 when it cannot be read from the bytes given (a JPEG whose
  // frame header lies past them, a header cut short).
  long long width = 0;
  long long height = 0;
  // BMP only: the bytes the pixels need when stored uncompressed from `pixel_offset`; 0 for a
  // compressed BMP and the other formats.
  unsigned long long uncompressed_end = 0;
};

// The format by the file's signature and the size from its header: a PNG's IHDR chunk, a
// JPEG's first frame (SOFn) marker, a GIF's logical screen, a BMP's info header.
PictureHeader ReadPictureHeader(const void* bytes, size_t length);

// The picture library's name of the format's decoder ("png", "jpeg", "gif", "bmp"); null for
// kUnknown.
const char* DecoderNameOf(PictureFormat format);

}  // namespace platform::gdi
