// The format and declared size of a picture, read from its first bytes by our own code, before
// any decoder sees it. Only the formats the program's own pictures and the site's pages use are
// known (BMP, PNG, JPEG, GIF); anything else is kUnknown and is never handed to a decoder, so no
// other format's decoder (vector pictures, icon sets, pixmaps) can be reached from outside.
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <vector>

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

// What decoding the bytes costs beyond the picture's size, found by walking the file's blocks
// without decoding a pixel (linear in the bytes, a pass of memchr over a JPEG's scan data):
// a GIF's frames (each one composed on the whole screen), a progressive JPEG's scans (each one
// may be a pass over the whole picture), a PNG's chunks (each one checked on its own).
struct PictureStructure {
  bool well_formed = false;  // the walk reached the end of the picture (a GIF may lack its trailer)
  // JPEG: where the decoder stops reading (past the end-of-picture marker, or where the bytes
  // end or the decoder would refuse a marker).
  size_t end = 0;
  // GIF: the frames read (at most the walk's max_frames, up to the first block the walk does
  // not know), each frame's delay in hundredths of a second, the offset just past its data and
  // its declared size; `more_frames` when the file holds more than that.
  size_t frames = 0;
  bool more_frames = false;
  std::vector<int> delays;
  std::vector<size_t> frame_ends;
  std::vector<long long> frame_pixels;  // the size each frame's descriptor declares
  size_t scans = 0;                     // JPEG: start-of-scan markers before the end of the picture
  bool progressive = false;             // JPEG: a progressive frame (SOF2, SOF6, SOF10, SOF14)
  size_t chunks = 0;                    // PNG: chunks up to IEND, IHDR and IEND included
};
PictureStructure ReadPictureStructure(const void* bytes, size_t length, PictureFormat format,
                                      size_t max_frames = static_cast<size_t>(-1));

// The picture library's name of the format's decoder ("png", "jpeg", "gif", "bmp"); null for
// kUnknown.
const char* DecoderNameOf(PictureFormat format);

}  // namespace platform::gdi
