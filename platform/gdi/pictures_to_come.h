// Bitmaps whose pixels the picture worker is still decoding. A file reader on the window thread
// (LoadImageFile) that hands a picture to the worker gives its caller a bitmap of the picture's
// size at once, blank (transparent) for now; when the worker is done the window layer's loop
// copies the picture into that same bitmap and repaints the windows, so every holder of the
// handle shows it, whatever it did with the handle meanwhile. A picture the worker refuses
// leaves the bitmap blank, as a picture that cannot be read shows nothing.
//
// The worker tells the loop through the wake function the window layer sets; the loop then
// calls TakeArrivedPictures. A bitmap deleted while it waits is forgotten here.
// Internal to platform/gdi, except what image.h declares. Window thread only, except
// NotifyPictureArrived.
#pragma once

#include <memory>

#include "platform/gdi/gdi_object.h"

namespace platform::gdi {

struct PictureJob;

// A new blank bitmap of width × height that receives the job's first frame once the job is
// done (when the frame is of that size). Null when it cannot be made.
HBITMAP BitmapToCome(std::shared_ptr<const PictureJob> job, int width, int height);

// The bitmap (blank, of the job's picture's size) receives the job's first frame once the job is
// done: at once when it is done already.
void AwaitPicture(BitmapObject* bitmap, std::shared_ptr<const PictureJob> job);

// The bitmap is going, or its pixels are: it waits for nothing any more.
void ForgetBitmapToCome(const BitmapObject* bitmap);

// A job handed over is done (any thread): wakes the window thread's loop.
void NotifyPictureArrived();

}  // namespace platform::gdi
