/*
 * Paints badges, marks and button strips into a device context, with colours picked by template
 * arguments or by button state. Shield, Magnifier and ButtonStrip do the shared drawing;
 * ButtonStrip paints each face and then calls back for the glyph on top. Animated pictures are
 * rows of square frames, their number worked out from the picture's shape and their change made by
 * Lighter. The templates are defined here and not in the header, so the explicit instantiations at
 * the end decide which variants other code can link to.
 */
#include "tools/skingen/MemberSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

// Indexed directly by the Group argument of the badge templates, so the order is part of the
// meaning and there must be an entry for each group instantiated below.
constexpr COLORREF kBadgeColours[] = {RGB(160, 160, 160), RGB(90, 160, 230), RGB(230, 170, 40),
                                      RGB(90, 190, 90),   RGB(220, 90, 60),  RGB(150, 90, 210),
                                      RGB(200, 40, 40),   RGB(40, 40, 40)};

// Adds the same amount to each channel and stops at 255. Without the cap RGB would keep just the
// low byte: 230 + 60 = 290 would become 34, a darker colour. There is no lower limit, so amounts
// should not be negative.
COLORREF Lighter(COLORREF c, int amount) {
  auto up = [amount](int v) { return v + amount > 255 ? 255 : v + amount; };
  return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

// A shield: keyed corners, a filled body and a light star in the middle.
void Shield(HDC dc, int x, int size, COLORREF body, COLORREF mark) {
  // Clears its own square only, so shields can be drawn side by side in a strip.
  Fill(dc, x, 0, x + size, size, kKey);
  const int m = size / 2;
  // For a size of 16 the sides run straight down to row 8 and meet in a point at (8, 15).
  Polygon(dc, {{x + 1, 1}, {x + size - 2, 1}, {x + size - 2, m}, {x + m, size - 1}, {x + 1, m}},
          body);
  Polygon(dc, {{x + m, 3}, {x + m + 3, m + 1}, {x + m, m + 3}, {x + m - 3, m + 1}}, mark);
}

// A four-state button face with a glyph drawn by `glyph` at (x, width).
template <typename Glyph>
void ButtonStrip(HDC dc, int width, int height, Glyph glyph) {
  // The callback gets the cell's left edge and width but no height; the callers' lambdas capture
  // dc and height by reference, which holds because they run before this function returns.
  const int frame = width / 4;
  const COLORREF faces[] = {kCaptionLight, RGB(255, 240, 200), kCaption, kGrey};
  for (int state = 0; state < 4; ++state) {
    const int x = state * frame;
    VerticalGradient(dc, x, 0, x + frame, height, kWhite, faces[state]);
    Outline(dc, x, 0, x + frame, height, kLine);
    glyph(x, frame, state == 3 ? kGrey : kBorder);
  }
}

// A magnifier: a ring and a handle.
void Magnifier(HDC dc, int cx, int cy, int r, COLORREF colour) {
  Outline(dc, cx - r, cy - r, cx + r, cy + r, colour);
  // The handle starts on the outline's own bottom right pixel. With centre 5 and radius 4 the
  // outline covers pixels 1 to 8 and the handle runs from 8 to 12.
  Line(dc, cx + r - 1, cy + r - 1, cx + r + 3, cy + r + 3, colour);
}

}  // namespace

void DrawMemberPanelBack(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, 25, kCaptionLight, kCaption);
  Fill(dc, 0, 25, width, height, kClient);
  // The edge lines follow both fills, which cover the full width and would hide them. The top edge
  // gets no line.
  Line(dc, 0, 0, 0, height - 1, kLine);
  Line(dc, width - 1, 0, width - 1, height - 1, kLine);
  Line(dc, 0, height - 1, width - 1, height - 1, kLine);
}

void DrawGroupGiftStrip(HDC dc, int width, int height) {
  ButtonStrip(dc, width, height, [&](int x, int frame, COLORREF c) {
    const int cx = x + frame / 2, cy = height / 2;
    Fill(dc, cx - 7, cy - 3, cx + 7, cy + 7, RGB(220, 80, 80));
    // The lid is wider than the box and overlaps its top row, so it must be drawn after it. Only
    // the ribbon takes the state's colour.
    Fill(dc, cx - 8, cy - 6, cx + 8, cy - 2, RGB(240, 120, 120));
    Line(dc, cx, cy - 6, cx, cy + 6, c);
  });
}

void DrawSearchToggleStrip(HDC dc, int width, int height) {
  ButtonStrip(dc, width, height, [&](int x, int frame, COLORREF c) {
    // The centre is moved two pixels up and left to make room for the handle, so the whole glyph
    // spans -7 to +6 about the middle of the cell.
    Magnifier(dc, x + frame / 2 - 2, height / 2 - 2, 5, c);
  });
}

void DrawFindMyselfStrip(HDC dc, int width, int height) {
  ButtonStrip(dc, width, height, [&](int x, int frame, COLORREF c) {
    const int cx = x + frame / 2, cy = height / 2;
    Outline(dc, cx - 5, cy - 5, cx + 5, cy + 5, c);
    Fill(dc, cx - 1, cy - 1, cx + 1, cy + 1, c);
  });
}

