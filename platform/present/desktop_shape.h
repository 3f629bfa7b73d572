// Window shapes on the desktop: a borderless SDL window cut to a set of rectangles (its window
// region), through the X server's shape extension on SDL's X11 window. Outside the shape the
// desktop shows what lies below, and clicks there reach the windows below.
//
// Threads: UI thread, after SDL's video subsystem was started.
#pragma once

#include <SDL.h>

#include <vector>

namespace platform::present {

struct ShapeRect {
  int x = 0;  // window coordinates
  int y = 0;
  int width = 0;
  int height = 0;
};

// Cuts `window` to `rects`, or gives it back its whole rectangle when `rects` is null. False
// when the desktop has no shapes (not X11, or no shape extension): the window stays rectangular.
bool ApplyDesktopShape(SDL_Window* window, const std::vector<ShapeRect>* rects);

}  // namespace platform::present
