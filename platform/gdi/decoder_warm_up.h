// The decoders' one-time set-up in a process: the picture library's list of modules read, each
// module loaded, and the code of every decoder run once on a picture of a few pixels. A decode
// clock (decode_clock.h) starts after it, so what it costs (a few milliseconds, more on a busy
// machine with its caches cold) is never counted against the first picture's budget: it tells
// nothing of that picture, and a small picture of a skin would be handed to the worker for it.
// Any thread; the first call does the work, the others wait for it.
#pragma once

namespace platform::gdi {

void WarmUpPictureDecoders();
// Whether the calling thread is in that warm-up now (for what watches the decoders' work).
bool WarmingUpPictureDecoders();

}  // namespace platform::gdi
