// png_colours: counts the distinct colours a PNG file shows along a horizontal line.
// Usage: png_colours <png file> <y> <x from> <x to> <step> [line]
// Prints the count (points outside the picture are skipped), or with "line" the colours along
// the line in order (RRGGBB, one per point), so two pictures of one place can be compared.
// Exit status 0 when the file was read. The real-window test uses it to tell a slot showing
// video (many colours) from one showing its still background, and moving video from a still.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

int main(int argc, char** argv) {
  const bool line = argc == 7 && std::strcmp(argv[6], "line") == 0;
  if (argc != 6 && !line) {
    std::fprintf(stderr, "usage: %s <png file> <y> <x from> <x to> <step> [line]\n", argv[0]);
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create_from_png(argv[1]);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "png_colours: cannot read %s\n", argv[1]);
    cairo_surface_destroy(surface);
    return 1;
  }
  const int y = std::atoi(argv[2]), from = std::atoi(argv[3]), to = std::atoi(argv[4]);
  const int step = std::max(1, std::atoi(argv[5]));
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::set<unsigned> colours;
  for (int x = from; x <= to && data != nullptr; x += step) {
    if (x < 0 || x >= width || y < 0 || y >= height) continue;
    const auto* row = reinterpret_cast<const unsigned*>(data + static_cast<size_t>(y) * stride);
    colours.insert(row[x] & 0xFFFFFFu);
    if (line) std::printf("%06X ", row[x] & 0xFFFFFFu);
  }
  if (line)
    std::printf("\n");
  else
    std::printf("%zu\n", colours.size());
  cairo_surface_destroy(surface);
  return 0;
}
