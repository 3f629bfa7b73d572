#include "tools/skingen/ZoneSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kRowLine = RGB(200, 224, 238);

void Disc(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, left, top, right, bottom);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

// A row: a vertical wash with a separator line at the bottom.
void ZoneRow(HDC dc, int width, int height, COLORREF top, COLORREF bottom) {
  VerticalGradient(dc, 0, 0, width, height - 1, top, bottom);
  Line(dc, 0, height - 1, width - 1, height - 1, kRowLine);
}

// A zone icon: a coloured disc with a white mark, magenta around it.
void ZoneIcon(HDC dc, int width, int height, COLORREF ground, int mark) {
  Fill(dc, 0, 0, width, height, kKey);
  Disc(dc, 1, 1, width - 1, height - 1, ground);
  const int cx = width / 2;
  const int cy = height / 2;
  switch (mark) {
    case 1:  // a star-like cross: the popular rooms
      Fill(dc, cx - 2, cy - 10, cx + 2, cy + 10, kWhite);
      Fill(dc, cx - 10, cy - 2, cx + 10, cy + 2, kWhite);
      break;
    case 2:  // a note: music
      Fill(dc, cx + 2, cy - 10, cx + 5, cy + 6, kWhite);
      Disc(dc, cx - 6, cy + 1, cx + 5, cy + 10, kWhite);
      break;
    case 3:  // a map pin: regions
      Disc(dc, cx - 7, cy - 11, cx + 7, cy + 3, kWhite);
      Fill(dc, cx - 1, cy + 2, cx + 1, cy + 11, kWhite);
      break;
    default:  // a question mark's dot and bar: no icon of its own
      Fill(dc, cx - 2, cy - 9, cx + 2, cy + 3, kWhite);
      Fill(dc, cx - 2, cy + 6, cx + 2, cy + 10, kWhite);
      break;
  }
}

}  // namespace

void DrawZoneRowNormal(HDC dc, int width, int height) {
  ZoneRow(dc, width, height, kWhite, kClient);
}
void DrawZoneRowHover(HDC dc, int width, int height) {
  ZoneRow(dc, width, height, kWhite, kCaptionLight);
}
void DrawZoneRowDown(HDC dc, int width, int height) {
  ZoneRow(dc, width, height, kCaptionLight, kCaption);
}

void DrawOnlineBack(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kCaptionLight, kClient);
  Line(dc, 0, 0, width - 1, 0, kLine);
  // The edge pixels of the last row carry on as the panel's frame.
  Line(dc, 0, 0, 0, height - 1, kLine);
  Line(dc, width - 1, 0, width - 1, height - 1, kLine);
}

void DrawSearchBack(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kClient);
  HBRUSH brush = CreateSolidBrush(kWhite);
  HPEN pen = CreatePen(PS_SOLID, 1, kLine);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  RoundRect(dc, 0, 0, width, height, 8, 8);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// Four states side by side (normal, hover, pressed, disabled): a magnifier.
void DrawSearchButtonStrip(HDC dc, int width, int height) {
  const int frame = width / 4;
  constexpr COLORREF kGlass[] = {kLine, kBorder, kBorder, kGrey};
  constexpr COLORREF kFace[] = {kWhite, kCaptionLight, kCaption, kWhite};
  for (int state = 0; state < 4; ++state) {
    const int x = state * frame;
    Fill(dc, x, 0, x + frame, height, kFace[state]);
    Disc(dc, x + 3, 3, x + 13, 13, kGlass[state]);
    Disc(dc, x + 5, 5, x + 11, 11, kFace[state]);
    for (int d = 0; d < 2; ++d) Line(dc, x + 11 + d, 12, x + 15 + d, 16, kGlass[state]);
  }
}

void DrawZoneIcon0(HDC dc, int width, int height) { ZoneIcon(dc, width, height, kGrey, 0); }
void DrawZoneIcon1(HDC dc, int width, int height) {
  ZoneIcon(dc, width, height, RGB(240, 120, 40), 1);
}
void DrawZoneIcon2(HDC dc, int width, int height) {
  ZoneIcon(dc, width, height, RGB(90, 160, 230), 2);
}
void DrawZoneIcon3(HDC dc, int width, int height) {
  ZoneIcon(dc, width, height, RGB(120, 200, 90), 3);
}

}  // namespace skingen
