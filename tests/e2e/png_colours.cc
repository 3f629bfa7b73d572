// png_colours: counts the distinct colours a PNG file shows along a horizontal line.
// Usage: png_colours <png file> <y> <x from> <x to> <step> [line]
// Prints the count (points outside the picture are skipped), or with "line" the colours along
// the line in order (RRGGBB, one per point), so two pictures of one place can be compared.
// Exit status 0 when the file was read. The real-window test uses it to tell a slot showing
// video (many colours) from one showing its still background, and moving video from a still.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "tests/e2e/png_pixels.h"

int main(int argc, char** argv) {
  const bool line = argc == 7 && std::strcmp(argv[6], "line") == 0;
  if (argc != 6 && !line) {
    std::fprintf(stderr, "usage: %s <png file> <y> <x from> <x to> <step> [line]\n", argv[0]);
    return 2;
  }
  cairo_surface_t* surface = e2e::ReadPng("png_colours", argv[1]);
  if (surface == nullptr) return 1;
  const int y = std::atoi(argv[2]), from = std::atoi(argv[3]), to = std::atoi(argv[4]);
  const int step = std::max(1, std::atoi(argv[5]));
  std::set<uint32_t> colours;
  for (int x = from; x <= to; x += step) {
    uint32_t rgb = 0;
    if (!e2e::PixelAt(surface, x, y, &rgb)) continue;
    colours.insert(rgb);
    if (line) std::printf("%06X ", rgb);
  }
  if (line)
    std::printf("\n");
  else
    std::printf("%zu\n", colours.size());
  cairo_surface_destroy(surface);
  return 0;
}
