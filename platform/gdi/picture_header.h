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
  // BMP only: where the pixels' bytes can end at the most, as the header describes them: the
  // uncompressed end, or for run-length data the most its declared pixels can need (a run of
  // one pixel takes two bytes, a skip four, and each row ends with two). 0 when unknown.
  unsigned long long most_end = 0;
};

// The format by the file's signature and the size from its header: a PNG's IHDR chunk, a
// JPEG's first frame (SOFn) marker, a GIF's logical screen, a BMP's info header.
PictureHeader ReadPictureHeader(const void* bytes, size_t length);

// A run of a file's bytes.
struct ByteSpan {
  size_t at = 0;
  size_t length = 0;
};

// The file's blocks, found by walking them without decoding a pixel (linear in the bytes, a pass
// of memchr over a JPEG's scan data): what its decoder needs to draw the pixels, and what the
// decoding costs beyond the picture's size as cheap early refusals: a GIF's frames (each one
// composed on the whole screen), a progressive JPEG's scans (each one may be a pass over the
// whole picture), a PNG's chunks.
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
  // Where each frame reaches on the screen (its offset and size): the decoder widens the
  // picture to hold a frame larger than the screen.
  std::vector<long long> frame_right;
  std::vector<long long> frame_bottom;
  size_t scans = 0;          // JPEG: start-of-scan markers before the end of the picture
  bool progressive = false;  // JPEG: a progressive frame (SOF2, SOF6, SOF10, SOF14)
  // JPEG: the bytes of the segments the library parses whole between its readings of the clock
  // (tables, frame headers, restart intervals; the scans' headers and data aside).
  size_t table_bytes = 0;
  size_t chunks = 0;  // PNG: chunks up to IEND, IHDR and IEND included
  // The bytes that draw the pixels, in order: a PNG's signature and its chunks but the ancillary
  // ones the decoder draws nothing from (text, colour profiles, gamma: the picture library
  // applies none of them), up to IEND; a GIF's screen and palette, its frames and the graphic
  // control extension before each (no comment, plain text or application extension); a JPEG up
  // to its end without the APPn and COM segments the JPEG library does not read (it reads JFIF
  // APP0 and Adobe APP14, which tell its colours); a BMP up to header.most_end. A GIF's frame i
  // ends with span frame_spans[i] - 1.
  std::vector<ByteSpan> kept;
  std::vector<size_t> frame_spans;
};
PictureStructure ReadPictureStructure(const void* bytes, size_t length, PictureFormat format,
                                      size_t max_frames = static_cast<size_t>(-1));

}  // namespace platform::gdi
