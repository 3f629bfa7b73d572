// The pixels of the pictures the screenshot tools read: a PNG file read whole, the colour of one
// point, and how many points of a rectangle two pictures differ in. Header-only, since each tool
// is a program of one source file.
#pragma once

#include <cairo.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace e2e {

struct Box {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The PNG file at `path` as an image surface, or null (with a line naming `tool` and the file on
// stderr) when it cannot be read.
inline cairo_surface_t* ReadPng(const char* tool, const char* path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) return surface;
  std::fprintf(stderr, "%s: cannot read %s\n", tool, path);
  cairo_surface_destroy(surface);
  return nullptr;
}

// The colour (0xRRGGBB) of point x, y of an image surface in RGB24 or ARGB32; false for a point
// outside the picture.
inline bool PixelAt(cairo_surface_t* surface, int x, int y, uint32_t* rgb) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface))
    return false;
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  uint32_t p = 0;
  std::memcpy(&p, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  *rgb = p & 0xFFFFFF;
  return true;
}

// How many points of `box` differ in colour between `a` and `b`, counting up to `enough` at the
// most; points outside either picture, or inside any box of `left_out`, are passed over.
inline long DifferingPixels(cairo_surface_t* a, cairo_surface_t* b, const Box& box,
                            const std::vector<Box>& left_out = {}, long enough = LONG_MAX) {
  long differ = 0;
  for (int y = box.y; y < box.y + box.h; ++y) {
    for (int x = box.x; x < box.x + box.w; ++x) {
      uint32_t pa = 0, pb = 0;
      if (!PixelAt(a, x, y, &pa) || !PixelAt(b, x, y, &pb) || pa == pb) continue;
      bool skipped = false;
      for (const Box& out : left_out) skipped = skipped || out.Holds(x, y);
      if (!skipped && ++differ >= enough) return differ;
    }
  }
  return differ;
}

}  // namespace e2e
