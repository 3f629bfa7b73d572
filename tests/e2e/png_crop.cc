// png_crop: saves a rectangle of a PNG file, enlarged, as another PNG file.
// Usage: png_crop <in.png> <x> <y> <width> <height> <scale> <out.png>
// Each pixel becomes a scale x scale square, so a person can see single pixels (fringes,
// text drawn twice). Exit status 0 when the crop was saved.
#include <cstdio>
#include <cstdlib>

#include "tests/e2e/png_pixels.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s <in.png> <x> <y> <width> <height> <scale> <out.png>\n",
                 argv[0]);
    return 2;
  }
  cairo_surface_t* in = e2e::ReadPng("png_crop", argv[1]);
  if (in == nullptr) return 1;
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]), scale = std::atoi(argv[6]);
  if (w <= 0 || h <= 0 || scale <= 0 || scale > 16) {
    std::fprintf(stderr, "png_crop: bad rectangle or scale\n");
    cairo_surface_destroy(in);
    return 2;
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w * scale, h * scale);
  cairo_t* cr = cairo_create(out);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, in, -x, -y);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  const bool saved = cairo_surface_write_to_png(out, argv[7]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  cairo_surface_destroy(in);
  if (!saved) std::fprintf(stderr, "png_crop: cannot write %s\n", argv[7]);
  return saved ? 0 : 1;
}
