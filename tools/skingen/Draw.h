// The drawing steps and palette the skin pictures share: the site's blues (the same the windows
// use for their text and lines), magenta for what a window cuts out, and a few GDI primitives.
#pragma once

#include <initializer_list>

#include "platform/gdi/gdi.h"

namespace skingen {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBorder = RGB(27, 86, 132);
constexpr COLORREF kLine = RGB(64, 154, 190);
constexpr COLORREF kCaption = RGB(143, 215, 237);
constexpr COLORREF kCaptionLight = RGB(216, 246, 255);
constexpr COLORREF kClient = RGB(240, 247, 253);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(190, 190, 190);

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// A line from (x1, y1) to (x2, y2), both ends included.
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
// The one-pixel border just inside the rectangle.
void Outline(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// A polygon filled and edged in one colour.
void Polygon(HDC dc, std::initializer_list<POINT> points, COLORREF colour);
// A top-to-bottom wash from `from` to `to`.
void VerticalGradient(HDC dc, int left, int top, int right, int bottom, COLORREF from,
                      COLORREF to);

}  // namespace skingen
