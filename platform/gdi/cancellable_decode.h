// Decoding a picture on a worker that may be told to stop: the bytes go to the decoder a piece
// at a time, and between two pieces the caller is asked whether the picture is still wanted
// (the page that named it was left, the view closed); the worker's CPU clock is read there too,
// and the decode ends at the worker's budget (PictureDecodeBudgets). One piece's work is small
// next to the budget (picture_feed.h), so a decode that is no longer wanted ends soon after,
// and no picture holds the worker longer than about its budget. The decoder is given only the
// bytes that draw pixels, by the walk DecodePicture uses (picture_feed.h). Any thread.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/gdi/image.h"

namespace platform::gdi {

// As DecodePicture, with its bounds and budget (a GIF gives its first frame, and the decoder is
// given no more of the file), and false as soon as `stop` says true (asked between pieces, and
// by the JPEG library between rows of blocks). With `shown` (not 0 on either side) the picture
// comes out at no more than that size on each side: the size a page shows it at, so that a
// large picture in a small box keeps only the box's pixels. Either way the picture is read a row
// at a time into the one given (shrinking_decoders.h) where its form allows.
bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side = kMaxPictureSide,
                                SIZE shown = SIZE{0, 0});

}  // namespace platform::gdi
