// x11_wait_change: watches a window until a rectangle of it differs from a PNG file, and says
// when it first saw it differ.
// Usage: x11_wait_change <window id> <reference.png> <x> <y> <width> <height> <timeout ms>
//                        <png file>
// Prints "ready" once it watches the window and has looked at it the first time (a script
// starts what it measures after that line, so that this program's own start is not counted),
// then "changed <ms>" with the wall clock (milliseconds since the epoch, as `date +%s%N` / 10^6)
// right after the look that differed, and saves that look to the PNG file. Exit status 0 when
// it saw a change; 1 with "unchanged" when the timeout passed first (the last look is saved);
// 2 on bad arguments, a reference it cannot read or a server without the DAMAGE extension.
// DISPLAY names the server.
//
// It sleeps until the X server reports that something was drawn into the window (the DAMAGE
// extension's notices) and looks at the window's pixels then, so a window that draws nothing
// costs no looks. One process watching: a screenshot program started per look costs its start each
// time, which on a busy machine is longer than what is measured.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/e2e/png_pixels.h"

namespace {

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A window gone while it is watched is an answer ("no such window"), not the end of the program
// that the default handler would make of the X error.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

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

// Sleeps until the server reports damage `damage` (an event of type `notify`) or the wall clock
// reaches `end`; false when the time ran out first. Notices already queued count.
bool WaitForDamage(Display* display, int notify, Damage damage, int64_t end) {
  for (;;) {
    bool damaged = false;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      damaged = damaged || (event.type == notify &&
                            reinterpret_cast<const XDamageNotifyEvent&>(event).damage == damage);
    }
    if (damaged) return true;
    const int64_t left = end - WallMs();
    if (left <= 0) return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(left));
  }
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
  const e2e::Box box{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6])};
  const int64_t timeout_ms = std::atoll(argv[7]);
  const char* out = argv[8];
  cairo_surface_t* reference = e2e::ReadPng("x11_wait_change", argv[2]);
  if (reference == nullptr) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_wait_change: cannot open the display\n");
    cairo_surface_destroy(reference);
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  // One notice each time the window's damage goes from none to some; taking the damage away
  // before each look asks for the next notice, so what is drawn after a look began is reported.
  int damage_events = 0, damage_errors = 0;
  if (!XDamageQueryExtension(display, &damage_events, &damage_errors)) {
    std::fprintf(stderr, "x11_wait_change: the server has no DAMAGE extension\n");
    XCloseDisplay(display);
    cairo_surface_destroy(reference);
    return 2;
  }
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  int status = 1;
  const int64_t end = WallMs() + timeout_ms;
  for (bool first = true;; first = false) {
    XDamageSubtract(display, damage, None, None);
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
    const bool changed = e2e::DifferingPixels(reference, now, box, {}, 1) > 0;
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
    // At the end of the time one more look, the last, is taken and saved.
    WaitForDamage(display, damage_events + XDamageNotify, damage, end);
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  cairo_surface_destroy(reference);
  return status;
}
