#include "platform/ctl/html/html_image.h"

#include "platform/gdi/image.h"

namespace platform::ctl::html {

HBITMAP DecodeImageBytes(std::string_view bytes, SIZE* size) {
  HBITMAP bitmap = platform::gdi::LoadImageBytes(bytes.data(), bytes.size());
  BITMAP info{};
  if (bitmap && GetObjectW(bitmap, sizeof info, &info) != 0) {
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
  }
  return bitmap;
}

}  // namespace platform::ctl::html
