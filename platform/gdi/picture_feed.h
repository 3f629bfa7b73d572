// How every reader of pictures, on the window thread and on workers, hands a picture's bytes to
// its decoder. One walk of the file's blocks (picture_header.h) bounds the work first and says
// which bytes the decoder is given: nothing the walk did not account for (a GIF is cut after
// the last frame it allows, before anything the walk does not know, with its trailer put back;
// a JPEG ends at its end-of-picture marker). Then a guard in the feed itself counts what the
// decoder really starts (a GIF's frames as the decoder reads their introducers in the bytes
// fed, a JPEG's scans as the JPEG library counts them) and stops it at the bound, whatever the
// walk said. Internal to platform/gdi; any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/gdi/picture_header.h"

// The picture library's loader, as its header declares it.
typedef struct _GdkPixbufLoader GdkPixbufLoader;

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
  bool Allow(long long width, long long height) const {
    return PictureWithinLimits(width, height) && width <= max_side && height <= max_side &&
           width * height <= max_pixels;
  }
};

// What the decoder is given after the walk: the bytes (a GIF cut after its last frame wanted,
// with a trailer put back; a JPEG up to its end) and the frames' delays.
struct DecodePlan {
  PictureHeader header;
  const unsigned char* feed = nullptr;
  size_t feed_length = 0;
  std::string cut;          // a GIF's first frames, when the file holds more than those
  std::vector<int> delays;  // GIF: one per frame given to the decoder
  size_t scans = 0;         // JPEG: the scans the walk found
};

// False when the picture is no format of ours, over the bounds, or its work is.
bool PlanDecode(const void* bytes, size_t length, const PictureBounds& bounds, DecodePlan* plan);

// Where the GIF decoder, reading `bytes` as it does (it passes over a byte that starts no block
// and reads on), would start its frame after the first `max_frames`, or meet a block it reads one
// way or another by how the bytes were split into writes (an extension label of 0): the bytes
// before that, and the frames it starts in them in *frames. `length` when it meets neither.
size_t GifDecoderFeedEnd(const unsigned char* bytes, size_t length, size_t max_frames,
                         size_t* frames);

// The plan's GIF, PNG or BMP fed to the picture library's loader in pieces of `piece` bytes
// (`stop`, when given, asked before each); a GIF's feed ends where GifDecoderFeedEnd says, and a
// decode cut short that way is refused. The loader, or null when refused, stopped or failed; the
// caller unrefs it.
GdkPixbufLoader* FeedLoader(const DecodePlan& plan, const PictureBounds& bounds, size_t piece,
                            const std::function<bool()>* stop);

// The plan's picture (a GIF's first frame) as pixels: a JPEG through the JPEG library (every
// scan read before the picture is drawn once; the library's own count of the scans it starts is
// held to the plan's), the others through FeedLoader.
bool DecodePlanned(const DecodePlan& plan, const PictureBounds& bounds, size_t piece,
                   const std::function<bool()>* stop, DecodedPicture* out);

// Counts for PictureWorkSoFar.
void CountFileBytesRead(size_t bytes);

}  // namespace platform::gdi
