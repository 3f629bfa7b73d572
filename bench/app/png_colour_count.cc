// png_colour_count: counts the pixels of a PNG file, inside a rectangle, near a colour.
//
//   png_colour_count <png file> <x> <y> <width> <height> <RRGGBB> <tolerance>
//
// A pixel counts when each of its channels is within <tolerance> of the colour's. Prints the
// count (points outside the picture are skipped); exit status 0 when the file was read. The
// long-line flood bench tells its red lines in the chat view from every other text this way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "tests/e2e/png_pixels.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s <png file> <x> <y> <width> <height> <RRGGBB> <tolerance>\n",
                 argv[0]);
    return 2;
  }
  cairo_surface_t* surface = e2e::ReadPng("png_colour_count", argv[1]);
  if (surface == nullptr) return 1;
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  const long colour = std::strtol(argv[6], nullptr, 16);
  const int tolerance = std::atoi(argv[7]);
  long count = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      uint32_t p = 0;
      if (!e2e::PixelAt(surface, x, y, &p)) continue;
      bool near = true;
      for (int shift : {16, 8, 0}) {
        const int got = static_cast<int>((p >> shift) & 0xFF);
        const int want = static_cast<int>((colour >> shift) & 0xFF);
        near = near && std::abs(got - want) <= tolerance;
      }
      if (near) ++count;
    }
  }
  std::printf("%ld\n", count);
  cairo_surface_destroy(surface);
  return 0;
}
