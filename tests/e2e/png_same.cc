// png_same: counts the pixels that differ between two PNG files inside a rectangle (the same
// coordinates in both). Usage: png_same <a.png> <b.png> <x> <y> <width> <height>
// Prints the count (points outside either picture are skipped). Exit status 0 when both files
// were read. The real-window test uses it to see that a window uncovered on the desktop shows
// its own pixels again, not what covered it.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

namespace {

cairo_surface_t* Read(const char* path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
  std::fprintf(stderr, "png_same: cannot read %s\n", path);
  cairo_surface_destroy(surface);
  return nullptr;
}

unsigned PixelAt(cairo_surface_t* s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const auto* row =
      reinterpret_cast<const unsigned*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
  return row[x] & 0xFFFFFFu;
}

bool Inside(cairo_surface_t* s, int x, int y) {
  return x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) &&
         y < cairo_image_surface_get_height(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s <a.png> <b.png> <x> <y> <width> <height>\n", argv[0]);
    return 2;
  }
  cairo_surface_t* a = Read(argv[1]);
  cairo_surface_t* b = a ? Read(argv[2]) : nullptr;
  if (!a || !b) {
    if (a) cairo_surface_destroy(a);
    return 1;
  }
  const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
  const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
  long differing = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (Inside(a, x, y) && Inside(b, x, y) && PixelAt(a, x, y) != PixelAt(b, x, y)) ++differing;
  std::printf("%ld\n", differing);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return 0;
}
