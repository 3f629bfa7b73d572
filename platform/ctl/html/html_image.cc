/*
 * Works out how large a page shows a picture and how small it may be decoded, and turns picture
 * bytes into a bitmap. ImageFitOf takes the limits from a computed style, Shown applies them to
 * the natural size, and DecodeSizeFor takes the largest result over several fits. DecodeImageBytes
 * stands apart: it takes no target size and reports the bitmap's own.
 */
#include "platform/ctl/html/html_image.h"

#include <algorithm>

#include "platform/ctl/html/html_style.h"
#include "platform/gdi/image.h"

namespace platform::ctl::html {

SIZE ImageFit::Shown(SIZE natural) const {
  long long w = width >= 0 ? width : natural.cx;
  long long h = height >= 0 ? height : natural.cy;
  // With only a width given, 400x300 at width 200 gets height 300 * 200 / 400 = 150. The products
  // are taken in long long so that large sides don't overflow.
  if (width >= 0 && height < 0 && natural.cx > 0) h = natural.cy * w / natural.cx;
  if (height >= 0 && width < 0 && natural.cy > 0) w = natural.cx * h / natural.cy;
  // A bound shrinks the picture to fit it whole, in its own proportions.
  if (max_width >= 0 && w > max_width) {
    h = h * max_width / w;
    w = max_width;
  }
  // Works on what the width bound left: 400x300 with bounds 200 and 100 becomes 200x150, then
  // 133x100. The side divided by is above a bound of at least 0, so it is never zero.
  if (max_height >= 0 && h > max_height) {
    w = w * max_height / h;
    h = max_height;
  }
  return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

ImageFit ImageFitOf(const ComputedStyle& style) {
  return ImageFit{style.width, style.height, style.max_width, style.max_height};
}

SIZE DecodeSizeFor(const std::vector<ImageFit>& fits, SIZE natural) {
  if (fits.empty() || natural.cx <= 0 || natural.cy <= 0) return SIZE{0, 0};
  SIZE most{1, 1};
  for (const ImageFit& fit : fits) {
    const SIZE shown = fit.Shown(natural);
    most.cx = std::max(most.cx, shown.cx);
    most.cy = std::max(most.cy, shown.cy);
  }
  if (most.cx >= natural.cx && most.cy >= natural.cy) return SIZE{0, 0};
  return SIZE{std::min(most.cx, natural.cx), std::min(most.cy, natural.cy)};
}

HBITMAP DecodeImageBytes(std::string_view bytes, SIZE* size) {
  HBITMAP bitmap = platform::gdi::LoadImageBytes(bytes.data(), bytes.size());
  BITMAP info{};
  // The size is written only for a bitmap that could be read and described; otherwise the caller's
  // values stay as they were.
  if (bitmap && GetObjectW(bitmap, sizeof info, &info) != 0) {
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
  }
  return bitmap;
}

}  // namespace platform::ctl::html
