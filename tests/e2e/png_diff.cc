// png_diff: counts the pixels that differ between two PNG files inside a rectangle.
// Usage: png_diff <a.png> <b.png> <x> <y> <width> <height> [<x> <y> <width> <height>]...
// Prints the count (points outside either picture, and inside any of the further rectangles,
// are skipped). Exit status 0 when both files were read. The real-window test uses it to tell a
// moving strip from a still one, and to compare a window's pixels apart from its live figures.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/e2e/png_pixels.h"

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 7) % 4 != 0) {
    std::fprintf(stderr,
                 "usage: %s <a.png> <b.png> <x> <y> <width> <height> "
                 "[<x> <y> <width> <height> left out]...\n",
                 argv[0]);
    return 2;
  }
  std::vector<e2e::Box> left_out;
  for (int i = 7; i + 3 < argc; i += 4)
    left_out.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                        std::atoi(argv[i + 3])});
  cairo_surface_t* a = e2e::ReadPng("png_diff", argv[1]);
  cairo_surface_t* b = a ? e2e::ReadPng("png_diff", argv[2]) : nullptr;
  if (b == nullptr) {
    if (a) cairo_surface_destroy(a);
    return 1;
  }
  const e2e::Box box{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6])};
  std::printf("%ld\n", e2e::DifferingPixels(a, b, box, left_out));
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return 0;
}
