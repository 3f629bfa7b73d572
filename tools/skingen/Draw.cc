/*
 * Wraps the GDI calls that the skin painters share, each function creating its own pen or brush
 * and deleting it before it returns. Rectangles exclude their right and bottom edges, while lines
 * include both end points.
 */
#include "tools/skingen/Draw.h"

namespace skingen {

void Fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
  // LineTo leaves out the last pixel, so it is set here.
  SetPixel(dc, x2, y2, colour);
}

void Outline(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  // The - 1 turns the excluded edges into the last painted pixels: an outline from 0 to 4 draws on
  // columns 0 and 3.
  Line(dc, left, top, right - 1, top, colour);
  Line(dc, right - 1, top, right - 1, bottom - 1, colour);
  Line(dc, right - 1, bottom - 1, left, bottom - 1, colour);
  Line(dc, left, bottom - 1, left, top, colour);
}

// The outline uses the fill colour, so edge pixels belong to the shape. GDI joins the last point
// to the first.
void Polygon(HDC dc, std::initializer_list<POINT> points, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  ::Polygon(dc, points.begin(), static_cast<int>(points.size()));
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void VerticalGradient(HDC dc, int left, int top, int right, int bottom, COLORREF from,
                      COLORREF to) {
  // GradientFill takes 16-bit channels, so each 8-bit value moves to the high byte: 255 becomes
  // 65280.
  TRIVERTEX v[2] = {
      {left, top, static_cast<COLOR16>(GetRValue(from) << 8),
       static_cast<COLOR16>(GetGValue(from) << 8), static_cast<COLOR16>(GetBValue(from) << 8), 0},
      {right, bottom, static_cast<COLOR16>(GetRValue(to) << 8),
       static_cast<COLOR16>(GetGValue(to) << 8), static_cast<COLOR16>(GetBValue(to) << 8), 0}};
  // The two numbers are indexes into v: the upper left corner and the lower right one.
  GRADIENT_RECT rect{0, 1};
  GradientFill(dc, v, 2, &rect, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace skingen
