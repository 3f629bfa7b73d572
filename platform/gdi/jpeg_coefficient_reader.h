// A JPEG its library would hold whole while it reads it, read here at the size it is shown.
// The library keeps every coefficient of every block until its last scan for a progressive file
// and for a sequential one whose components come in separate scans (2 bytes x 64 a block: 48 MB
// for a 4096 x 4096 face in 4:2:0 colour). Shown smaller, a block needs no more than its k x k
// lowest coefficients, k the smallest of 1..8 whose picture of (w k / 8) x (h k / 8) still covers
// the shown size: the blocks are drawn at k x k pixels from those alone and the rows go to a
// PictureShrinker to the shown size.
//
// What it holds does not grow with the picture: the scans are read a band of block rows at a
// time, each scan taken up where the band before left it (its place in the data, its bits, its
// predictors and run of empty blocks), and the band's coefficients kept alone, with a mask a
// block of which of its 64 are nonzero so far (all that a refining scan needs to know of the
// ones not kept). Besides the shown picture and the file it holds that band (about 1 MB, at
// least one row of MCUs, with the band's samples drawn), each scan's place and, for arithmetic
// coding, each scan's statistics (1.3 KB). Sequential and progressive frames, Huffman- or
// arithmetic-coded, of 1, 3 or 4 components, colour as the JPEG library reads it (the JFIF and
// Adobe segments, the components' names), restart intervals. Anything else is refused at once
// (JpegCoefficientReaderReads false), before any work: the caller leaves such a file to the
// JPEG library.
//
// Internal to platform/gdi; any thread.
#pragma once

#include <cstddef>

#include "platform/gdi/decode_pieces.h"
#include "platform/gdi/picture_feed.h"

namespace platform::gdi {

// Whether the bytes are a JPEG of a form read here that its library would hold whole: a
// progressive one, or a sequential one of more than one scan. Reads its segments
// (not its coded data) and refuses any value out of bounds.
bool JpegCoefficientReaderReads(const unsigned char* bytes, size_t length);

// The blocks' side k for a picture of width x height shown at to_width x to_height.
int JpegBlockSide(long long width, long long height, int to_width, int to_height);

// The plan's JPEG shrunk to the bounds' scale size (which must be set), working in `pieces`.
// False when the file is refused, damaged or cut, stopped or over the budget (`out` empty).
bool DecodeJpegCoefficients(const DecodePlan& plan, const PictureBounds& bounds, Pieces* pieces,
                            DecodedPicture* out);

}  // namespace platform::gdi
