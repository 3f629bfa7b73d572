// PictureFileLoader: decodes picture files for one window on a worker thread, one after
// another, so that no file holds the window thread: not a few bytes that declare a picture of
// gigabytes, nor a FIFO or a device put where a picture was. Each file is read and decoded with
// gdi::DecodePictureFile (opened without blocking, a regular file only, at most max_bytes;
// refused from its header when a side is over max_side), so a file decoded before, and still
// the same file, is not decoded again (picture_file_cache.h).
//
// The window gets `message` (wParam 0, lParam 0) when results wait, once until it takes them
// with TakeResults; it turns each picture into a bitmap with gdi::BitmapFromPicture. The worker
// runs only while loads wait and holds nothing of the window or the loader: destroying the
// loader (or the window) never waits for it, and a result it finishes afterwards is dropped.
//
// Threads: every member on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/image.h"

namespace platform::ctl {

class PictureFileLoader {
 public:
  static constexpr size_t kDefaultMaxBytes = 4u << 20;

  struct Result {
    uint64_t id = 0;
    // The first frame; width 0 when the file could not be read or was no picture within the
    // limits.
    gdi::DecodedPicture picture;
    // Not decoded for want of room in the budget of decoded pictures (gdi::Pictures): the
    // file may be read later.
    bool no_room = false;
  };

  PictureFileLoader(HWND window, UINT message);
  ~PictureFileLoader();
  PictureFileLoader(const PictureFileLoader&) = delete;
  PictureFileLoader& operator=(const PictureFileLoader&) = delete;

  // Queues the file (a native path); returns its id (never 0).
  uint64_t Load(const std::string& native_path, int max_side = gdi::kMaxPictureSide,
                size_t max_bytes = kDefaultMaxBytes);
  // The results finished since the last call, in the order they were queued.
  std::vector<Result> TakeResults();
  // Forgets every queued load and every result not taken (what they were for is gone).
  void Cancel();
  // Loads queued or decoding, and results not taken.
  size_t pending() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Whether the file holds a picture within max_side and max_bytes, told from its signature and
// header alone (gdi::PictureFileFits): no pixel is decoded, so it is cheap on the window thread.
bool PictureFileFits(const std::string& native_path, int max_side, size_t max_bytes);

}  // namespace platform::ctl
