// A plain top-level test window (DefWindowProcW) and reading its painted pixels.
#pragma once

#include "platform/gdi/surface.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/window.h"

namespace media_test {

// Gives the media tests a window to draw on and reads back the colour that landed in it. The
// window class is registered once, on the first call, and a failed registration makes later calls
// return null too.
inline HWND MakeWindow(int width, int height) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"MediaTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, u"MediaTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
}

inline COLORREF PixelAt(HWND top, int x, int y) {
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(top), &w, &h, &stride);
  if (!px || x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
  // Stride is in bytes: 320 makes row 2 start at index 160.
  const uint32_t v = px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + size_t(x)];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

}  // namespace media_test
