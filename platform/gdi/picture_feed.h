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
  // a JPEG decoded at a fraction of its size by its own library first.
  int scale_width = 0;
  int scale_height = 0;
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

// The plan's picture (a GIF's first frame) as pixels: a JPEG through the JPEG library (every
// scan read before the picture is drawn once; the library's own count of the scans it starts is
// held to the plan's), the others through their one reader each (shrinking_decoders.h), at their
// own size when the bounds give no scale size; false when stopped or when `clock` says
// the budget was used (the reader's clock, started when it began reading the picture). Shrunk
// to the bounds' scale size when they give one.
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
