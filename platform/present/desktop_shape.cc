#include "platform/present/desktop_shape.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <climits>

// Last: the X11 headers define macros (None, Bool, Status...) that nothing above may see.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace platform::present {
namespace {

short ClampShort(int v) { return static_cast<short>(std::clamp(v, SHRT_MIN, SHRT_MAX)); }
unsigned short ClampSize(int v) { return static_cast<unsigned short>(std::clamp(v, 0, USHRT_MAX)); }

}  // namespace

bool ApplyDesktopShape(SDL_Window* window, const std::vector<ShapeRect>* rects) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  int event_base = 0, error_base = 0;
  if (!display || !XShapeQueryExtension(display, &event_base, &error_base)) return false;
  // The bounding shape decides what shows; the input shape, set alike, lets clicks outside
  // reach the windows below.
  constexpr int kKinds[] = {ShapeBounding, ShapeInput};
  if (!rects) {
    for (int kind : kKinds) XShapeCombineMask(display, xwindow, kind, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> xrects;
    xrects.reserve(rects->size());
    for (const ShapeRect& r : *rects)
      if (r.width > 0 && r.height > 0)
        xrects.push_back(XRectangle{ClampShort(r.x), ClampShort(r.y), ClampSize(r.width),
                                    ClampSize(r.height)});
    for (int kind : kKinds)
      XShapeCombineRectangles(display, xwindow, kind, 0, 0, xrects.data(),
                              static_cast<int>(xrects.size()), ShapeSet, Unsorted);
  }
  XFlush(display);
  return true;
}

}  // namespace platform::present
