// Shrinking a decoded picture to the size it is shown at, so that a page naming a large picture
// in a small box keeps the pixels of the box and not those of the file. Each pixel of the result
// is the average of the block of the picture it covers (premultiplied, so transparent pixels add
// no colour): one pass over the picture, and memory for one row of sums. Any thread.
#pragma once

#include "platform/gdi/image.h"

namespace platform::gdi {

// Shrinks `picture` to width × height (each at least 1); a side already at most that stays.
void ScaleDownPicture(DecodedPicture* picture, int width, int height);

// The JPEG library's own shrinking while it decodes: the largest of 1/8, 1/4 and 1/2 that keeps
// a picture of width × height at least `to` on both sides (1 when none does).
int JpegScaleDenominator(long long width, long long height, int to_width, int to_height);

}  // namespace platform::gdi
