/*
 * Keeps a window-thread list that pairs each waiting bitmap with its decode job, and moves
 * finished pixels across. BitmapToCome makes the blank bitmap and passes it to AwaitPicture, which
 * fills it at once or lists it; TakeArrivedPictures later sweeps the list for finished jobs. The
 * list has no lock, so only the atomic wake pointer may be touched from the worker.
 */
#include "platform/gdi/pictures_to_come.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/gdi/picture_worker.h"

namespace platform::gdi {
namespace {

// The bitmap is not owned, so ForgetBitmapToCome must run before it is freed; the job is shared
// and stays alive while listed.
struct Waiting {
  BitmapObject* bitmap;
  std::shared_ptr<const PictureJob> job;
};

// Window thread only.
std::vector<Waiting>& WaitingBitmaps() {
  static auto* waiting = new std::vector<Waiting>;  // never destroyed: bitmaps may outlive it
  return *waiting;
}

std::atomic<PictureArrivalWake> g_wake{nullptr};

// The job's first frame into the bitmap, when it gave one of the bitmap's size. The pixels are
// written into the bitmap's own block, so a DC that holds the bitmap draws them as it is.
bool Fill(BitmapObject* bitmap, const PictureJob& job) {
  if (job.picture == nullptr || job.picture->empty()) return false;
  const KeptFrame& frame = job.picture->front();
  // Equal sizes keep the copy inside the bitmap's block; rows are copied in the frame's order, so
  // a bottom-up bitmap is refused.
  if (frame.width != bitmap->width || frame.height != bitmap->height ||
      frame.pixels.size() != bitmap->pixels.size() || bitmap->bottom_up)
    return false;
  std::copy(frame.pixels.begin(), frame.pixels.end(), bitmap->pixels.begin());
  return true;
}

}  // namespace

HBITMAP BitmapToCome(std::shared_ptr<const PictureJob> job, int width, int height) {
  if (job == nullptr || !PictureWithinLimits(width, height)) return nullptr;
  DecodedPicture blank;
  blank.width = width;
  blank.height = height;
  blank.pixels = TakePixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  HBITMAP handle = BitmapFromPicture(std::move(blank));
  BitmapObject* bitmap = AsBitmap(handle);
  if (bitmap == nullptr) return nullptr;
  AwaitPicture(bitmap, std::move(job));
  return handle;
}

void AwaitPicture(BitmapObject* bitmap, std::shared_ptr<const PictureJob> job) {
  // The worker sets `done` after `picture`, so the picture may be read once this is true, and no
  // wake is needed.
  if (job->done.load()) {
    Fill(bitmap, *job);
    return;
  }
  bitmap->awaits_picture = true;
  WaitingBitmaps().push_back(Waiting{bitmap, std::move(job)});
}

void ForgetBitmapToCome(const BitmapObject* bitmap) {
  if (!bitmap->awaits_picture) return;
  std::erase_if(WaitingBitmaps(), [bitmap](const Waiting& w) { return w.bitmap == bitmap; });
}

void NotifyPictureArrived() {
  if (PictureArrivalWake wake = g_wake.load()) wake();
}

void SetPictureArrivalWake(PictureArrivalWake wake) { g_wake.store(wake); }

bool TakeArrivedPictures() {
  std::vector<Waiting>& waiting = WaitingBitmaps();
  if (waiting.empty()) return false;
  bool changed = false;
  std::erase_if(waiting, [&changed](const Waiting& w) {
    if (!w.job->done.load()) return false;
    w.bitmap->awaits_picture = false;
    // Fill stands first in the expression, so an earlier change cannot make || skip it.
    changed = Fill(w.bitmap, *w.job) || changed;
    return true;
  });
  return changed;
}

bool BitmapAwaitsPicture(HBITMAP bitmap) {
  const BitmapObject* bm = AsBitmap(bitmap);
  return bm != nullptr && bm->awaits_picture;
}

}  // namespace platform::gdi
