// The one-time set-up of a picture format's decoder in a process: for each format a picture of
// a few pixels walked and decoded as the readers do it. Done for a format before the first walk
// of a picture of it, and for that format only: a process that reads plain BMPs alone (the skins
// of its first window) sets up no decoder, and one that shows a PNG does not set up the GIF and
// JPEG ones for it. The sample's
// work is not counted as a picture's (PictureWorkSoFar).
//
// What the set-up costs (a few milliseconds, more on a busy machine with its caches cold) tells
// nothing of the picture being decoded: the CPU time a thread spends in it is left out of every
// decode clock open on that thread (decode_clock.h), so a small picture of a skin is not handed
// to the worker for it. Any thread; the first call for a format does the work, the others wait.
#pragma once

#include <cstdint>

#include "platform/gdi/picture_header.h"

namespace platform::gdi {

// Sets up the decoder of `format` unless done already (nothing for kUnknown).
void WarmUpPictureDecoder(PictureFormat format);

// Whether `format`'s decoder has been set up in this process (tests).
bool PictureDecoderWarmedUp(PictureFormat format);

// The CPU time the calling thread has spent setting decoders up, in nanoseconds.
int64_t DecoderWarmUpNsOnThisThread();

// Whether the calling thread is setting a decoder up now: what the decoders do then is no
// picture's (tests that count the decoders' work leave it out).
bool WarmingUpPictureDecoderOnThisThread();

}  // namespace platform::gdi
