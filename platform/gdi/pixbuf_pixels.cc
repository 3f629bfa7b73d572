/*
 * Copies an 8-bit pixbuf row by row into 0xAARRGGBB words, multiplying colour by alpha; a refused
 * pixbuf leaves the picture untouched.
 */
#include "platform/gdi/pixbuf_pixels.h"

#include <cstdint>

namespace platform::gdi {

bool PixelsFromPixbuf(GdkPixbuf* pb, DecodedPicture* picture) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  if (w <= 0 || h <= 0 || gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) return false;
  picture->width = w;
  picture->height = h;
  picture->pixels.resize(static_cast<size_t>(w) * h);
  const guchar* pixels = gdk_pixbuf_read_pixels(pb);
  const int stride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < h; ++y) {
    // Rows start a stride apart, which can exceed w × channels because of padding.
    const guchar* in = pixels + static_cast<size_t>(y) * stride;
    uint32_t* out = picture->pixels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, in += channels) {
      uint32_t r = in[0], g = in[1], b = in[2], a = alpha ? in[3] : 255;
      if (a != 255) {
        // Adding 127 rounds to the nearest: 201 at alpha 128 is 25728 / 255, about 100.9, and
        // gives 101.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

}  // namespace platform::gdi
