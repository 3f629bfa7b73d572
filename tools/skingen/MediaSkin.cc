/*
 * Paints pixel pictures into a device context, working out positions from the width and height it
 * is given and keeping no state between calls. Pictures with several cells go through two
 * templates, CheckCells for two-cell icons and ButtonStrip for four-state buttons, which take the
 * glyph as a template argument and move it from cell to cell by its left edge. Small glyphs such
 * as Microphone are reused inside larger ones. Later strokes cover earlier ones, so backgrounds
 * come before details and the order of calls matters.
 */
#include "tools/skingen/MediaSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kGreen = RGB(60, 180, 75);
constexpr COLORREF kRed = RGB(200, 50, 50);
constexpr COLORREF kDarkGrey = RGB(90, 90, 90);

// A loudspeaker glyph in a cell whose left edge is x.
void Speaker(HDC dc, int x, int height, COLORREF colour) {
  const int cy = height / 2;
  Fill(dc, x + 3, cy - 3, x + 7, cy + 3, colour);
  Polygon(dc, {{x + 7, cy - 3}, {x + 12, cy - 7}, {x + 12, cy + 7}, {x + 7, cy + 3}}, colour);
}

// Head, cradle and stem at a fixed size: columns x + 4 to x + 12 and rows cy - 7 to cy + 7, so
// only the vertical position follows the height. Callers place their extra marks to the right of x
// + 12.
void Microphone(HDC dc, int x, int height, COLORREF colour) {
  const int cy = height / 2;
  Fill(dc, x + 6, cy - 7, x + 11, cy + 2, colour);
  Line(dc, x + 4, cy + 1, x + 4, cy + 3, colour);
  Line(dc, x + 12, cy + 1, x + 12, cy + 3, colour);
  Line(dc, x + 4, cy + 4, x + 12, cy + 4, colour);
  Line(dc, x + 8, cy + 4, x + 8, cy + 7, colour);
}

void Note(HDC dc, int x, int height, COLORREF colour) {
  const int cy = height / 2;
  Fill(dc, x + 4, cy + 2, x + 8, cy + 6, colour);
  Line(dc, x + 7, cy - 7, x + 7, cy + 3, colour);
  Line(dc, x + 7, cy - 7, x + 12, cy - 5, colour);
}

// The right cell shows the muted state: the same glyph in grey with a red cross.
template <void (*Glyph)(HDC, int, int, COLORREF)>
void CheckCells(HDC dc, int width, int height) {
  // The cell width is also the left edge of the second cell. The cross reaches column 19 of that
  // cell, so a cell needs at least 20 columns to hold it.
  const int cell = width / 2;
  Fill(dc, 0, 0, width, height, kKey);
  Glyph(dc, 0, height, kBorder);
  Glyph(dc, cell, height, kDarkGrey);
  Line(dc, cell + 12, height / 2 - 4, cell + 19, height / 2 + 4, kRed);
  Line(dc, cell + 19, height / 2 - 4, cell + 12, height / 2 + 4, kRed);
}

// The order is the order of the cells in a button strip: ButtonStrip casts the cell number
// straight to State.
enum State { kNormal, kHover, kPressed, kDisabled };

void ButtonFace(HDC dc, int x, int width, int height, State state) {
  COLORREF face = kCaptionLight;
  if (state == kHover) face = kCaption;
  if (state == kPressed) face = kLine;
  if (state == kDisabled) face = kGrey;
  Fill(dc, x, 0, x + width, height, face);
  Outline(dc, x, 0, x + width, height, kBorder);
}

template <void (*Glyph)(HDC, int, int, int, COLORREF)>
void ButtonStrip(HDC dc, int width, int height) {
  // Whole division: a width of 162 gives cells of 40 and leaves the last two columns undrawn, so
  // widths should be multiples of four.
  const int cell = width / 4;
  for (int s = 0; s < 4; ++s) {
    ButtonFace(dc, s * cell, cell, height, static_cast<State>(s));
    // The disabled glyph is white to stand out from the grey face. Parts that a glyph draws in its
    // own colour, such as the green plus, stay the same in all four states.
    Glyph(dc, s * cell, cell, height, s == kDisabled ? kWhite : kBorder);
  }
}