void DrawSearchIcon(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Magnifier(dc, 5, 5, 4, kBorder);
}

template <int Kind>
void DrawIdentity(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  // Kind is the index itself, so entries 1 and 2 keep their places to leave 3 to 7 at the right
  // positions.
  constexpr COLORREF kColours[] = {RGB(40, 150, 60),  RGB(0, 0, 0),      RGB(0, 0, 0),
                                   RGB(60, 120, 220), RGB(220, 120, 40), RGB(200, 60, 160),
                                   RGB(120, 60, 200), RGB(60, 170, 170)};
  Polygon(dc, {{1, height / 2}, {width / 2, 1}, {width - 2, height / 2}, {width / 2, height - 2}},
          kColours[Kind]);
  Line(dc, 4, height / 2, width / 2 - 1, height - 5, kWhite);
  Line(dc, width / 2 - 1, height - 5, width - 4, 4, kWhite);
}

template <int Group>
void DrawLevelBadge(HDC dc, int width, int height) {
  (void)height;
  // The shield is sized by the width alone, so the picture is expected to be square.
  Shield(dc, 0, width, kBadgeColours[Group], kWhite);
}

template <int Group>
void DrawLevelBadgeFrames(HDC dc, int width, int height) {
  // Frames are as wide as the picture is high: 96 x 16 gives six. Each is 30 lighter than the one
  // before, and the star alternates between white and yellow.
  const int frames = width / height;
  for (int i = 0; i < frames; ++i)
    Shield(dc, i * height, height, Lighter(kBadgeColours[Group], i * 30),
           i % 2 == 0 ? kWhite : RGB(255, 230, 80));
}

template <int State>
void DrawMikeState(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  constexpr COLORREF kColours[] = {kGrey, RGB(40, 170, 60), RGB(230, 150, 30)};
  const int cx = width / 2;
  // Rows are fixed, from 2 to 14, and only the column follows the picture's size, so a height of
  // at least 15 is needed.
  Fill(dc, cx - 3, 2, cx + 3, 10, kColours[State]);
  Line(dc, cx - 5, 8, cx - 5, 11, kColours[State]);
  Line(dc, cx + 5, 8, cx + 5, 11, kColours[State]);
  Line(dc, cx - 5, 11, cx + 5, 11, kColours[State]);
  Line(dc, cx, 12, cx, 14, kColours[State]);
}

template <int Title>
void DrawTitleFrames(HDC dc, int width, int height) {
  const int frames = width / height;
  const COLORREF body = Title == 0 ? RGB(230, 170, 30) : RGB(230, 90, 160);
  for (int i = 0; i < frames; ++i) {
    // The crown's offsets are fixed for a frame of about 16 pixels; the height sets only the
    // spacing and the cleared area.
    const int x = i * height;
    Fill(dc, x, 0, x + height, height, kKey);
    Polygon(
        dc,
        {{x + 1, 12}, {x + 3, 4}, {x + 6, 9}, {x + 8, 2}, {x + 10, 9}, {x + 13, 4}, {x + 14, 12}},
        Lighter(body, i * 35));
    // The band keeps the plain colour in each frame, so only the points brighten: in frame 2 the
    // gold RGB(230, 170, 30) becomes RGB(255, 240, 100).
    Fill(dc, x + 1, 12, x + 15, 14, body);
  }
}

// A new kind, group, state or title needs its own line here, or its users fail to link.
template void DrawIdentity<0>(HDC, int, int);
template void DrawIdentity<3>(HDC, int, int);
template void DrawIdentity<4>(HDC, int, int);
template void DrawIdentity<5>(HDC, int, int);
template void DrawIdentity<6>(HDC, int, int);
template void DrawIdentity<7>(HDC, int, int);
template void DrawLevelBadge<0>(HDC, int, int);
template void DrawLevelBadge<1>(HDC, int, int);
template void DrawLevelBadge<2>(HDC, int, int);
template void DrawLevelBadge<3>(HDC, int, int);
template void DrawLevelBadge<4>(HDC, int, int);
template void DrawLevelBadge<5>(HDC, int, int);
template void DrawLevelBadge<6>(HDC, int, int);
template void DrawLevelBadge<7>(HDC, int, int);
// Animated badges exist for groups 2 to 7; groups 0 and 1 have only the still picture.
template void DrawLevelBadgeFrames<2>(HDC, int, int);
template void DrawLevelBadgeFrames<3>(HDC, int, int);
template void DrawLevelBadgeFrames<4>(HDC, int, int);
template void DrawLevelBadgeFrames<5>(HDC, int, int);
template void DrawLevelBadgeFrames<6>(HDC, int, int);
template void DrawLevelBadgeFrames<7>(HDC, int, int);
template void DrawMikeState<0>(HDC, int, int);
template void DrawMikeState<1>(HDC, int, int);
template void DrawMikeState<2>(HDC, int, int);
template void DrawTitleFrames<0>(HDC, int, int);
template void DrawTitleFrames<1>(HDC, int, int);

}  // namespace skingen
