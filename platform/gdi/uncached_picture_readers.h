// The file readers of image.h as they read and decode a file every time: what LoadImageFile and
// LoadAnimation call when the picture cache (picture_file_cache.h) has no entry for the file, on
// the window thread, and what the picture worker (picture_worker.h) calls to decode whole what
// the window thread handed over. They give pixels (bitmaps are made on the window thread). Same
// contracts as those readers. Internal to platform/gdi.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/image.h"
#include "platform/gdi/picture_file_cache.h"

namespace platform::gdi {

// Where a reader runs: on the window thread (its budget, and what does not fit handed over) or
// on the picture worker (the worker's budget, `stop` asked between pieces).
struct ReaderPlace {
  bool window_thread = true;
  const std::function<bool()>* stop = nullptr;
};

struct ReaderResult {
  enum class Outcome {
    kDecoded,   // `frames` holds the picture whole
    kRefused,   // no picture within the limits (or stopped at the worker's budget)
    kHandOver,  // the window thread gives `frames` for now; the worker is to decode it whole
    kStopped,   // the worker was told to stop
  };
  Outcome outcome = Outcome::kRefused;
  KeptPicture frames;
  int width = 0;  // the size the header declares, when it was read
  int height = 0;
  // The file holds its pixels as they are (an uncompressed bitmap): reading it again costs no
  // more than copying a kept picture would, so there is nothing to keep.
  bool stored_plain = false;
};

// LoadImageBytes' decode (on the window thread, within its budget): false when refused.
bool DecodeBytesOnWindowThread(const void* bytes, size_t length, int max_side, DecodedPicture* out);

ReaderResult ReadImageFileUncached(const std::string& native_path, int width, int height,
                                   const ReaderPlace& place);
ReaderResult ReadAnimationUncached(const std::string& native_path, size_t max_frames, int max_side,
                                   size_t max_bytes, const ReaderPlace& place);

}  // namespace platform::gdi
