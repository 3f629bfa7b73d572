#include "platform/gdi/cancellable_decode.h"

#include "platform/gdi/picture_feed.h"

namespace platform::gdi {
namespace {

// One piece of a PNG, GIF or BMP decodes to at most about two million pixels (a byte of a 1-bit
// PNG inflates to at most about 8,000 pixels, of a GIF to about 2,700). A JPEG is asked between
// rows of blocks by the JPEG library itself.
constexpr size_t kPiece = 256;

}  // namespace

bool DecodePictureUnlessStopped(const void* bytes, size_t length, DecodedPicture* out,
                                const std::function<bool()>& stop, int max_side) {
  *out = DecodedPicture();
  PictureBounds bounds;
  bounds.max_side = max_side;
  DecodePlan plan;
  if (!PlanDecode(bytes, length, bounds, &plan) || stop()) return false;
  return DecodePlanned(plan, bounds, kPiece, &stop, out);
}

}  // namespace platform::gdi
