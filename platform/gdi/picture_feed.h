// How every reader of pictures, on the window thread and on workers, hands a picture's bytes to
// its decoder. One walk of the file's blocks (picture_header.h) says which bytes draw pixels,
// and the decoder is given those alone, rebuilt into a stream of their own: a PNG's signature
// and the chunks it draws from up to IEND, a GIF's screen and its frames with their graphic
// control extensions (cut after the last frame wanted, with its trailer put back), a JPEG up to
// its end without the segments its library does not read, a BMP up to what its header says its
// pixels can need. The frame, scan and chunk counts of the walk are cheap early refusals; what
// bounds the work is the decoding thread's CPU clock (decode_clock.h), read between the pieces
// fed to a loader and from the JPEG library's progress monitor. A guard in the feed itself also
// counts what the decoder really starts (a GIF's frames as the decoder reads their introducers
// in the bytes fed, a JPEG's scans as the JPEG library counts them) and stops it at the plan's
// count. Internal to platform/gdi; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_header.h"

// The picture library's loader, as its header declares it.
typedef struct _GdkPixbufLoader GdkPixbufLoader;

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

// Where the GIF decoder, reading `bytes` as it does (it passes over a byte that starts no block
// and reads on), would start its frame after the first `max_frames`, or meet a block it reads one
// way or another by how the bytes were split into writes (an extension label of 0): the bytes
// before that, and the frames it starts in them in *frames. `length` when it meets neither.
size_t GifDecoderFeedEnd(const unsigned char* bytes, size_t length, size_t max_frames,
                         size_t* frames);

// The first piece fed to a loader, and the largest. Pieces double while the clock says each one
// cost less than a sixteenth of the budget. The GIF decoder works through its frame's data again
// from the frame's start at every write (a write costs about what decoding the frame given so
// far costs, whatever the piece), so pieces of a fixed size make its cost grow with the square
// of the file (a 640 KB frame of 1024 x 1024: 15.6 s in pieces of 256 bytes, 0.24 s of 16 KiB,
// 40 ms of 256 KiB); doubling ones keep it linear. A write of the other loaders costs what its
// bytes draw, which the first pieces measure before they grow.
inline constexpr size_t kFirstPiece = 1024;
inline constexpr size_t kLargestPiece = 256 * 1024;
// What a PNG or a BMP is given in one write on the window thread. Its decoder cannot be stopped
// within a write, and what a write draws is not told by its length: inflated data grows up to
// about a thousand times (a few KiB can hold every row of a 1024 x 1024 picture, 50 ms of
// drawing), run-length data up to 128 pixels a byte. 128 bytes draw at most about 33,000
// pixels, a small part of a frame's time; cheap leading data cannot grow the pieces past it.
inline constexpr size_t kWindowThreadPiece = 128;

// The plan's GIF, PNG or BMP fed to the picture library's loader in pieces (`stop`, when given,
// asked before each; `clock` read after each); a GIF's feed ends where GifDecoderFeedEnd says,
// and a decode cut short that way is refused. The loader, or null when refused, stopped or
// failed; the caller unrefs it. With `frames_whole`, a GIF stopped by the clock is kept when the
// frames written whole by then (their number in *frames_whole) are at least one.
GdkPixbufLoader* FeedLoader(const DecodePlan& plan, const PictureBounds& bounds,
                            const std::function<bool()>* stop, DecodeClock* clock,
                            size_t* frames_whole = nullptr);

// The bytes a decode of the plan within the bounds holds at its most (its result included).
size_t DecodeBytesFor(const DecodePlan& plan, const PictureBounds& bounds);

// The plan's picture (a GIF's first frame) as pixels: a JPEG through the JPEG library at every
// size (every scan read before the picture is drawn once; the library's own count of the scans
// it starts is held to the plan's, its memory to the bounds' cap; damaged or cut coded data
// drawn as the library draws it, which warns and reads on), the others through FeedLoader; false
// when stopped or when `clock` says the budget was used (the reader's clock, started when it began
// reading the picture). Shrunk to the bounds' scale size when they give one.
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
void SetOwnReaderObserver(OwnReaderObserver observer);
void CountStoppedAtBudget();
// The decodes stopped at their budget on the calling thread so far.
uint64_t StoppedAtBudgetOnThisThread();

}  // namespace platform::gdi
