#include "tools/skingen/MikeSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kToolBack = RGB(36, 70, 104);
constexpr COLORREF kToolHover = RGB(70, 130, 180);
constexpr COLORREF kGlyph = RGB(235, 245, 255);
constexpr COLORREF kOff = RGB(220, 50, 50);
constexpr COLORREF kSwitchable = RGB(90, 210, 90);
constexpr COLORREF kActing = RGB(58, 30, 84);
constexpr COLORREF kActingLight = RGB(120, 70, 160);

void CutCorners(HDC dc, int width, int height) {
  for (POINT corner :
       {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1}, POINT{width - 1, height - 1}}) {
    const int dx = corner.x == 0 ? 1 : -1;
    const int dy = corner.y == 0 ? 1 : -1;
    SetPixel(dc, corner.x, corner.y, kKey);
    SetPixel(dc, corner.x + dx, corner.y, kKey);
    SetPixel(dc, corner.x, corner.y + dy, kKey);
  }
}

// A toolbar cell at (x, y): the glyph only, on magenta, with a lighter square while hovered.
using Glyph = void (*)(HDC dc, int x, int y);

void CameraGlyph(HDC dc, int x, int y) {
  Fill(dc, x + 3, y + 6, x + 12, y + 13, kGlyph);
  Polygon(dc, {{x + 12, y + 9}, {x + 16, y + 6}, {x + 16, y + 13}}, kGlyph);
}
void VideoOffGlyph(HDC dc, int x, int y) {
  Line(dc, x + 2, y + 15, x + 15, y + 2, kOff);
  Line(dc, x + 3, y + 15, x + 15, y + 3, kOff);
}
void SwitchableGlyph(HDC dc, int x, int y) {
  Fill(dc, x + 13, y + 13, x + 17, y + 17, kSwitchable);
}
void SpeakerGlyph(HDC dc, int x, int y) {
  Fill(dc, x + 3, y + 7, x + 6, y + 11, kGlyph);
  Polygon(dc, {{x + 6, y + 7}, {x + 10, y + 3}, {x + 10, y + 14}, {x + 6, y + 10}}, kGlyph);
  Line(dc, x + 12, y + 6, x + 12, y + 11, kGlyph);
  Line(dc, x + 14, y + 4, x + 14, y + 13, kGlyph);
}
void PopOutGlyph(HDC dc, int x, int y) {
  Outline(dc, x + 3, y + 5, x + 13, y + 15, kGlyph);
  Polygon(dc, {{x + 9, y + 2}, {x + 16, y + 2}, {x + 16, y + 9}}, kGlyph);
  Line(dc, x + 8, y + 10, x + 14, y + 4, kGlyph);
}
void ZoomOutGlyph(HDC dc, int x, int y) {
  Outline(dc, x + 3, y + 3, x + 15, y + 15, kGlyph);
  Line(dc, x + 6, y + 9, x + 11, y + 9, kGlyph);
}
void SnapshotGlyph(HDC dc, int x, int y) {
  Fill(dc, x + 2, y + 5, x + 16, y + 15, kGlyph);
  Fill(dc, x + 6, y + 3, x + 11, y + 5, kGlyph);
  Fill(dc, x + 7, y + 8, x + 11, y + 12, kToolBack);
}
void CloseGlyph(HDC dc, int x, int y) {
  Line(dc, x + 4, y + 4, x + 13, y + 13, kGlyph);
  Line(dc, x + 5, y + 4, x + 14, y + 13, kGlyph);
  Line(dc, x + 13, y + 4, x + 4, y + 13, kGlyph);
  Line(dc, x + 14, y + 4, x + 5, y + 13, kGlyph);
}

}  // namespace

// Sliced at its halves by the mike windows: a blue border with rounded magenta corners around
// the light client colour.
void DrawMikeFrame(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kCaptionLight, kCaption);
  Outline(dc, 0, 0, width, height, kBorder);
  Outline(dc, 1, 1, width - 1, height - 1, kWhite);
  CutCorners(dc, width, height);
}

