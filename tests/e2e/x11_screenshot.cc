// x11_screenshot: saves what an X server shows as a PNG file.
// Usage: x11_screenshot <png file> [window id]   (DISPLAY names the server; default: the root)
// Exit status 0 when the file was written.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <png file> [window id]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_screenshot: cannot open the display\n");
    return 1;
  }
  Window window = argc == 3 ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0))
                            : DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "x11_screenshot: no such window\n");
    XCloseDisplay(display);
    return 1;
  }
  cairo_surface_t* surface = cairo_xlib_surface_create(display, window, attributes.visual,
                                                       attributes.width, attributes.height);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  XCloseDisplay(display);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "x11_screenshot: %s\n", cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