void WizardGlyph(HDC dc, int x, int width, int height, COLORREF colour) {
  Microphone(dc, x + 4, height, colour);
  // The arrow is placed from the cell's right edge, so it moves with the cell width while the
  // microphone stays at the left.
  Polygon(dc, {{x + width - 12, 3}, {x + width - 12, height - 3}, {x + width - 6, height / 2}},
          colour);
}

void PlayGlyph(HDC dc, int x, int, int height, COLORREF colour) {
  Speaker(dc, x + 4, height, colour);
  Polygon(dc, {{x + 22, 5}, {x + 22, height - 5}, {x + 30, height / 2}}, colour);
}

// The option strip's mike buttons: a microphone with a plus (take) or a minus (leave), or
// with a small second head (the private-mike viewers).
void TakeMikeGlyph(HDC dc, int x, int, int height, COLORREF colour) {
  Microphone(dc, x + 8, height, colour);
  Line(dc, x + 24, height / 2, x + 32, height / 2, kGreen);
  Line(dc, x + 28, height / 2 - 4, x + 28, height / 2 + 4, kGreen);
}

void LeaveMikeGlyph(HDC dc, int x, int, int height, COLORREF colour) {
  Microphone(dc, x + 8, height, colour);
  Line(dc, x + 24, height / 2, x + 32, height / 2, kRed);
}

void PrivateMikeGlyph(HDC dc, int x, int, int height, COLORREF colour) {
  Microphone(dc, x + 8, height, colour);
  // The second person is an outlined head over a solid body, reaching x + 34, which sets the least
  // cell width for this glyph.
  Outline(dc, x + 26, height / 2 - 6, x + 32, height / 2, colour);
  Fill(dc, x + 24, height / 2 + 1, x + 34, height / 2 + 6, colour);
}

}  // namespace

void DrawTakeMikeStrip(HDC dc, int width, int height) {
  ButtonStrip<TakeMikeGlyph>(dc, width, height);
}

void DrawLeaveMikeStrip(HDC dc, int width, int height) {
  ButtonStrip<LeaveMikeGlyph>(dc, width, height);
}

void DrawPrivateMikeStrip(HDC dc, int width, int height) {
  ButtonStrip<PrivateMikeGlyph>(dc, width, height);
}

// Three slices: the left and right halves are the strip's edges, the middle column is stretched.
void DrawOptionStripBack(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kClient, kCaptionLight);
  Line(dc, 0, 0, 0, height - 1, kLine);
  Line(dc, width - 1, 0, width - 1, height - 1, kLine);
}

void DrawLevelStrip(HDC dc, int width, int height) {
  const int half = height / 2;
  // Upper half: the bar, green shading to yellow at the loud end.
  for (int x = 0; x < width; ++x) {
    // t runs from 0 at the left to 255 at the last column; the guard keeps a one-column strip from
    // dividing by zero. At t = 127 the colour is RGB(139, 180, 53), between RGB(60, 180, 75) and
    // RGB(220, 180, 30).
    const int t = x * 255 / (width > 1 ? width - 1 : 1);
    const COLORREF c = RGB(60 + t * 160 / 255, 180, 75 - t * 45 / 255);
    Line(dc, x, 1, x, half - 2, c);
  }
  // The first and last rows of the upper half are cut out, so the bar is thinner than its half.
  // With a height of 24 the bar fills rows 1 to 10, and rows 0 and 11 are magenta.
  Fill(dc, 0, 0, width, 1, kKey);
  Fill(dc, 0, half - 1, width, half, kKey);
  // Lower half: the empty scale with tick marks.
  Fill(dc, 0, half, width, height, RGB(222, 232, 240));
  Outline(dc, 0, half, width, height, kLine);
  // A width of 200 puts ticks at 20, 40 and so on up to 180. They stop one row above the outline's
  // bottom edge.
  for (int x = width / 10; x < width; x += width / 10)
    Line(dc, x, height - 4, x, height - 2, kLine);
}

