// png_diff: counts the pixels that differ between two PNG files inside a rectangle.
// Usage: png_diff <a.png> <b.png> <x> <y> <width> <height> [<x> <y> <width> <height>]...
// Prints the count (points outside either picture, and inside any of the further rectangles,
// are skipped). Exit status 0 when both files were read. The real-window test uses it to tell a
// moving strip from a still one, and to compare a window's pixels apart from its live figures.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 7) % 4 != 0) {
    std::fprintf(stderr,
                 "usage: %s <a.png> <b.png> <x> <y> <width> <height> "
                 "[<x> <y> <width> <height> left out]...\n",
                 argv[0]);
    return 2;
  }
  struct Box {
    int x, y, w, h;
  };
  std::vector<Box> left_out;
  for (int i = 7; i + 3 < argc; i += 4)
    left_out.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                        std::atoi(argv[i + 3])});
  cairo_surface_t* a = cairo_image_surface_create_from_png(argv[1]);
  cairo_surface_t* b = cairo_image_surface_create_from_png(argv[2]);
  if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(b) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "png_diff: cannot read %s or %s\n", argv[1], argv[2]);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return 1;
  }
  const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
  const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
  long differ = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      if (x < 0 || y < 0) continue;
      if (x >= cairo_image_surface_get_width(a) || y >= cairo_image_surface_get_height(a)) continue;
      if (x >= cairo_image_surface_get_width(b) || y >= cairo_image_surface_get_height(b)) continue;
      bool skipped = false;
      for (const Box& box : left_out)
        skipped = skipped || (x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h);
      if (skipped) continue;
      uint32_t pa = 0, pb = 0;
      std::memcpy(
          &pa, cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + x * 4, 4);
      std::memcpy(
          &pb, cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b) + x * 4, 4);
      if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) ++differ;
    }
  }
  std::printf("%ld\n", differ);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return 0;
}
