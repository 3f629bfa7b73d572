// Pictures of <img> elements: the size a page shows one at, and the decoding of fetched bytes.
// Pictures fetched over HTTP arrive as bytes: decoded here by the gdi layer's readers into 32-bit
// premultiplied bitmaps like the gdi layer's own. UI thread (the bitmap belongs to the caller);
// ImageFit and DecodeSizeFor on any thread.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/gdi/gdi.h"

namespace platform::ctl::html {

struct ComputedStyle;

// How a page sizes a picture: the width and height it gives (-1: the picture's own, or in its
// proportions when only the other is given), then the bounds it shrinks to fit whole, in its
// own proportions (-1: none).
struct ImageFit {
  int width = -1;
  int height = -1;
  int max_width = -1;
  int max_height = -1;
  // The size a picture of `natural` size is shown at.
  SIZE Shown(SIZE natural) const;
  bool operator==(const ImageFit&) const = default;
};
ImageFit ImageFitOf(const ComputedStyle& style);

// The size to decode a picture of `natural` size at so that it is drawn at every one of `fits`
// from no more pixels than the largest of them shows (each side the largest they show, at
// least 1), or {0, 0} for its own size: no fits, or a fit that shows it whole or larger.
SIZE DecodeSizeFor(const std::vector<ImageFit>& fits, SIZE natural);

// The first frame of the picture, or null when the bytes are no picture the gdi layer reads.
HBITMAP DecodeImageBytes(std::string_view bytes, SIZE* size);

}  // namespace platform::ctl::html
