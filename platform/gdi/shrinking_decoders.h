// Decoders that shrink a picture while they read it: for a picture shown much smaller than it is
// (a face of 4096 × 4096 in a line, a banner in a small box), the pixels go into a
// PictureShrinker a row at a time as the file gives them, and no whole picture exists at any
// moment, neither the library's nor ours: what the decode holds is the file, one row and the
// shrunk picture's sums. PNG through libpng's reader fed in pieces, GIF (its first frame, an
// animation's too) and BMP (every depth, run-length ones included) by our own readers of their
// plain formats; a JPEG through the JPEG library at the fraction of its size it can draw itself,
// or for a progressive one, whose library keeps every coefficient, from its DC scans alone.
//
// Each reads the plan's bytes (picture_feed.h) within its bounds, asks `stop` and reads `clock`
// between pieces of its work as the feed does, and counts what it is given as the feed does.
// False when the bytes are refused, stopped or over the budget (`out` empty). Internal to
// platform/gdi; any thread.
#pragma once

#include <functional>

#include "platform/gdi/picture_feed.h"

namespace platform::gdi {

// Whether the plan's picture is of a form read here at the bounds' scale size: PNG, GIF and BMP
// of every form but bit fields and 16 bits; progressive JPEG shown at an eighth of its size or
// less (a baseline JPEG goes through its library, which keeps a row of blocks).
bool ShrinksWhileReading(const DecodePlan& plan, const PictureBounds& bounds);

// The plan's picture shrunk to the bounds' scale size (which must be set).
bool DecodeShrinking(const DecodePlan& plan, const PictureBounds& bounds,
                     const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out);

}  // namespace platform::gdi
