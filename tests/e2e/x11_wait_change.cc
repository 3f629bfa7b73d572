// x11_wait_change: looks at a window again and again until a rectangle of it differs from a
// PNG file, and says when it first saw it differ.
// Usage: x11_wait_change <window id> <reference.png> <x> <y> <width> <height> <timeout ms>
//                        <png file>
// Prints "ready" once it has looked at the window the first time (a script starts what it
// measures after that line, so that this program's own start is not counted), then
// "changed <ms>" with the wall clock (milliseconds since the epoch, as `date +%s%N` / 10^6)
// right after the look that differed, and saves that look to the PNG file. Exit status 0 when
// it saw a change; 1 with "unchanged" when the timeout passed first (the last look is saved);
// 2 on bad arguments or a reference it cannot read. DISPLAY names the server.
//
// One process looking every few milliseconds: a screenshot program started per look costs its
// start each time, which on a busy machine is longer than what is measured.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The window's pixels now, as an image surface (null when it cannot be read).
cairo_surface_t* Look(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return nullptr;
  cairo_surface_t* shown = cairo_xlib_surface_create(display, window, attributes.visual,
                                                     attributes.width, attributes.height);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, shown, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_flush(image);
  return image;
}

bool Differs(cairo_surface_t* a, cairo_surface_t* b, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      if (x < 0 || y < 0) continue;
      if (x >= cairo_image_surface_get_width(a) || y >= cairo_image_surface_get_height(a)) continue;
      if (x >= cairo_image_surface_get_width(b) || y >= cairo_image_surface_get_height(b)) continue;
      uint32_t pa = 0, pb = 0;
      std::memcpy(
          &pa, cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + x * 4, 4);
      std::memcpy(
          &pb, cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b) + x * 4, 4);
      if ((pa & 0xFFFFFF) != (pb & 0xFFFFFF)) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::fprintf(stderr,
                 "usage: %s <window id> <reference.png> <x> <y> <width> <height> <timeout ms> "
                 "<png file>\n",
                 argv[0]);
    return 2;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
  const int64_t timeout_ms = std::atoll(argv[7]);
  const char* out = argv[8];
  cairo_surface_t* reference = cairo_image_surface_create_from_png(argv[2]);
  if (cairo_surface_status(reference) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "x11_wait_change: cannot read %s\n", argv[2]);
    cairo_surface_destroy(reference);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_wait_change: cannot open the display\n");
    cairo_surface_destroy(reference);
    return 1;
  }
  int status = 1;
  const int64_t end = WallMs() + timeout_ms;
  for (bool first = true;; first = false) {
    cairo_surface_t* now = Look(display, window);
    const int64_t seen = WallMs();
    if (now == nullptr) {
      std::fprintf(stderr, "x11_wait_change: no such window\n");
      break;
    }
    if (first) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    const bool changed = Differs(reference, now, x, y, w, h);
    if (changed || seen >= end) {
      cairo_surface_write_to_png(now, out);
      cairo_surface_destroy(now);
      if (changed)
        std::printf("changed %lld\n", static_cast<long long>(seen));
      else
        std::printf("unchanged\n");
      status = changed ? 0 : 1;
      break;
    }
    cairo_surface_destroy(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(display);
  cairo_surface_destroy(reference);
  return status;
}
