// Decoding a picture on a worker that may be told to stop: the bytes go to the decoder a little
// at a time, and between two pieces the caller is asked whether the picture is still wanted
// (the page that named it was left, the view closed). The work of one piece is bounded, so a
// decode that is no longer wanted ends soon after, instead of running to its end. The picture's
// format and size are checked from its header first, as DecodePicture does; a progressive JPEG
// is also refused when its scans would take too much work (the decoder draws the whole picture
// again for each scan, and a small file can hold thousands of them). Any thread.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/gdi/image.h"

namespace platform::gdi {

// A progressive JPEG's scans times its pixels may be at most this (16 scans of the largest
// picture allowed, far more than a photograph's ten or so at a smaller size).
inline constexpr long long kMostProgressiveScanPixels = 16 * kMaxPicturePixels;

// As DecodePicture, and false as soon as `stop` says true (asked between pieces of 256 bytes,
// 32 for a progressive JPEG).
bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side = kMaxPictureSide);

// The scans of a JPEG (start-of-scan markers) and whether its frame is progressive; false when
// the bytes are no JPEG or end inside a marker segment's header.
bool CountJpegScans(const void* bytes, size_t length, long long* scans, bool* progressive);

}  // namespace platform::gdi
