/*
 * Paints the options dialog's pictures onto a device context with flat fills, one-pixel frames and
 * discs. The page icons are cleared to kKey and then built up in layers, so later shapes cover
 * parts of earlier ones and the order of calls matters. Their coordinates are fixed, laid out for
 * the 16 x 16 size in the skin table, while the tab strip and backgrounds take edges from width
 * and height.
 */
#include "tools/skingen/OptionsSkin.h"

#include <initializer_list>

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kSelected = RGB(52, 140, 200);

// Right and bottom are exclusive, as in Fill, so the far edges are drawn at right - 1 and bottom -
// 1.
void Frame(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  Fill(dc, left, top, right, top + 1, colour);
  Fill(dc, left, bottom - 1, right, bottom, colour);
  Fill(dc, left, top, left + 1, bottom, colour);
  Fill(dc, right - 1, top, right, bottom, colour);
}

void Disc(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  // Ellipse outlines with the selected pen, so a pen of the fill colour keeps a foreign edge off
  // the disc.
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Ellipse(dc, left, top, right, bottom);
  // The old objects go back first, because a pen or brush must not be deleted while a DC still
  // holds it.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Every icon starts transparent.
void Clear(HDC dc, int width, int height) { Fill(dc, 0, 0, width, height, kKey); }

}  // namespace

void DrawOptionSeparator(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 0, height / 2, width, height / 2 + 1, kLine);
}

// A rounded blue bar; the window stretches its middle column.
void DrawOptionItemBack(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kSelected);
  // Keying one pixel per corner makes the rounding; at 20 x 22 these are columns 0 and 19 of rows
  // 0 and 21.
  for (int y : {0, height - 1})
    for (int x : {0, width - 1}) SetPixel(dc, x, y, kKey);
}

void DrawProfileIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Disc(dc, 5, 1, 11, 7, kBorder);
  Disc(dc, 2, 8, 14, 18, kLine);
  // Cuts the lower disc off at row 14, leaving its upper part as shoulders.
  Fill(dc, 0, 14, width, height, kKey);
}

void DrawFolderIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Fill(dc, 1, 3, 7, 5, RGB(230, 170, 40));
  Fill(dc, 1, 5, 15, 14, RGB(245, 200, 70));
  Frame(dc, 1, 5, 15, 14, RGB(190, 130, 20));
}

void DrawSystemIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Disc(dc, 2, 2, 14, 14, kLine);
  Disc(dc, 6, 6, 10, 10, kWhite);
}

void DrawMixerIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  for (int i = 0; i < 3; ++i) {
    const int x = 3 + i * 5;
    Fill(dc, x, 2, x + 1, 14, kBorder);
    // Each knob is 5 x 3 and sits 3 rows lower than the one before: rows 4, 7 and 10. Drawn after
    // its rail, it covers it.
    Fill(dc, x - 2, 4 + i * 3, x + 3, 7 + i * 3, kLine);
  }
}

void DrawMicIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Disc(dc, 5, 1, 11, 10, kLine);
  Fill(dc, 7, 10, 9, 14, kBorder);
  Fill(dc, 4, 14, 12, 15, kBorder);
}

void DrawVideoIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Fill(dc, 1, 4, 11, 12, kLine);
  Fill(dc, 11, 6, 15, 10, kBorder);
}

void DrawPasswordIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Frame(dc, 4, 1, 12, 9, kBorder);
  // The body starts at row 7 and hides the frame's lower edge at row 8, leaving an open shackle.
  Fill(dc, 2, 7, 14, 15, RGB(230, 170, 40));
  Fill(dc, 7, 9, 9, 13, kBorder);
}

void DrawShieldIcon(HDC dc, int width, int height) {
  Clear(dc, width, height);
  Fill(dc, 3, 1, 13, 9, RGB(60, 170, 90));
  // The same green as the block above, so the two merge into one shape with a rounded foot.
  Disc(dc, 3, 4, 13, 15, RGB(60, 170, 90));
  Fill(dc, 7, 4, 9, 11, kWhite);
}

void DrawBirthdayIcon(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 3, 8, width - 3, height - 1, RGB(240, 120, 150));
  Fill(dc, width / 2 - 1, 2, width / 2 + 1, 8, RGB(230, 170, 40));
}

// Four tabs side by side: normal, hover, pressed, disabled.
void DrawMemberTabStrip(HDC dc, int width, int height) {
  const int tab = width / 4;
  const COLORREF faces[] = {kCaptionLight, RGB(235, 250, 255), kWhite, RGB(220, 220, 220)};
  for (int i = 0; i < 4; ++i) {
    Fill(dc, i * tab, 0, (i + 1) * tab, height, faces[i]);
    // With height + 1 the bottom edge falls outside the picture, so the tabs stay open below.
    Frame(dc, i * tab, 0, (i + 1) * tab, height + 1, kLine);
  }
}

void DrawHeaderBack(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 0, 0, width, 25, kCaptionLight);
  // The border lines come after the caption band, which would otherwise cover their top 25 rows.
  Fill(dc, 0, 0, 1, height, kLine);
  Fill(dc, width - 1, 0, width, height, kLine);
  Fill(dc, 0, height - 1, width, height, kLine);
}

void DrawTabSeparator(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 0, 0, 1, height, kLine);
}

}  // namespace skingen
