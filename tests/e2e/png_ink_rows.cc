// png_ink_rows: the rows of a rectangle of a PNG file that hold ink: points that stand out from
// the rectangle's commonest colour (the background it is drawn on).
// Usage: png_ink_rows <png file> <x> <y> <width> <height>
// Prints the first and the last such row (picture coordinates), or "none". Exit status 0 when
// the file was read. The real-window test compares where a check box and its label are drawn.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "tests/e2e/png_pixels.h"

namespace {

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <png file> <x> <y> <width> <height>\n", argv[0]);
    return 2;
  }
  cairo_surface_t* surface = e2e::ReadPng("png_ink_rows", argv[1]);
  if (surface == nullptr) return 1;
  const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
  const int w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  std::map<uint32_t, int> counts;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      uint32_t rgb = 0;
      if (e2e::PixelAt(surface, x, y, &rgb)) ++counts[rgb];
    }
  uint32_t background = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts)
    if (n > most) most = n, background = rgb;
  constexpr int kInk = 96;  // summed over the three channels
  int first = -1, last = -1;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      uint32_t rgb = 0;
      if (!e2e::PixelAt(surface, x, y, &rgb) || Distance(rgb, background) < kInk) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  if (first < 0)
    std::printf("none\n");
  else
    std::printf("%d %d\n", first, last);
  cairo_surface_destroy(surface);
  return 0;
}
