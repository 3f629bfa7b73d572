// Drawing helpers shared by the client's windows: copying skin bitmaps (plain, stretched and
// colour-keyed), outlines, bitmap sizes, the UI font factory and two-state text pictures.
//
// Device contexts and bitmaps belong to the caller; every helper makes and deletes its own
// memory DCs and puts back what it selected. Skin pictures mark transparent pixels with
// magenta, RGB(255, 0, 255) (kSkinKeyColor). UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"
#include "platform/gdi/gdi.h"

constexpr COLORREF kSkinKeyColor = RGB(255, 0, 255);

// Copies the (width x height) part of the bitmap at (src_x, src_y) to (x, y), SRCCOPY.
void DrawBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int src_x,
                int src_y);
// Stretches the source part into the target rectangle, SRCCOPY; the target's stretch mode is
// left as it is.
void StretchDrawBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int src_x,
                       int src_y, int src_width, int src_height);
// Copies the part, leaving the target unchanged where the source has the key colour. Uses the
// monochrome mask technique (AND the mask, OR the masked picture), not TransparentBlt.
void DrawBitmapTransparent(HDC target, int x, int y, int width, int height, HBITMAP bitmap,
                           int src_x, int src_y, COLORREF key);
// Outline of the rectangle with the DC's current pen, through all four corners back to the
// start (right and bottom are the line ends, as LineTo draws them).
void DrawRectFrame(HDC dc, const RECT& rect);
// (width, height) of the object's bitmap; (0, 0) when it holds none.
CSize GetBitmapSize(const CBitmap* bitmap);
// False when the DC or the bitmap handle is missing. With src_width and src_height both
// non-zero a stretched copy in COLORONCOLOR mode (the previous mode is put back), otherwise a
// plain copy of width x height from (src_x, src_y).
bool DrawBitmapEx(const CBitmap* bitmap, CDC* dc, int x, int y, int width, int height, int src_x,
                  int src_y, int src_width, int src_height);
// A new font: height, weight, width and underline as given, GB2312, face "SimSun", everything
// else zero. The caller deletes it.
HFONT CreateUIFont(int height, int weight, int width, bool underline);
// A two-state text picture: the text measured on one line; the picture is that wide and twice
// as high, filled with the background colour, the text in `first` on the upper half and in
// `second` on the lower half (each with a 1-pixel outline in its colour when `frame` is set).
// Any bitmap the object held is deleted first. False for a null text.
bool CreateTextBitmap(const WCHAR* text, HFONT font, COLORREF first, COLORREF second,
                      COLORREF background, CBitmap* bitmap, bool frame);

// The same with the class library's objects.
inline void DrawBitmap(CDC* target, int x, int y, int width, int height, HBITMAP bitmap, int src_x,
                       int src_y) {
  DrawBitmap(target ? target->m_hDC : nullptr, x, y, width, height, bitmap, src_x, src_y);
}
inline void StretchDrawBitmap(CDC* target, int x, int y, int width, int height, HBITMAP bitmap,
                              int src_x, int src_y, int src_width, int src_height) {
  StretchDrawBitmap(target ? target->m_hDC : nullptr, x, y, width, height, bitmap, src_x, src_y,
                    src_width, src_height);
}
inline void DrawBitmapTransparent(CDC* target, int x, int y, int width, int height, HBITMAP bitmap,
                                  int src_x, int src_y, COLORREF key) {
  DrawBitmapTransparent(target ? target->m_hDC : nullptr, x, y, width, height, bitmap, src_x,
                        src_y, key);
}
inline void DrawRectFrame(CDC* dc, const RECT& rect) {
  DrawRectFrame(dc ? dc->m_hDC : nullptr, rect);
}
