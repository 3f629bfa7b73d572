/*
 * Draws the small marks and the broadcast box pieces from filled rectangles, lines and one
 * polygon. The marks first fill their whole area with the key colour, so whatever is not painted
 * over stays transparent, while the box pieces are opaque.
 */
#include "tools/skingen/ChatLineSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {

namespace {

constexpr COLORREF kBoxFill = RGB(255, 250, 228);
constexpr COLORREF kBoxEdge = RGB(238, 160, 80);
constexpr COLORREF kMarkRed = RGB(214, 60, 40);

}  // namespace

// A small notice board: a red board on a post, with two white lines of text.
void DrawBulletinMark(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Fill(dc, 1, 2, width - 1, height - 5, kMarkRed);
  Outline(dc, 1, 2, width - 1, height - 5, RGB(150, 30, 20));
  Line(dc, 4, 5, width - 4, 5, kWhite);
  Line(dc, 4, 8, width - 6, 8, kWhite);
  // A post two pixels wide in the five rows left free below the board.
  Fill(dc, width / 2 - 1, height - 5, width / 2 + 1, height, RGB(120, 80, 40));
}

// Edges is a compile-time bit set, so each piece is a separate function with the plain (HDC, int,
// int) signature. A side gets a line only if its bit is set; 0 is the bare middle.
template <int Edges>
void DrawBoxPiece(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kBoxFill);
  if (Edges & kTop) Line(dc, 0, 0, width, 0, kBoxEdge);
  if (Edges & kLeft) Line(dc, 0, 0, 0, height, kBoxEdge);
  if (Edges & kRight) Line(dc, width - 1, 0, width - 1, height, kBoxEdge);
  if (Edges & kBottom) Line(dc, 0, height - 1, width, height - 1, kBoxEdge);
}

// The template's body is only in this source file, so other files can link only to the nine
// combinations instantiated here. A new combination needs its own line.
template void DrawBoxPiece<kTop | kLeft>(HDC, int, int);
template void DrawBoxPiece<kTop>(HDC, int, int);
template void DrawBoxPiece<kTop | kRight>(HDC, int, int);
template void DrawBoxPiece<kLeft>(HDC, int, int);
template void DrawBoxPiece<0>(HDC, int, int);
template void DrawBoxPiece<kRight>(HDC, int, int);
template void DrawBoxPiece<kBottom | kLeft>(HDC, int, int);
template void DrawBoxPiece<kBottom>(HDC, int, int);
template void DrawBoxPiece<kBottom | kRight>(HDC, int, int);

// A red arrow pointing up.
void DrawPromoteMark(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Polygon(dc, {{width / 2, 1}, {width - 2, height / 2}, {1, height / 2}}, kMarkRed);
  // The shaft starts on the row of the arrowhead's base, so no gap shows between them. At 16 x 16
  // it covers x 6 to 9 and y 8 to 14.
  Fill(dc, width / 2 - 2, height / 2, width / 2 + 2, height - 1, kMarkRed);
}

}  // namespace skingen
