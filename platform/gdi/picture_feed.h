// How every reader of pictures, on the window thread and on workers, hands a picture's bytes to
// its decoder. One walk of the file's blocks (picture_header.h) says which bytes draw pixels,
// and the decoder is given those alone, rebuilt into a stream of their own: a PNG's signature
// and the chunks it draws from up to IEND, a GIF's screen and its frames with their graphic
// control extensions (cut after the last frame wanted, with its trailer put back), a JPEG up to
// its end without the segments its library does not read, a BMP up to what its header says its
// pixels can need. The frame, scan and chunk counts of the walk are cheap early refusals; what
// bounds the work is the decoding thread's CPU clock (decode_clock.h), read between the pieces
// a reader works in and from the JPEG library's progress monitor. What the decoder really starts
// is counted too (a GIF's frames as its reader starts them, a JPEG's scans as the JPEG library
// counts them) and stopped at the plan's count. Internal to platform/gdi; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_header.h"

namespace platform::gdi {

// What the JPEG library may hold for one picture unless the caller says otherwise: the
// coefficients of a progressive 4:2:0 picture of about 8 million pixels, within the 30 MB a
// page's pictures may add to the program's peak.
inline constexpr size_t kJpegMemoryCap = 24u << 20;

// The bounds of one decode: the limits, and tighter ones where the caller asks.
struct PictureBounds {
  int max_side = kMaxPictureSide;
  long long max_pixels = kMaxPicturePixels;
  // Pixel passes: the picture's pixels times the passes its decoder makes over them (the scans
  // of a progressive JPEG, the frames of an animation composed on the whole screen).
  long long max_work = kMaxPictureWork;
  size_t max_frames = 1;  // frames of a GIF that are decoded; the rest of the file is left out
  size_t max_scans = kMaxJpegScans;
  // A decode on the window thread: the pieces of a PNG or a BMP stay at kWindowThreadPiece.
  bool window_thread = false;
  // When not 0: the picture is kept at no more than this size on each side (ScaleDownPicture),
  // a JPEG decoded by its own library at the smallest M/8 of its size that covers it first
  // (JpegScaleEighths).
  int scale_width = 0;
  int scale_height = 0;
  // The most memory, in bytes, the JPEG library may take for one picture. A progressive JPEG, or
  // one whose components come in separate scans, is held by the library as every coefficient of
  // the picture at its own size (about 3 bytes a pixel in 4:2:0 colour, 6 in 4:4:4) whatever
  // size it is drawn at; when those and what the library took before them do not fit, the
  // decode is refused before they are taken, nothing is drawn, and the log says so. A JPEG in
  // one scan holds a few rows and is not refused by it. 0 holds no coefficients at all.
  size_t jpeg_memory_cap = kJpegMemoryCap;
  bool Allow(long long width, long long height) const {
    return PictureWithinLimits(width, height) && width <= max_side && height <= max_side &&
           width * height <= max_pixels;
  }
};

// What the decoder is given after the walk: the bytes that draw pixels, and the frames' delays.
struct DecodePlan {
  PictureHeader header;
  const unsigned char* feed = nullptr;
  size_t feed_length = 0;
  std::string kept;                // the rebuilt stream `feed` points into
  std::vector<int> delays;         // GIF: one per frame given to the decoder
  std::vector<size_t> frame_ends;  // GIF: where each frame given ends in the feed
  size_t scans = 0;                // JPEG: the scans the walk found
  long long work = 0;              // pixel passes of what is given to the decoder
  long long largest_frame = 0;     // GIF: the most pixels a frame given is decoded on
};

// False when the picture is no format of ours, over the bounds, or its work is.
bool PlanDecode(const void* bytes, size_t length, const PictureBounds& bounds, DecodePlan* plan);

// The first piece a reader is given, and the largest. Pieces double while the clock says each
// one cost less than a sixteenth of the budget: what a piece costs is what its bytes draw, which
// the first pieces measure before they grow.
inline constexpr size_t kFirstPiece = 1024;
inline constexpr size_t kLargestPiece = 256 * 1024;
// What a PNG or a BMP is given in one write on the window thread. Its decoder cannot be stopped
// within a write, and what a write draws is not told by its length: inflated data grows up to
// about a thousand times (a few KiB can hold every row of a 1024 x 1024 picture, 50 ms of
// drawing), run-length data up to 128 pixels a byte. 128 bytes draw at most about 33,000
// pixels, a small part of a frame's time; cheap leading data cannot grow the pieces past it.
inline constexpr size_t kWindowThreadPiece = 128;

// The bytes a decode of the plan within the bounds holds at its most (its result included; a
// JPEG library's working memory is held apart, by the bounds' cap).
size_t DecodeBytesFor(const DecodePlan& plan, const PictureBounds& bounds);

// The plan's picture (a GIF's first frame) as pixels: a JPEG through the JPEG library at every
// size (every scan read before the picture is drawn once; the library's own count of the scans
// it starts is held to the plan's, its memory to the bounds' cap; damaged or cut coded data
// drawn as the library draws it, which warns and reads on), the others through their one reader
// each (shrinking_decoders.h), at their own size when the bounds give no scale size; false when
// stopped, when the budget of decoded pictures has no room for it, or when `clock` says the
// budget was used (the reader's clock, started when it began reading the picture). Shrunk to the
// bounds' scale size when they give one.
bool DecodePlanned(const DecodePlan& plan, const PictureBounds& bounds,
                   const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out);

// Counts for PictureWorkSoFar.
void CountFileBytesRead(size_t bytes);
// Frames and bytes a decoder of ours was given (shrinking_decoders.h): a reader starting counts
// its frame first.
void CountGiven(uint64_t frames, uint64_t bytes);
// Told on the reading thread of each of our readers starting (`frames` 1) and of the bytes it
// is given, as the picture libraries' calls can be watched: tests hold and count every decoder
// alike this way. One observer; null for none.
using OwnReaderObserver = void (*)(uint64_t frames, uint64_t bytes);
// A frame after a reader's first: counted as a frame decoded, not as a reader started.
void CountFurtherFrame();
void SetOwnReaderObserver(OwnReaderObserver observer);
void CountStoppedAtBudget();
// The decodes stopped at their budget on the calling thread so far.
uint64_t StoppedAtBudgetOnThisThread();

}  // namespace platform::gdi