// A small gift flower in the left 16 pixels on a light band.
void DrawMikeNumberBack(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, RGB(255, 248, 230), RGB(250, 225, 190));
  Outline(dc, 0, 0, width, height, RGB(220, 180, 130));
  const COLORREF petal = RGB(230, 90, 90);
  const int cy = height / 2;
  Polygon(dc, {{8, cy - 6}, {13, cy}, {8, cy + 6}, {3, cy}}, petal);
  Fill(dc, 7, cy - 1, 10, cy + 2, RGB(250, 210, 60));
}

void DrawActingFrame(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kActingLight, kActing);
  Outline(dc, 0, 0, width, height, RGB(30, 10, 50));
  CutCorners(dc, width, height);
}

// Two looks of the collapsed bar's expand button, one above the other: "expand" arrows on a
// rounded band, lighter while hovered.
void DrawActingBar(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int half = height / 2;
  for (int look = 0; look < 2; ++look) {
    const int top = look * half;
    Fill(dc, 1, top + 1, width - 1, top + half - 1, look == 0 ? kActingLight : RGB(170, 120, 210));
    Outline(dc, 1, top + 1, width - 1, top + half - 1, kWhite);
    const int cx = width / 2, cy = top + half / 2;
    Polygon(dc, {{cx - 8, cy - 4}, {cx, cy + 4}, {cx + 8, cy - 4}}, kWhite);
  }
}

// Frames of a pulsing "on air" mark: a red dot growing and level bars rising.
void DrawActingNow(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int frames = 4;
  const int frame = width / frames;
  for (int i = 0; i < frames; ++i) {
    const int x = i * frame;
    const int r = 6 + i * 2;
    HBRUSH brush = CreateSolidBrush(RGB(230, 40, 40));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 200, 200));
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Ellipse(dc, x + 18 - r, height / 2 - r, x + 18 + r, height / 2 + r);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
    for (int bar = 0; bar < 4; ++bar) {
      const int h = 6 + ((bar + i) % 4) * 6;
      Fill(dc, x + 36 + bar * 6, height - 6 - h, x + 40 + bar * 6, height - 6, kWhite);
    }
  }
}

// Three 15 x 15 cells (normal, hovered, pressed): a small person mark in a ring.
void DrawMikeButton(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int cell = width / 3;
  const COLORREF rings[] = {kLine, RGB(107, 204, 255), kBorder};
  for (int i = 0; i < 3; ++i) {
    const int x = i * cell;
    HBRUSH brush = CreateSolidBrush(rings[i]);
    HPEN pen = CreatePen(PS_SOLID, 1, kBorder);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Ellipse(dc, x, 0, x + cell, height);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
    Fill(dc, x + 6, 3, x + 9, 6, kWhite);
    Fill(dc, x + 4, 7, x + 11, 11, kWhite);
  }
}

// Ten cells: 0 camera, 1 "off" slash, 2 "may be switched" mark, 3 speaker, 4 slash, 5 mark,
// 6 pop out (zoom in), 7 zoom out, 8 snapshot, 9 close. Pixel (1, 1) is the strip's
// background, which the toolbar stretches behind the buttons.
void DrawMikeToolStrip(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int cell = width / 10;
  const int half = height / 2;
  const Glyph glyphs[10] = {CameraGlyph,   VideoOffGlyph,   SwitchableGlyph, SpeakerGlyph,
                            VideoOffGlyph, SwitchableGlyph, PopOutGlyph,     ZoomOutGlyph,
                            SnapshotGlyph, CloseGlyph};
  for (int i = 0; i < 10; ++i) {
    const int x = i * cell;
    const bool overlay = i == 1 || i == 2 || i == 4 || i == 5;
    if (!overlay) {
      Fill(dc, x, 0, x + cell, half, kToolBack);
      Fill(dc, x, half, x + cell, height, kToolHover);
    }
    glyphs[i](dc, x, 0);
    glyphs[i](dc, x, half);
  }
  // The background pixel must be the plain strip colour, whatever the first glyph draws.
  SetPixel(dc, 1, 1, kToolBack);
}

}  // namespace skingen
