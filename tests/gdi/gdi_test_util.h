// A memory DC over a colour bitmap, filled with one colour, for pixel tests.
#pragma once

#include "platform/gdi/gdi.h"

// Owns the DC and the bitmap selected into it until destruction. Copying is deleted because two
// owners would free the same handles twice.
struct Canvas {
  Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, with row 0 first in memory.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    Fill(fill);
  }
  ~Canvas() {
    // A bitmap cannot be deleted properly while selected, so the DC gets its first one back
    // beforehand.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, width, height};
    POINT org;
    // A moved origin would shift the fill, so it is zeroed and then restored.
    SetViewportOrgEx(dc, 0, 0, &org);
    FillRect(dc, &r, b);
    SetViewportOrgEx(dc, org.x, org.y, nullptr);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Bounding box of the pixels that differ from `background` (empty when none).
  RECT InkBox(COLORREF background) const {
    // Starts inside out so the first differing pixel sets all four sides: one at (3, 1) gives {3,
    // 1, 4, 2}, right and bottom exclusive.
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (GetPixel(dc, x, y) != background) {
          if (x < box.left) box.left = x;
          if (y < box.top) box.top = y;
          if (x + 1 > box.right) box.right = x + 1;
          if (y + 1 > box.bottom) box.bottom = y + 1;
        }
    if (box.right == 0) box = RECT{0, 0, 0, 0};
    return box;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width, height;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};
