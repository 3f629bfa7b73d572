// Decoding a picture on a worker that may be told to stop: the bytes go to the decoder a little
// at a time, and between two pieces the caller is asked whether the picture is still wanted
// (the page that named it was left, the view closed). The work of one piece is bounded, so a
// decode that is no longer wanted ends soon after, instead of running to its end. The picture's
// format, size and work are checked from its header and blocks first, by the walk DecodePicture
// uses (picture_feed.h), and the decoder is given only what that walk accounted for. Any
// thread.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/gdi/image.h"

namespace platform::gdi {

// As DecodePicture, with its bounds (a GIF gives its first frame, and the decoder is given no
// more of the file; a progressive JPEG's scans times its pixels are at most kMaxPictureWork), and
// false as soon as `stop` says true (asked between pieces of 256 bytes, and by the JPEG library
// between rows of blocks).
bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side = kMaxPictureSide);

}  // namespace platform::gdi
