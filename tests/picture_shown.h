// Whether a bitmap LoadImageFile gave shows a picture: one handed to the picture worker is
// waited for and taken first. A picture the worker refused leaves the bitmap blank, at once
// when the worker was done before the bitmap was made, so "not waiting any more" is no sign.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_worker.h"

namespace plinovo_test {

inline bool ShowsAPicture(HBITMAP loaded) {
  if (loaded != nullptr && platform::gdi::BitmapAwaitsPicture(loaded) &&
      platform::gdi::WaitForPictureWorker(60'000))
    platform::gdi::TakeArrivedPictures();
  const platform::gdi::BitmapObject* bitmap =
      loaded != nullptr ? platform::gdi::AsBitmap(loaded) : nullptr;
  return bitmap != nullptr && !bitmap->awaits_picture &&
         std::any_of(bitmap->pixels.begin(), bitmap->pixels.end(),
                     [](uint32_t pixel) { return pixel != 0; });
}

}  // namespace plinovo_test
