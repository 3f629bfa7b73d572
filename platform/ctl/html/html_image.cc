#include "platform/ctl/html/html_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>

namespace platform::ctl::html {

HBITMAP DecodeImageBytes(std::string_view bytes, SIZE* size) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size(), nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  HBITMAP bitmap = nullptr;
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
      gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    if (width > 0 && height > 0 && width <= 8192 && height <= 8192 && channels >= 3)
      bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
      auto* out = static_cast<uint32_t*>(bits);
      for (int y = 0; y < height; ++y) {
        const guchar* row = src + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
          const guchar* p = row + static_cast<size_t>(x) * static_cast<size_t>(channels);
          const uint32_t a = alpha ? p[3] : 255;
          const uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
          out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
              (a << 24) | (r << 16) | (g << 8) | b;
        }
      }
      size->cx = width;
      size->cy = height;
    } else if (bitmap) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
  }
  g_object_unref(loader);
  return bitmap;
}

}  // namespace platform::ctl::html
