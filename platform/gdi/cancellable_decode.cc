#include "platform/gdi/cancellable_decode.h"

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"

namespace platform::gdi {

bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side, SIZE shown) {
  *out = DecodedPicture();
  DecodeClock clock(PictureDecodeBudgets().worker_ns);
  PictureBounds bounds;
  bounds.max_side = max_side;
  // Without a size the picture is shown at its own: it is read straight into the picture given.
  bounds.scale_width = shown.cx > 0 && shown.cy > 0 ? shown.cx : kMaxPictureSide;
  bounds.scale_height = shown.cx > 0 && shown.cy > 0 ? shown.cy : kMaxPictureSide;
  DecodePlan plan;
  if (!PlanDecode(bytes, length, bounds, &plan) || stop()) return false;
  return DecodePlanned(plan, bounds, &stop, &clock, out);
}

}  // namespace platform::gdi
