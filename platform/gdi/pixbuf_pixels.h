// A decoded pixbuf's pixels in the form bitmaps keep them: 32-bit, premultiplied, top-down.
// Shared by every decoder that goes through the picture library.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gdi/image.h"

namespace platform::gdi {

// False for a pixbuf of a layout we do not take (not 8 bits a sample, fewer than 3 channels).
bool PixelsFromPixbuf(GdkPixbuf* pb, DecodedPicture* picture);

}  // namespace platform::gdi