// The slider draws its pictures as they are (no key colour): white around the groove.
void DrawSliderTrack(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  // The groove is four rows about the middle: rows 8 to 11 for a height of 20. DrawSliderFilled
  // must use the same rows for the two pictures to line up.
  Fill(dc, 0, height / 2 - 2, width, height / 2 + 2, kCaptionLight);
  Outline(dc, 0, height / 2 - 2, width, height / 2 + 2, kLine);
}

void DrawSliderFilled(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 0, height / 2 - 2, width, height / 2 + 2, kLine);
}

void DrawSliderThumb(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Fill(dc, 1, 0, width - 1, height, kWhite);
  // The border is inset by one column on each side, leaving a white margin left and right.
  Outline(dc, 1, 0, width - 1, height, kBorder);
}

void DrawSpeakerCheck(HDC dc, int width, int height) { CheckCells<Speaker>(dc, width, height); }
void DrawMusicCheck(HDC dc, int width, int height) { CheckCells<Note>(dc, width, height); }
void DrawMicCheck(HDC dc, int width, int height) { CheckCells<Microphone>(dc, width, height); }

void DrawWizardBanner(HDC dc, int width, int height) {
  for (int y = 0; y < height; ++y) {
    // Scales the row to 0 at the top and 255 at the bottom, so the wash ends exactly at RGB(176,
    // 216, 237).
    const int t = y * 255 / (height - 1);
    Line(dc, 0, y, width - 1, y, RGB(216 - t * 40 / 255, 246 - t * 30 / 255, 255 - t * 18 / 255));
  }
  Microphone(dc, 12, height, kBorder);
  Speaker(dc, 30, height, kBorder);
}

void DrawWizardBottom(HDC dc, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const int t = y * 255 / (height - 1);
    Line(dc, 0, y, width - 1, y, RGB(235 - t * 20 / 255, 242 - t * 20 / 255, 250 - t * 15 / 255));
  }
  // Drawn after the wash, which would otherwise paint over row 0.
  Line(dc, 0, 0, width - 1, 0, kLine);
}

void DrawResultOk(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Line(dc, 2, height / 2, width / 2 - 1, height - 3, kGreen);
  // The same stroke one row lower, which makes the tick two pixels thick.
  Line(dc, 2, height / 2 + 1, width / 2 - 1, height - 2, kGreen);
  Line(dc, width / 2 - 1, height - 3, width - 2, 2, kGreen);
  Line(dc, width / 2 - 1, height - 2, width - 2, 3, kGreen);
}

void DrawResultError(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Polygon(dc, {{width / 2, 0}, {width - 1, height - 1}, {0, height - 1}}, RGB(230, 150, 30));
  Line(dc, width / 2, 4, width / 2, height - 5, kWhite);
  // The dot of the exclamation mark: a line with equal ends is one pixel, because both ends are
  // included. Row height - 4 stays orange as the gap below the bar.
  Line(dc, width / 2, height - 3, width / 2, height - 3, kWhite);
}

void DrawWizardButtonStrip(HDC dc, int width, int height) {
  ButtonStrip<WizardGlyph>(dc, width, height);
}

void DrawPlaySoundStrip(HDC dc, int width, int height) {
  ButtonStrip<PlayGlyph>(dc, width, height);
}

void DrawNoVideo(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, RGB(40, 48, 56));
  // A camera outline in the middle.
  const int cx = width / 2, cy = height / 2;
  Outline(dc, cx - 30, cy - 18, cx + 18, cy + 18, kGrey);
  Polygon(dc, {{cx + 18, cy - 6}, {cx + 32, cy - 14}, {cx + 32, cy + 14}, {cx + 18, cy + 6}},
          kGrey);
  // The slash comes last so that it crosses over the camera. It is the widest part, reaching 36
  // columns either side of the centre.
  Line(dc, cx - 36, cy + 26, cx + 36, cy - 26, kRed);
}

}  // namespace skingen
