// The picture worker: one thread that decodes whole what the window thread's file readers
// (LoadImageFile, LoadAnimation) hand over because a frame's time does not hold it: an
// animation of many frames, a GIF of large frames, a decode their budget ended. Each is decoded
// as its reader was asked, within the worker's budget (image.h), and kept in the picture cache
// under that request (picture_file_cache.h), so that the reader asked again gives it whole and
// decodes nothing. A file handed over again while it waits or is decoded is not queued twice.
//
// The thread starts with the first picture handed over. It is one of the program's workers
// (platform/base/worker_threads.h): the program's end stops and joins it within its bound.
// StopPictureWorker (and the library itself at exit, should a test or a tool not end the
// workers) stops it too: the decode in progress is told to stop (its next piece), the pictures
// waiting are dropped, and the call returns once the thread has left its loop. A picture handed
// over afterwards starts it again, unless the program's end was asked for.
// Threads: any.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/picture_file_cache.h"

namespace platform::gdi {

// One picture handed over: `picture` is set (its frames; none when refused or stopped) before
// `done` turns true, and is read only after.
struct PictureJob {
  std::atomic<bool> done{false};
  std::shared_ptr<const KeptPicture> picture;
};

// Queues the file's decode as `request` asks (a kImageFile or kAnimation request, as the
// readers key them).
std::shared_ptr<const PictureJob> DecodeOnPictureWorker(const std::string& native_path,
                                                        const PictureRequest& request);

// Stops and joins the worker (see above). Safe to call when it never ran, and more than once.
void StopPictureWorker();

// Waits (sleeping) until nothing is queued or decoding, at most timeout_ms; whether it came to
// that. For tests and benches.
bool WaitForPictureWorker(int64_t timeout_ms);

// Whether the worker's thread is running now.
bool PictureWorkerRunning();

}  // namespace platform::gdi
