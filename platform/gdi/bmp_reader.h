// The one reader of BMP files: every path that shows a BMP (a page's picture, a skin, a pack's
// gift, a file read on the window thread or by the picture worker) reads it here, and nothing
// else tries a BMP this reader refuses. Read: headers of 12, 40, 108 and 124 bytes; 1, 4, 8,
// 16, 24 and 32 bits a pixel stored plainly; 16 and 32 bits in bit fields (each colour's bits
// one run within the pixel, none shared, alpha optional); 8 and 4 bits in runs, bottom-up rows.
// Top-down and bottom-up rows alike. Refused: any other header, depth, compression or mask, a
// palette past the file, pixels stored plainly that the file does not hold whole. Runs cut short
// or reaching past their row or the picture draw what they hold; the rest stays transparent.
// Stateless; any thread. Internal to platform/gdi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/decode_pieces.h"

namespace platform::gdi {

// One colour of a pixel stored in bit fields: where its bits are, and how many of them.
struct BmpField {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  static BmpField Of(uint32_t mask);
  // One run of set bits within `depth` bits.
  bool ReadableIn(int depth) const;
  // The field's value widened (or narrowed) to 8 bits, its high bits repeated below it.
  uint32_t Of8(uint32_t pixel) const;
};

// What the headers of a BMP of a form read here say.
struct BmpLayout {
  int width = 0, height = 0;
  bool bottom_up = true;
  int bits = 0;
  uint32_t compression = 0;  // 0 plain, 1 runs of 8 bits, 2 runs of 4 bits, 3 bit fields
  size_t pixels_at = 0;
  std::vector<uint32_t> palette;     // 256 colours for 8 bits or fewer, unused ones black
  BmpField red, green, blue, alpha;  // 16 and 32 bits in fields, and 16 bits stored plainly
};

// The headers of the `n` first bytes of a file (the whole file, or at least its headers and
// palette); false when they are no BMP of a form read here.
bool ReadBmpLayout(const unsigned char* p, size_t n, BmpLayout* layout);

// The picture shrunk as its rows come to the bounds' scale size (which must be set); `pieces`
// (null for none) asked between rows. False when refused, stopped or over the budget.
bool DecodeBmp(const unsigned char* p, size_t n, const PictureBounds& bounds, Pieces* pieces,
               DecodedPicture* out);

// A plain 24-bit BMP (the form of every skin picture) at its own size, without a clock: its
// pixels are copied, nothing is decoded. False, `out` empty, for any other file.
bool ReadPlainBmp(const void* bytes, size_t length, DecodedPicture* out);

}  // namespace platform::gdi
