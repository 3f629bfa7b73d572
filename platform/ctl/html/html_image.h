// Pictures fetched over HTTP arrive as bytes: decoded here through gdk-pixbuf into 32-bit
// premultiplied bitmaps like the gdi layer's own. UI thread (the bitmap belongs to the caller).
#pragma once

#include <string_view>

#include "platform/base/win_handles.h"
#include "platform/gdi/gdi.h"

namespace platform::ctl::html {

// The first frame of the picture, or null when the bytes are no picture gdk-pixbuf reads.
HBITMAP DecodeImageBytes(std::string_view bytes, SIZE* size);

}  // namespace platform::ctl::html
