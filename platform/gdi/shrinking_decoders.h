// Decoders that shrink a picture while they read it: for a picture shown smaller than it is (a
// face of 4096 × 4096 in a line, a banner in a small box) or at its own size, the pixels go into
// a PictureShrinker a row at a time as the file gives them, and no whole picture larger than the
// one shown exists at any moment, neither the library's nor ours: what the decode holds is the
// file, one row, the shown picture and the sums of one of its rows (of all of them for an
// interlaced picture shrunk). PNG through libpng's reader fed in pieces, GIF (its first frame,
// an animation's too) and BMP (every depth, bit fields and runs included) by our own readers of
// their plain formats. A JPEG is not read here: its own library draws it a row at a time at the
// smallest M/8 of its size that covers the shown one (picture_feed.cc).
//
// Each reads the plan's bytes (picture_feed.h) within its bounds, asks `stop` and reads `clock`
// between pieces of its work as the feed does, and counts what it is given as the feed does.
// False when the bytes are refused, stopped or over the budget (`out` empty). Internal to
// platform/gdi; any thread.
#pragma once

#include <functional>

#include "platform/gdi/picture_feed.h"

namespace platform::gdi {

// Whether the plan's picture is of a form read here at the bounds' scale size: PNG, GIF, BMP of
// the forms above.
bool ShrinksWhileReading(const DecodePlan& plan, const PictureBounds& bounds);

// The plan's picture shrunk to the bounds' scale size (which must be set).
bool DecodeShrinking(const DecodePlan& plan, const PictureBounds& bounds,
                     const std::function<bool()>* stop, DecodeClock* clock, DecodedPicture* out);

}  // namespace platform::gdi
