#include "tools/skingen/SkinTable.h"

#include <algorithm>

#include "tools/skingen/ChatInputSkin.h"
#include "tools/skingen/ChatToolSkin.h"
#include "tools/skingen/Draw.h"
#include "tools/skingen/OptionsSkin.h"
#include "tools/skingen/RoomFrameSkin.h"
#include "tools/skingen/MediaSkin.h"
#include "tools/skingen/MemberSkin.h"
#include "tools/skingen/MikeSlotSkin.h"
#include "tools/skingen/MikeSkin.h"
#include "tools/skingen/ZoneSkin.h"

namespace skingen {
namespace {

// The rest of the palette (Draw.h holds the shared blues).
constexpr COLORREF kHover = RGB(107, 204, 255);
constexpr COLORREF kPressed = RGB(64, 154, 190);
constexpr COLORREF kDisabledGlyph = RGB(171, 219, 255);
constexpr COLORREF kCloseHover = RGB(220, 64, 64);
constexpr COLORREF kCloseDown = RGB(170, 32, 32);

enum State { kNormal = 0, kHoverState = 1, kPressedState = 2, kDisabled = 3 };

void Pixel(HDC dc, int x, int y, COLORREF colour) { SetPixel(dc, x, y, colour); }

// The three magenta pixels that round a corner of a (width x height) picture.
void RoundCorners(HDC dc, int width, int height) {
  for (POINT corner : {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1},
                       POINT{width - 1, height - 1}}) {
    const int dx = corner.x == 0 ? 1 : -1;
    const int dy = corner.y == 0 ? 1 : -1;
    Pixel(dc, corner.x, corner.y, kKey);
    Pixel(dc, corner.x + dx, corner.y, kKey);
    Pixel(dc, corner.x, corner.y + dy, kKey);
  }
}

// ---- Window frames -------------------------------------------------------------------------

// The caption band of a frame picture: border line, light top line, caption colour down to
// `caption_bottom`, a separator line, then the client colour.
void CaptionBand(HDC dc, int width, int caption_bottom, int band_bottom) {
  Fill(dc, 0, 0, width, band_bottom, kClient);
  VerticalGradient(dc, 0, 1, width, caption_bottom, kCaptionLight, kCaption);
  Line(dc, 0, caption_bottom, width - 1, caption_bottom, kLine);
  Line(dc, 0, 0, width - 1, 0, kBorder);
}

// Dialog frame, sliced at its halves (3 x 31): the upper half is the caption band, the lower
// half the client area with the bottom border; the middle column and row are stretched.
void DrawDialogFrame(HDC dc, int width, int height) {
  CaptionBand(dc, width, 27, height / 2);
  Fill(dc, 0, height / 2, width, height, kClient);
  Line(dc, 0, height - 1, width - 1, height - 1, kBorder);
  Line(dc, 0, 0, 0, height - 1, kBorder);
  Line(dc, width - 1, 0, width - 1, height - 1, kBorder);
  RoundCorners(dc, width, height);
}

// Main window background, sliced 3 wide with a 110-row top band and a 20-row bottom band: the
// caption, a tool strip, the client colour, and a status strip at the bottom.
void DrawLobbyFrame(HDC dc, int width, int height) {
  CaptionBand(dc, width, 30, height - 20);
  VerticalGradient(dc, 0, 31, width, 108, kClient, kCaptionLight);
  Line(dc, 0, 108, width - 1, 108, kLine);
  Fill(dc, 0, 109, width, height - 20, kClient);
  VerticalGradient(dc, 0, height - 20, width, height, kCaptionLight, kCaption);
  Line(dc, 0, height - 20, width - 1, height - 20, kLine);
  Line(dc, 0, height - 1, width - 1, height - 1, kBorder);
  Line(dc, 0, 0, 0, height - 1, kBorder);
  Line(dc, width - 1, 0, width - 1, height - 1, kBorder);
  RoundCorners(dc, width, height);
}

// The site icon: an orange disc with a white play mark, magenta around it.
void DrawIcon(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  HBRUSH brush = CreateSolidBrush(RGB(255, 128, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 90, 0));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Ellipse(dc, 1, 1, width - 1, height - 1);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  Polygon(dc, {{7, 5}, {15, 10}, {7, 15}}, kWhite);
}

// ---- Four-state strips ---------------------------------------------------------------------

using FrameRecipe = void (*)(HDC dc, int x, int width, int height, State state);

void Strip(HDC dc, int width, int height, FrameRecipe recipe) {
  const int frame = width / 4;
  for (int state = kNormal; state <= kDisabled; ++state)
    recipe(dc, state * frame, frame, height, static_cast<State>(state));
}

// Background and glyph colour of a caption button in a state.
void CaptionButtonFace(HDC dc, int x, int width, int height, State state, bool close,
                       COLORREF* glyph) {
  COLORREF face = kCaption;
  *glyph = kBorder;
  if (state == kHoverState) {
    face = close ? kCloseHover : kHover;
    *glyph = kWhite;
  } else if (state == kPressedState) {
    face = close ? kCloseDown : kPressed;
    *glyph = kWhite;
  } else if (state == kDisabled) {
    *glyph = kDisabledGlyph;
  }
  VerticalGradient(dc, x, 0, x + width, height, kCaptionLight, kCaption);
  if (state == kHoverState || state == kPressedState) {
    Fill(dc, x + 1, 1, x + width - 1, height - 1, face);
    Outline(dc, x, 0, x + width, height, kBorder);
  }
}

void CloseFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF glyph;
  CaptionButtonFace(dc, x, width, height, state, true, &glyph);
  const int cx = x + width / 2;
  const int cy = height / 2;
  for (int d = 0; d < 2; ++d) {  // a cross two pixels thick
    Line(dc, cx - 4 + d, cy - 4, cx + 3 + d, cy + 3, glyph);
    Line(dc, cx + 3 + d, cy - 4, cx - 4 + d, cy + 3, glyph);
  }
}

// The minimise strip serves two widths (25 for dialogs, 28 for the main window): the glyph is
// centred on the narrower one.
void MinFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF glyph;
  CaptionButtonFace(dc, x, width, height, state, false, &glyph);
  const int cx = x + 12;
  Fill(dc, cx - 4, height / 2 + 3, cx + 5, height / 2 + 5, glyph);
}

void MaxFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF glyph;
  CaptionButtonFace(dc, x, width, height, state, false, &glyph);
  const int cx = x + width / 2;
  const int cy = height / 2;
  Outline(dc, cx - 5, cy - 5, cx + 5, cy + 4, glyph);
  Line(dc, cx - 5, cy - 4, cx + 4, cy - 4, glyph);
}

void RestoreFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF glyph;
  CaptionButtonFace(dc, x, width, height, state, false, &glyph);
  const int cx = x + width / 2;
  const int cy = height / 2;
  Outline(dc, cx - 2, cy - 6, cx + 6, cy + 1, glyph);
  Fill(dc, cx - 6, cy - 3, cx + 3, cy + 5, state == kHoverState     ? kHover
                                           : state == kPressedState ? kPressed
                                                                    : kCaption);
  Outline(dc, cx - 6, cy - 3, cx + 3, cy + 5, glyph);
  Line(dc, cx - 6, cy - 2, cx + 2, cy - 2, glyph);
}

// Common push button: rounded face with a border; corners in the dialog's client colour.
void PushFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF top = kWhite, bottom = kCaption, border = kLine;
  if (state == kHoverState) {
    top = kCaptionLight;
    bottom = kHover;
  } else if (state == kPressedState) {
    top = kCaption;
    bottom = kCaptionLight;
    border = kBorder;
  } else if (state == kDisabled) {
    top = RGB(245, 245, 245);
    bottom = RGB(225, 225, 225);
    border = kGrey;
  }
  VerticalGradient(dc, x, 0, x + width, height, top, bottom);
  Outline(dc, x, 0, x + width, height, border);
  for (POINT p : {POINT{x, 0}, POINT{x + width - 1, 0}, POINT{x, height - 1},
                  POINT{x + width - 1, height - 1}})
    Pixel(dc, p.x, p.y, kClient);
}

// Drop-down arrow of the combo box.
void ArrowFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF face = kCaptionLight, glyph = kBorder;
  if (state == kHoverState) face = kHover;
  if (state == kPressedState) {
    face = kPressed;
    glyph = kWhite;
  }
  if (state == kDisabled) {
    face = RGB(240, 240, 240);
    glyph = kGrey;
  }
  Fill(dc, x, 0, x + width, height, face);
  const int cx = x + width / 2;
  const int cy = height / 2;
  Polygon(dc, {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}}, glyph);
}

void DrawCloseStrip(HDC dc, int width, int height) { Strip(dc, width, height, CloseFrame); }
void DrawMinStrip(HDC dc, int width, int height) { Strip(dc, width, height, MinFrame); }
void DrawMaxStrip(HDC dc, int width, int height) { Strip(dc, width, height, MaxFrame); }
void DrawRestoreStrip(HDC dc, int width, int height) { Strip(dc, width, height, RestoreFrame); }
void DrawPushStrip(HDC dc, int width, int height) { Strip(dc, width, height, PushFrame); }
void DrawArrowStrip(HDC dc, int width, int height) { Strip(dc, width, height, ArrowFrame); }
// The gift panel's background: a light face between two border columns.
void DrawGiftPanelBack(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, RGB(236, 244, 250));
  Fill(dc, 0, 0, 1, height, RGB(150, 180, 200));
  Fill(dc, width - 1, 0, width, height, RGB(150, 180, 200));
}
// The picture of a gift that has none of its own: a wrapped box on white.
void DrawGiftDefault(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, RGB(255, 255, 255));
  Fill(dc, 6, 10, width - 6, height - 4, RGB(220, 60, 80));
  Fill(dc, width / 2 - 2, 10, width / 2 + 2, height - 4, RGB(250, 210, 60));
  Fill(dc, 4, 8, width - 4, 12, RGB(250, 210, 60));
}

// ---- Scroll bars, lists, check boxes -------------------------------------------------------

// 9 columns of square cells (w = width / 9), rows normal, hover, pressed. Columns 0-3: up
// arrow, down arrow, thumb, track of a vertical bar; 4-7 the same for a horizontal bar (left,
// right, thumb, track); 8 the corner square.
void DrawScrollSkin(HDC dc, int width, int height) {
  const int w = width / 9;
  const COLORREF faces[3] = {kCaptionLight, kHover, kPressed};
  const COLORREF glyphs[3] = {kBorder, kBorder, kWhite};
  for (int row = 0; row < 3 && row * w < height; ++row) {
    const int top = row * w;
    for (int column = 0; column < 9; ++column) {
      const int left = column * w;
      const int cx = left + w / 2;
      const int cy = top + w / 2;
      switch (column) {
        case 3:
        case 7:
        case 8:  // track and corner
          Fill(dc, left, top, left + w, top + w, kClient);
          break;
        case 2:
        case 6:  // thumb with 3-pixel caps
          Fill(dc, left, top, left + w, top + w, kClient);
          Fill(dc, left + 1, top + 1, left + w - 1, top + w - 1, faces[row]);
          Outline(dc, left + 1, top + 1, left + w - 1, top + w - 1, kLine);
          break;
        default: {  // arrows
          Fill(dc, left, top, left + w, top + w, faces[row]);
          Outline(dc, left, top, left + w, top + w, kLine);
          const COLORREF g = glyphs[row];
          if (column == 0) Polygon(dc, {{cx - 4, cy + 2}, {cx + 4, cy + 2}, {cx, cy - 2}}, g);
          if (column == 1) Polygon(dc, {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}}, g);
          if (column == 4) Polygon(dc, {{cx + 2, cy - 4}, {cx + 2, cy + 4}, {cx - 2, cy}}, g);
          if (column == 5) Polygon(dc, {{cx - 2, cy - 4}, {cx - 2, cy + 4}, {cx + 2, cy}}, g);
        }
      }
    }
  }
}

void DrawListTitle(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kWhite, kCaption);
  Line(dc, 0, height - 1, width - 1, height - 1, kLine);
  Line(dc, width - 1, 3, width - 1, height - 4, kLine);
}

// Two 13 x 13 frames: unticked, ticked.
void DrawCheckBox(HDC dc, int width, int height) {
  const int frame = width / 2;
  for (int i = 0; i < 2; ++i) {
    const int x = i * frame;
    Fill(dc, x, 0, x + frame, height, kWhite);
    Outline(dc, x, 0, x + frame, height, kLine);
    if (i == 1) {
      for (int d = 0; d < 2; ++d) {
        Line(dc, x + 3, 6 + d, x + 5, 8 + d, kBorder);
        Line(dc, x + 5, 8 + d, x + 9, 4 + d, kBorder);
      }
    }
  }
}

// ---- Room window, status popup and exit dialog ---------------------------------------------

constexpr COLORREF kHeaderDark = RGB(30, 96, 156);
constexpr COLORREF kHeaderLight = RGB(150, 206, 240);

// Centred text in a font of the given pixel height.
void Label(HDC dc, const RECT& area, const char16_t* text, int height, COLORREF colour,
           int weight = FW_NORMAL) {
  HFONT font = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                           u"SimSun");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT r = area;
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

// Room frame, sliced at its halves (4 x 70): a 65-row header band over the client colour.
void DrawRoomFrame(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kClient);
  VerticalGradient(dc, 0, 0, width, 65, kHeaderLight, kHeaderDark);
  Line(dc, 0, 65, width - 1, 65, kLine);
  Line(dc, 0, 0, width - 1, 0, kBorder);
  Line(dc, 0, height - 1, width - 1, height - 1, kBorder);
  Line(dc, 0, 0, 0, height - 1, kBorder);
  Line(dc, width - 1, 0, width - 1, height - 1, kBorder);
  RoundCorners(dc, width, height);
}

// The colour of the room frame's header band at row y (the logo sits on it at row 5).
COLORREF HeaderBandColour(int y) {
  const auto mix = [y](int from, int to) { return from + (to - from) * y / 65; };
  return RGB(mix(GetRValue(kHeaderLight), GetRValue(kHeaderDark)),
             mix(GetGValue(kHeaderLight), GetGValue(kHeaderDark)),
             mix(GetBValue(kHeaderLight), GetBValue(kHeaderDark)));
}

// The logo on the header band's own colours, so its smoothed edges need no colour key.
void DrawRoomLogo(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, HeaderBandColour(5), HeaderBandColour(5 + height));
  HBRUSH brush = CreateSolidBrush(RGB(255, 128, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 90, 0));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Ellipse(dc, 4, 6, 48, 50);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  Polygon(dc, {{19, 17}, {36, 28}, {19, 39}}, kWhite);
  Label(dc, RECT{52, 0, width, height}, u"Plinovo", 26, kWhite, FW_BOLD);
}

// The header bar behind the room name: a light plate with a border, stretched by its middle
// column.
void DrawHeaderBar(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kWhite, kCaptionLight);
  Outline(dc, 0, 0, width, height, kLine);
}

// A golden crown on magenta.
void DrawMayorBadge(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const COLORREF gold = RGB(240, 190, 40);
  Polygon(dc, {{8, 36}, {6, 14}, {17, 24}, {25, 8}, {33, 24}, {44, 14}, {42, 36}}, gold);
  Fill(dc, 8, 37, 43, 43, gold);
  Outline(dc, 8, 37, 43, 43, RGB(170, 120, 0));
}

void DrawRoomSeparator(HDC dc, int width, int height) { Fill(dc, 0, 0, width, height, kCaptionLight); }

// Two 11 x 11 halves: online (green dot), hidden (grey dot).
void DrawOnlineState(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const COLORREF colours[2] = {RGB(40, 200, 60), kGrey};
  for (int i = 0; i < 2; ++i) {
    HBRUSH brush = CreateSolidBrush(colours[i]);
    HPEN pen = CreatePen(PS_SOLID, 1, kBorder);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Ellipse(dc, i * 11, 0, i * 11 + 11, 11);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

// Four 31 x 16 frames for the network states 0 (not connected) to 3 (normal): signal bars,
// as many lit as the state says.
void DrawNetState(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int frame = width / 4;
  const COLORREF lit[4] = {RGB(220, 60, 60), RGB(240, 170, 40), RGB(240, 220, 60),
                           RGB(60, 210, 80)};
  for (int state = 0; state < 4; ++state) {
    for (int bar = 0; bar < 3; ++bar) {
      const int x = state * frame + 6 + bar * 7;
      const int top = height - 4 - (bar + 1) * 4;
      Fill(dc, x, top, x + 5, height - 2, bar < state ? lit[state] : kGrey);
    }
    if (state == 0) {  // a red cross over grey bars
      Line(dc, state * frame + 4, 2, state * frame + 12, 10, lit[0]);
      Line(dc, state * frame + 12, 2, state * frame + 4, 10, lit[0]);
    }
  }
}

// Header buttons of the room (31 x 21): a plate with a glyph.
void HeaderButtonFace(HDC dc, int x, int width, int height, State state) {
  COLORREF face = kHeaderLight;
  if (state == kHoverState) face = kHover;
  if (state == kPressedState) face = kPressed;
  if (state == kDisabled) face = kGrey;
  Fill(dc, x, 0, x + width, height, face);
  Outline(dc, x, 0, x + width, height, kCaptionLight);
}

void FeedbackFrame(HDC dc, int x, int width, int height, State state) {
  HeaderButtonFace(dc, x, width, height, state);
  Fill(dc, x + 8, 5, x + 23, 14, kWhite);  // a speech bubble
  Polygon(dc, {{x + 11, 14}, {x + 15, 14}, {x + 11, 18}}, kWhite);
}

void FavouriteFrame(HDC dc, int x, int width, int height, State state) {
  HeaderButtonFace(dc, x, width, height, state);
  const int cx = x + width / 2;
  Polygon(dc, {{cx, 3}, {cx + 3, 8}, {cx + 8, 9}, {cx + 4, 12}, {cx + 5, 18}, {cx, 15},
               {cx - 5, 18}, {cx - 4, 12}, {cx - 8, 9}, {cx - 3, 8}},
          RGB(255, 220, 60));
}

void AdminFrame(HDC dc, int x, int width, int height, State state) {
  HeaderButtonFace(dc, x, width, height, state);
  const int cx = x + width / 2;
  Fill(dc, cx - 6, 9, cx + 7, 17, kWhite);  // a padlock
  Outline(dc, cx - 4, 3, cx + 5, 10, kWhite);
}

void DrawFeedbackStrip(HDC dc, int width, int height) { Strip(dc, width, height, FeedbackFrame); }
void DrawFavouriteStrip(HDC dc, int width, int height) { Strip(dc, width, height, FavouriteFrame); }
void DrawAdminStrip(HDC dc, int width, int height) { Strip(dc, width, height, AdminFrame); }

// The exit dialog's two picture buttons (80 x 84): a glyph over a label.
void PictureButtonFace(HDC dc, int x, int width, int height, State state) {
  COLORREF top = kWhite, bottom = kCaptionLight, border = kLine;
  if (state == kHoverState) bottom = kHover;
  if (state == kPressedState) {
    top = kCaption;
    border = kBorder;
  }
  if (state == kDisabled) {
    bottom = RGB(225, 225, 225);
    border = kGrey;
  }
  VerticalGradient(dc, x, 0, x + width, height, top, bottom);
  Outline(dc, x, 0, x + width, height, border);
}

void ChangeLoginFrame(HDC dc, int x, int width, int height, State state) {
  PictureButtonFace(dc, x, width, height, state);
  const int cx = x + width / 2;
  HBRUSH brush = CreateSolidBrush(kLine);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, cx - 10, 10, cx + 10, 30);  // a person
  Ellipse(dc, cx - 18, 32, cx + 18, 62);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  Label(dc, RECT{x, 62, x + width, height}, u"切换用户", 12, kBorder);
}

void ExitFrame(HDC dc, int x, int width, int height, State state) {
  PictureButtonFace(dc, x, width, height, state);
  const int cx = x + width / 2;
  const COLORREF red = RGB(200, 50, 50);
  for (int d = 0; d < 3; ++d) {  // a power sign
    Line(dc, cx - 1 + d, 10, cx - 1 + d, 32, red);
  }
  HPEN pen = CreatePen(PS_SOLID, 3, red);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, cx - 18, 16, cx + 18, 52);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  Label(dc, RECT{x, 62, x + width, height}, u"退出程序", 12, kBorder);
}

void DrawChangeLoginStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, ChangeLoginFrame);
}
void DrawExitStrip(HDC dc, int width, int height) { Strip(dc, width, height, ExitFrame); }

// The status popup's background (266 x 87): a framed panel with a globe at the left; the popup
// writes its text at 80, 35.
void DrawServerInfo(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kWhite, kCaptionLight);
  Outline(dc, 0, 0, width, height, kBorder);
  HBRUSH brush = CreateSolidBrush(kHover);
  HPEN pen = CreatePen(PS_SOLID, 2, kLine);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Ellipse(dc, 18, 18, 66, 66);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, 32, 18, 52, 66);
  MoveToEx(dc, 18, 42, nullptr);
  LineTo(dc, 66, 42);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// ---- Main window ---------------------------------------------------------------------------

// The broadcast icon (16 x 14 per frame, four frames): a loudspeaker sending out as many sound
// waves as the frame's number, on magenta.
void DrawBroadcastIcon(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int frame = width / 4;
  const COLORREF body = RGB(230, 110, 20);
  for (int i = 0; i < 4; ++i) {
    const int x = i * frame;
    Fill(dc, x + 1, 5, x + 4, 9, body);
    Polygon(dc, {{x + 4, 5}, {x + 8, 1}, {x + 8, 12}, {x + 4, 8}}, body);
    for (int wave = 0; wave < i; ++wave) {
      const int wx = x + 10 + wave * 2;
      Line(dc, wx, 7 - 2 - wave, wx, 7 + 2 + wave, kBorder);
    }
  }
}

// ---- Login dialog and account combo ----------------------------------------------------------

// Two 22 x 22 option states on magenta: an empty ring (off) and a ring with a dot (on).
void DrawOptionStrip(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  const int frame = width / 2;
  for (int i = 0; i < 2; ++i) {
    const int x = i * frame;
    HPEN pen = CreatePen(PS_SOLID, 1, kLine);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    Ellipse(dc, x + 4, 4, x + 18, 18);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
    if (i == 1) {
      HBRUSH dot = CreateSolidBrush(kBorder);
      SelectObject(dc, dot);
      Ellipse(dc, x + 8, 8, x + 14, 14);
      SelectObject(dc, old_brush);
      DeleteObject(dot);
    }
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
}

// The band under the login banner.
void DrawLoginBar(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kCaption, kClient);
  Line(dc, 0, 0, width - 1, 0, kLine);
}

// An input frame sliced as left cap, middle and right cap: white inside a blue line.
void DrawInputFrame(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kWhite);
  Outline(dc, 0, 0, width, height, kLine);
}

void LoginButtonFrame(HDC dc, int x, int width, int height, State state, const char16_t* text) {
  PushFrame(dc, x, width, height, state);
  Label(dc, RECT{x, 0, x + width, height}, text, 14, state == kDisabled ? kGrey : kBorder,
        FW_BOLD);
}
void RegLoginFrame(HDC dc, int x, int width, int height, State state) {
  LoginButtonFrame(dc, x, width, height, state, u"登  录");
}
void GuestLoginFrame(HDC dc, int x, int width, int height, State state) {
  LoginButtonFrame(dc, x, width, height, state, u"游客登录");
}
void DrawRegLoginStrip(HDC dc, int width, int height) { Strip(dc, width, height, RegLoginFrame); }
void DrawGuestLoginStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, GuestLoginFrame);
}

// The account combo's drop button: a small down arrow on the input's white.
void ComboArrowFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF face = kWhite;
  if (state == kHoverState) face = kCaptionLight;
  if (state == kPressedState) face = kCaption;
  Fill(dc, x, 0, x + width, height, face);
  const COLORREF glyph = state == kDisabled ? kGrey : kBorder;
  const int cx = x + width / 2;
  const int cy = height / 2;
  Polygon(dc, {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}}, glyph);
}
void DrawComboArrowStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, ComboArrowFrame);
}

// The hovered row of the account list: a blue band with lighter caps.
void DrawListFocus(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kHover, kPressed);
  Line(dc, 0, 0, 0, height - 1, kCaptionLight);
  Line(dc, width - 1, 0, width - 1, height - 1, kCaptionLight);
}

// The delete mark of a hovered row: a white cross on magenta.
void DrawListDelete(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  for (int d = 0; d < 2; ++d) {
    Line(dc, 1 + d, 1, width - 2, height - 2 - d, kWhite);
    Line(dc, width - 2 - d, 1, 1, height - 2 - d, kWhite);
  }
}

// Head images: a face on a coloured ground, one colour per number; number 0 is the grey
// default. The "-1" pictures are the small variants.
template <int N>
void DrawHeadImage(HDC dc, int width, int height) {
  constexpr COLORREF kGrounds[] = {kGrey,
                                   RGB(250, 170, 60),
                                   RGB(120, 200, 90),
                                   RGB(90, 160, 230),
                                   RGB(230, 110, 150),
                                   RGB(170, 130, 220),
                                   RGB(80, 200, 200),
                                   RGB(230, 200, 70),
                                   RGB(200, 90, 70)};
  Fill(dc, 0, 0, width, height, kGrounds[N % 9]);
  HBRUSH skin = CreateSolidBrush(RGB(255, 224, 189));
  HGDIOBJ old_brush = SelectObject(dc, skin);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, width / 4, height / 6, width * 3 / 4, height * 2 / 3);
  Ellipse(dc, width / 8, height * 3 / 5, width * 7 / 8, height + height / 3);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(skin);
  Outline(dc, 0, 0, width, height, kBorder);
}

// The zodiac avatars (numbers 9 to 20): the animal's character on a coloured coin.
template <int N>
void DrawZodiacImage(HDC dc, int width, int height) {
  constexpr const char16_t* kAnimals[] = {u"鼠", u"牛", u"虎", u"兔", u"龙", u"蛇",
                                          u"马", u"羊", u"猴", u"鸡", u"狗", u"猪"};
  constexpr COLORREF kCoins[] = {RGB(230, 90, 70), RGB(240, 170, 50), RGB(110, 180, 90),
                                 RGB(80, 150, 220)};
  Fill(dc, 0, 0, width, height, RGB(255, 248, 230));
  HBRUSH coin = CreateSolidBrush(kCoins[N % 4]);
  HGDIOBJ old_brush = SelectObject(dc, coin);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 2, 2, width - 2, height - 2);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(coin);
  Label(dc, RECT{0, 0, width, height}, kAnimals[N % 12], height * 3 / 5, kWhite, FW_BOLD);
  Outline(dc, 0, 0, width, height, kBorder);
}

// ---- Lobby face ----------------------------------------------------------------------------

// The lobby's top bar is a light band (rows 0-74), a line and the client colour; its last row
// fills the window below the bar.
constexpr int kLobbyBandRows = 75;

void LobbyBand(HDC dc, int left, int right, int height) {
  VerticalGradient(dc, left, 0, right, std::min(height, kLobbyBandRows), kWhite, kCaptionLight);
}

void DrawLobbyBar(HDC dc, int width, int height) {
  LobbyBand(dc, 0, width, height);
  Line(dc, 0, kLobbyBandRows, width - 1, kLobbyBandRows, kLine);
  Fill(dc, 0, kLobbyBandRows + 1, width, height, kClient);
}

// The user area behind the avatar, the name and the level line: a framed panel on the band.
void DrawUserInfo(HDC dc, int width, int height) {
  LobbyBand(dc, 0, width, height);
  HBRUSH brush = CreateSolidBrush(kClient);
  HPEN pen = CreatePen(PS_SOLID, 1, kLine);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  RoundRect(dc, 3, 3, width - 3, height - 3, 10, 10);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// The avatar frame: a two-pixel border (blue outside, white inside) around a magenta window
// through which the head image or the user area shows.
void DrawHeaderMask(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kKey);
  Outline(dc, 0, 0, width, height, kLine);
  Outline(dc, 1, 1, width - 1, height - 1, kWhite);
  RoundCorners(dc, width, height);
}

// A toolbar button on the band: flat when normal, a framed highlight on hover and press; a
// glyph above its caption.
using LobbyGlyph = void (*)(HDC dc, int cx, int top, COLORREF colour);

void LobbyToolFrame(HDC dc, int x, int width, int height, State state, LobbyGlyph glyph,
                    const char16_t* caption) {
  LobbyBand(dc, x, x + width, height);
  if (state == kHoverState || state == kPressedState) {
    VerticalGradient(dc, x + 2, 2, x + width - 2, height - 2,
                     state == kHoverState ? kWhite : kCaption,
                     state == kHoverState ? kHover : kCaptionLight);
    Outline(dc, x + 2, 2, x + width - 2, height - 2, state == kHoverState ? kLine : kBorder);
  }
  const COLORREF colour = state == kDisabled ? kGrey : kBorder;
  const int shift = state == kPressedState ? 1 : 0;
  glyph(dc, x + width / 2 + shift, 8 + shift, colour);
  Label(dc, RECT{x + shift, 44 + shift, x + width + shift, height - 4 + shift}, caption, 12, colour,
        FW_BOLD);
}

void HomeGlyph(HDC dc, int cx, int top, COLORREF colour) {
  Polygon(dc, {{cx - 15, top + 14}, {cx, top}, {cx + 15, top + 14}}, colour);
  Fill(dc, cx - 11, top + 14, cx + 11, top + 32, colour);
  Fill(dc, cx - 4, top + 21, cx + 4, top + 32, kWhite);
}

void ProxyGlyph(HDC dc, int cx, int top, COLORREF colour) {
  for (int dx : {-8, 8}) {  // two people side by side
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, cx + dx - 6, top, cx + dx + 6, top + 12);
    Ellipse(dc, cx + dx - 10, top + 14, cx + dx + 10, top + 38);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
  }
}

void ScoreGlyph(HDC dc, int cx, int top, COLORREF) {
  const COLORREF gold = RGB(240, 170, 30);
  Polygon(dc,
          {{cx, top}, {cx + 5, top + 11}, {cx + 16, top + 12}, {cx + 8, top + 20},
           {cx + 11, top + 32}, {cx, top + 25}, {cx - 11, top + 32}, {cx - 8, top + 20},
           {cx - 16, top + 12}, {cx - 5, top + 11}},
          gold);
}

void ChargeGlyph(HDC dc, int cx, int top, COLORREF colour) {
  const COLORREF gold = RGB(240, 170, 30);
  HBRUSH brush = CreateSolidBrush(gold);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(200, 120, 0));
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Ellipse(dc, cx - 15, top + 1, cx + 15, top + 31);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  Label(dc, RECT{cx - 15, top + 1, cx + 15, top + 31}, u"¥", 18, colour, FW_BOLD);
}

void HelpGlyph(HDC dc, int cx, int top, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, cx - 15, top + 1, cx + 15, top + 31);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
  Label(dc, RECT{cx - 15, top + 1, cx + 15, top + 31}, u"?", 22, kWhite, FW_BOLD);
}

void HomeFrame(HDC dc, int x, int w, int h, State s) {
  LobbyToolFrame(dc, x, w, h, s, HomeGlyph, u"首页");
}
void ProxyFrame(HDC dc, int x, int w, int h, State s) {
  LobbyToolFrame(dc, x, w, h, s, ProxyGlyph, u"代理");
}
void ScoreFrame(HDC dc, int x, int w, int h, State s) {
  LobbyToolFrame(dc, x, w, h, s, ScoreGlyph, u"积分");
}
void ChargeFrame(HDC dc, int x, int w, int h, State s) {
  LobbyToolFrame(dc, x, w, h, s, ChargeGlyph, u"充值");
}
void HelpFrame(HDC dc, int x, int w, int h, State s) {
  LobbyToolFrame(dc, x, w, h, s, HelpGlyph, u"帮助");
}
void DrawLobbyHomeStrip(HDC dc, int width, int height) { Strip(dc, width, height, HomeFrame); }
void DrawLobbyProxyStrip(HDC dc, int width, int height) { Strip(dc, width, height, ProxyFrame); }
void DrawLobbyScoreStrip(HDC dc, int width, int height) { Strip(dc, width, height, ScoreFrame); }
void DrawLobbyChargeStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, ChargeFrame);
}
void DrawLobbyHelpStrip(HDC dc, int width, int height) { Strip(dc, width, height, HelpFrame); }

// The lobby menu button: a small down arrow in a box, on the user area's colour.
void LobbyMenuFrame(HDC dc, int x, int width, int height, State state) {
  COLORREF face = kClient, glyph = kBorder;
  if (state == kHoverState) face = kHover;
  if (state == kPressedState) {
    face = kPressed;
    glyph = kWhite;
  }
  if (state == kDisabled) glyph = kGrey;
  Fill(dc, x, 0, x + width, height, face);
  Outline(dc, x, 0, x + width, height, kLine);
  const int cx = x + width / 2;
  Polygon(dc, {{cx - 3, 5}, {cx + 3, 5}, {cx, 8}}, glyph);
}
void DrawLobbyMenuStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, LobbyMenuFrame);
}

// The splitter's toggle: a narrow tab with a triangle pointing the way the panel goes.
void SplitterToggleFrame(HDC dc, int x, int width, int height, State state, bool left) {
  COLORREF face = kCaption, glyph = kBorder;
  if (state == kHoverState) face = kHover;
  if (state == kPressedState) {
    face = kPressed;
    glyph = kWhite;
  }
  if (state == kDisabled) glyph = kGrey;
  Fill(dc, x, 0, x + width, height, face);
  Outline(dc, x, 0, x + width, height, kLine);
  const int cy = height / 2;
  if (left)
    Polygon(dc, {{x + 5, cy - 4}, {x + 5, cy + 4}, {x + 2, cy}}, glyph);
  else
    Polygon(dc, {{x + 2, cy - 4}, {x + 2, cy + 4}, {x + 5, cy}}, glyph);
}
void SplitterLeftFrame(HDC dc, int x, int w, int h, State s) {
  SplitterToggleFrame(dc, x, w, h, s, true);
}
void SplitterRightFrame(HDC dc, int x, int w, int h, State s) {
  SplitterToggleFrame(dc, x, w, h, s, false);
}
void DrawSplitterLeftStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, SplitterLeftFrame);
}
void DrawSplitterRightStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, SplitterRightFrame);
}

// The splitter bar's column: light in the middle, a line at each side once stretched.
void DrawLobbySplitter(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kCaptionLight, kCaption);
}

constexpr SkinPicture kPictures[] = {
    // Options dialog: list separator, selected row, page icons, birthday icon, avatar picker.
    {"optionsplite.bmp", 116, 5, DrawOptionSeparator},
    {"optionitembg.bmp", 20, 22, DrawOptionItemBack},
    {"basicicon.bmp", 16, 16, DrawProfileIcon},
    {"myfoldicon.bmp", 16, 16, DrawFolderIcon},
    {"sysicon.bmp", 16, 16, DrawSystemIcon},
    {"soundicon.bmp", 16, 16, DrawMixerIcon},
    {"micicon.bmp", 16, 16, DrawMicIcon},
    {"videoicon.bmp", 16, 16, DrawVideoIcon},
    {"pwdmodifyicon.bmp", 16, 16, DrawPasswordIcon},
    {"pwdsaveicon.bmp", 16, 16, DrawShieldIcon},
    {"birth.bmp", 22, 17, DrawBirthdayIcon},
    {"btnMemberTab.bmp", 4 * 55, 24, DrawMemberTabStrip},
    {"headerbg.bmp", 4, 174, DrawHeaderBack},
    {"gifttabsplite.bmp", 2, 12, DrawTabSeparator},
    {"giftwndbg1.bmp", 4, 230, DrawGiftPanelBack},
    {"btnToolTab.bmp", 4 * 33, 24, DrawPushStrip},
    // Gift summary's shop button; the luck strip's bar and its paging buttons.
    {"btnShopping.bmp", 4 * 120, 22, DrawPushStrip},
    {"luck.bmp", 20, 25, DrawHeaderBar},
    {"up.bmp", 4 * 14, 13, DrawPushStrip},
    {"dw.bmp", 4 * 14, 13, DrawPushStrip},
    {"gift.bmp", 32, 32, DrawGiftDefault},
    {"Icon.bmp", 20, 20, DrawIcon},
    {"wndbg.bmp", 6, 62, DrawDialogFrame},
    {"wndClose.bmp", 4 * 47, 16, DrawCloseStrip},
    {"wndMin.bmp", 4 * 28, 16, DrawMinStrip},
    {"wndMax.bmp", 4 * 40, 16, DrawMaxStrip},
    {"wndMaxRe.bmp", 4 * 40, 16, DrawRestoreStrip},
    {"lobbybg.bmp", 6, 130, DrawLobbyFrame},
    {"btnCom.bmp", 4 * 70, 22, DrawPushStrip},
    {"Arrowhead.bmp", 4 * 17, 18, DrawArrowStrip},
    {"scroll.bmp", 9 * 16, 3 * 16, DrawScrollSkin},
    {"ListTitle.bmp", 10, 24, DrawListTitle},
    {"checkMulti.bmp", 2 * 13, 13, DrawCheckBox},
    // Room window, status popup (a BMP body under the popup's .jpg name: the image loader
    // goes by the content), exit dialog.
    {"roombg.bmp", 8, 140, DrawRoomFrame},
    {"wndMinRoom.bmp", 4 * 28, 16, DrawMinStrip},
    {"wndMaxRoom.bmp", 4 * 40, 16, DrawMaxStrip},
    {"wndMaxRoomRe.bmp", 4 * 40, 16, DrawRestoreStrip},
    {"wndCloseRoom.bmp", 4 * 47, 16, DrawCloseStrip},
    {"Feedback.bmp", 4 * 31, 21, DrawFeedbackStrip},
    {"collectRoom.bmp", 4 * 31, 21, DrawFavouriteStrip},
    {"roomadmin.bmp", 4 * 31, 21, DrawAdminStrip},
    {"logo.bmp", 186, 56, DrawRoomLogo},
    {"roomTip.bmp", 20, 35, DrawHeaderBar},
    {"roomTipmayor.bmp", 50, 50, DrawMayorBadge},
    {"roomsplite.bmp", 1, 12, DrawRoomSeparator},
    {"onlinestate.bmp", 22, 11, DrawOnlineState},
    {"netState.bmp", 4 * 31, 16, DrawNetState},
    {"btnChangeLogin.bmp", 4 * 80, 84, DrawChangeLoginStrip},
    {"btnExit.bmp", 4 * 80, 84, DrawExitStrip},
    {"ServerInfo.jpg", 266, 87, DrawServerInfo},
    // Main window: the broadcast icon, an animation of four frames.
    {"sysbroad.gif", 4 * 16, 14, DrawBroadcastIcon, SkinFolder::kSkin, 4, 30},
    // Login dialog, account combo and its list, head images (the site's "imageheader" folder).
    {"checkFlower.bmp", 2 * 22, 22, DrawOptionStrip},
    {"loginBar.bmp", 400, 6, DrawLoginBar},
    {"logininput.bmp", 8, 24, DrawInputFrame},
    {"btnRegLogin.bmp", 4 * 81, 30, DrawRegLoginStrip},
    {"btnNoRegLogin.bmp", 4 * 81, 30, DrawGuestLoginStrip},
    {"btnArrowhead.bmp", 4 * 23, 22, DrawComboArrowStrip},
    {"comlistfocus.bmp", 8, 48, DrawListFocus},
    {"comlistcolse.bmp", 11, 11, DrawListDelete},
    {"imageheader/0.bmp", 40, 40, DrawHeadImage<0>, SkinFolder::kSite},
    {"imageheader/0-1.bmp", 18, 18, DrawHeadImage<0>, SkinFolder::kSite},
    {"imageheader/1.bmp", 40, 40, DrawHeadImage<1>, SkinFolder::kSite},
    {"imageheader/1-1.bmp", 18, 18, DrawHeadImage<1>, SkinFolder::kSite},
    {"imageheader/2.bmp", 40, 40, DrawHeadImage<2>, SkinFolder::kSite},
    {"imageheader/2-1.bmp", 18, 18, DrawHeadImage<2>, SkinFolder::kSite},
    {"imageheader/3.bmp", 40, 40, DrawHeadImage<3>, SkinFolder::kSite},
    {"imageheader/3-1.bmp", 18, 18, DrawHeadImage<3>, SkinFolder::kSite},
    {"imageheader/4.bmp", 40, 40, DrawHeadImage<4>, SkinFolder::kSite},
    {"imageheader/4-1.bmp", 18, 18, DrawHeadImage<4>, SkinFolder::kSite},
    {"imageheader/5.bmp", 40, 40, DrawHeadImage<5>, SkinFolder::kSite},
    {"imageheader/5-1.bmp", 18, 18, DrawHeadImage<5>, SkinFolder::kSite},
    {"imageheader/6.bmp", 40, 40, DrawHeadImage<6>, SkinFolder::kSite},
    {"imageheader/6-1.bmp", 18, 18, DrawHeadImage<6>, SkinFolder::kSite},
    {"imageheader/7.bmp", 40, 40, DrawHeadImage<7>, SkinFolder::kSite},
    {"imageheader/7-1.bmp", 18, 18, DrawHeadImage<7>, SkinFolder::kSite},
    {"imageheader/8.bmp", 40, 40, DrawHeadImage<8>, SkinFolder::kSite},
    {"imageheader/8-1.bmp", 18, 18, DrawHeadImage<8>, SkinFolder::kSite},
    {"imageheader/9.bmp", 40, 40, DrawZodiacImage<0>, SkinFolder::kSite},
    {"imageheader/9-1.bmp", 18, 18, DrawZodiacImage<0>, SkinFolder::kSite},
    {"imageheader/10.bmp", 40, 40, DrawZodiacImage<1>, SkinFolder::kSite},
    {"imageheader/10-1.bmp", 18, 18, DrawZodiacImage<1>, SkinFolder::kSite},
    {"imageheader/11.bmp", 40, 40, DrawZodiacImage<2>, SkinFolder::kSite},
    {"imageheader/11-1.bmp", 18, 18, DrawZodiacImage<2>, SkinFolder::kSite},
    {"imageheader/12.bmp", 40, 40, DrawZodiacImage<3>, SkinFolder::kSite},
    {"imageheader/12-1.bmp", 18, 18, DrawZodiacImage<3>, SkinFolder::kSite},
    {"imageheader/13.bmp", 40, 40, DrawZodiacImage<4>, SkinFolder::kSite},
    {"imageheader/13-1.bmp", 18, 18, DrawZodiacImage<4>, SkinFolder::kSite},
    {"imageheader/14.bmp", 40, 40, DrawZodiacImage<5>, SkinFolder::kSite},
    {"imageheader/14-1.bmp", 18, 18, DrawZodiacImage<5>, SkinFolder::kSite},
    {"imageheader/15.bmp", 40, 40, DrawZodiacImage<6>, SkinFolder::kSite},
    {"imageheader/15-1.bmp", 18, 18, DrawZodiacImage<6>, SkinFolder::kSite},
    {"imageheader/16.bmp", 40, 40, DrawZodiacImage<7>, SkinFolder::kSite},
    {"imageheader/16-1.bmp", 18, 18, DrawZodiacImage<7>, SkinFolder::kSite},
    {"imageheader/17.bmp", 40, 40, DrawZodiacImage<8>, SkinFolder::kSite},
    {"imageheader/17-1.bmp", 18, 18, DrawZodiacImage<8>, SkinFolder::kSite},
    {"imageheader/18.bmp", 40, 40, DrawZodiacImage<9>, SkinFolder::kSite},
    {"imageheader/18-1.bmp", 18, 18, DrawZodiacImage<9>, SkinFolder::kSite},
    {"imageheader/19.bmp", 40, 40, DrawZodiacImage<10>, SkinFolder::kSite},
    {"imageheader/19-1.bmp", 18, 18, DrawZodiacImage<10>, SkinFolder::kSite},
    {"imageheader/20.bmp", 40, 40, DrawZodiacImage<11>, SkinFolder::kSite},
    {"imageheader/20-1.bmp", 18, 18, DrawZodiacImage<11>, SkinFolder::kSite},
    // Lobby face: top bar, user area, avatar frame, toolbar, menu button, splitter.
    {"lobbybar.bmp", 1, 77, DrawLobbyBar},
    {"userinfobg.bmp", 240, 70, DrawUserInfo},
    {"headerMask.bmp", 58, 58, DrawHeaderMask},
    {"btnLobbyHome.bmp", 4 * 86, 67, DrawLobbyHomeStrip},
    {"btnLobbyProxy.bmp", 4 * 86, 68, DrawLobbyProxyStrip},
    {"btnLobbyScore.bmp", 4 * 86, 68, DrawLobbyScoreStrip},
    {"btnLobbyCharge.bmp", 4 * 86, 68, DrawLobbyChargeStrip},
    {"btnLobbyHelp.bmp", 4 * 86, 68, DrawLobbyHelpStrip},
    {"btnLobbyMenu.bmp", 4 * 13, 13, DrawLobbyMenuStrip},
    {"btnspliterleft.bmp", 4 * 8, 60, DrawSplitterLeftStrip},
    {"btnspliterright.bmp", 4 * 8, 60, DrawSplitterRightStrip},
    {"lobbysplitebg.bmp", 1, 12, DrawLobbySplitter},
    // Lobby zone panel: list rows, online header, search box, zone icons (the site's "icon").
    {"ListItemNor.bmp", 72, 64, DrawZoneRowNormal},
    {"ListItemFocus.bmp", 72, 64, DrawZoneRowHover},
    {"ListItemDown.bmp", 72, 64, DrawZoneRowDown},
    {"onlineback.bmp", 10, 56, DrawOnlineBack},
    {"searchroom.bmp", 46, 25, DrawSearchBack},
    {"btnSearchroom.bmp", 4 * 19, 19, DrawSearchButtonStrip},
    {"icon/0.bmp", 40, 40, DrawZoneIcon0, SkinFolder::kSite},
    {"icon/1.bmp", 40, 40, DrawZoneIcon1, SkinFolder::kSite},
    {"icon/2.bmp", 40, 40, DrawZoneIcon2, SkinFolder::kSite},
    {"icon/3.bmp", 40, 40, DrawZoneIcon3, SkinFolder::kSite},
    // Voice and video setup: level meter, sliders, check icons, wizard, no-video picture
    // (a BMP body under the .jpg name: the image loader goes by the content).
    {"testGress.bmp", 195, 38, DrawLevelStrip},
    {"MediaSliderNor.bmp", 112, 12, DrawSliderTrack},
    {"MediaSliderDown.bmp", 112, 12, DrawSliderFilled},
    {"MediaSliderFlod.bmp", 8, 12, DrawSliderThumb},
    {"checkSound.bmp", 40, 20, DrawSpeakerCheck},
    {"checkMusic.bmp", 40, 20, DrawMusicCheck},
    {"checkMic.bmp", 40, 20, DrawMicCheck},
    {"micbgtip.bmp", 150, 48, DrawWizardBanner},
    {"soundbgtip.bmp", 150, 48, DrawWizardBanner},
    {"mediabottom.bmp", 1, 30, DrawWizardBottom},
    {"testOk.bmp", 14, 14, DrawResultOk},
    {"testError.bmp", 14, 14, DrawResultError},
    {"btnMediaWizard.bmp", 4 * 82, 14, DrawWizardButtonStrip},
    {"btnPlaySound.bmp", 4 * 77, 21, DrawPlaySoundStrip},
    {"noVideo.jpg", 224, 168, DrawNoVideo},
    // Room option strip and media dialog: background, mike buttons, the small volume slider,
    // the dialog's tabs and top band.
    {"optionbg.bmp", 4, 67, DrawOptionStripBack},
    {"btnOptionUpMike.bmp", 4 * 88, 33, DrawTakeMikeStrip},
    {"btnOptionDownMike.bmp", 4 * 88, 33, DrawLeaveMikeStrip},
    {"btnOptionPersonMike.bmp", 4 * 88, 33, DrawPrivateMikeStrip},
    {"sliderBack.bmp", 64, 10, DrawSliderTrack},
    {"sliderFocus.bmp", 64, 10, DrawSliderFilled},
    {"sliderBold.bmp", 6, 10, DrawSliderThumb},
    {"btnMediaTabNor.bmp", 4 * 46, 23, DrawPushStrip},
    {"mediatop.bmp", 1, 23, DrawWizardBottom},
    // Room mike windows: the video frame, the public number's band, the acting animation;
    // the program's bitmap resources of the acting frame and bar, button 1 and the toolbar.
    {"avvideobg.bmp", 16, 16, DrawMikeFrame},
    {"colorbg.bmp", 44, 16, DrawMikeNumberBack},
    {"ActActingNow.gif", 4 * 64, 42, DrawActingNow, SkinFolder::kSkin, 4, 30},
    {"2003.bmp", 16, 16, DrawActingFrame, SkinFolder::kResource},
    {"2004.bmp", 72, 2 * 18, DrawActingBar, SkinFolder::kResource},
    {"2005.bmp", 3 * 15, 15, DrawMikeButton, SkinFolder::kResource},
    {"2007.bmp", 10 * 18, 2 * 18, DrawMikeToolStrip, SkinFolder::kResource},
    // Room mike slots without video: loading and no-video pictures and the free slot's photo
    // per kind (BMP bodies under the .jpg names: the image loader goes by the content); the
    // level bar's bars (program resource 2002).
    {"Actloadvideo.gif", 448, 336, DrawActLoading},
    {"Actnovideo.gif", 448, 336, DrawActNoVideo},
    {"ActBgphoto.jpg", 448, 336, DrawActBackground},
    {"Publoadvideo.gif", 224, 168, DrawPubLoading},
    {"Pubnovideo.gif", 224, 168, DrawPubNoVideo},
    {"PubBgphoto.jpg", 224, 168, DrawPubBackground},
    {"Priloadvideo.gif", 224, 168, DrawPriLoading},
    {"Prinovideo.gif", 224, 168, DrawPriNoVideo},
    {"PriBgphoto.jpg", 224, 168, DrawPriBackground},
    {"2002.bmp", 2, 20, DrawLevelBars, SkinFolder::kResource},
    // Room chat input strip: the send button; the selected row of the phrase and bulletin lists.
    {"btnChatSend.bmp", 4 * 61, 44, DrawChatSendStrip},
    {"textBG.bmp", 10, 20, DrawTextSelection},
    // Room chat tools: the font bar, the emoticon picker's pager and tabs, the tool bar.
    {"btnFontBold.bmp", 4 * 20, 19, DrawFontBoldStrip},
    {"btnFontItalic.bmp", 4 * 20, 19, DrawFontItalicStrip},
    {"btnFontUnderline.bmp", 4 * 20, 19, DrawFontUnderlineStrip},
    {"btnFontColor.bmp", 4 * 20, 19, DrawFontColorStrip},
    {"btnVideoClose.bmp", 4 * 18, 18, DrawSmallCloseStrip},
    {"btnPrePage.bmp", 4 * 56, 13, DrawPrevPageStrip},
    {"btnPreNext.bmp", 4 * 56, 13, DrawNextPageStrip},
    {"btnFaceTab.bmp", 4 * 45, 18, DrawFaceTabStrip},
    {"btnToolChatCheck.bmp", 2 * 50, 20, DrawPrivateChatSwitch},
    {"btnAutoChat.bmp", 2 * 60, 20, DrawQuickReplySwitch},
    {"btnToolFont.bmp", 4 * 20, 20, DrawToolFontStrip},
    {"btnToolFace.bmp", 4 * 20, 20, DrawToolFaceStrip},
    {"btnToolColorWord.bmp", 4 * 20, 20, DrawToolColorWordStrip},
    {"btnToolBroad.bmp", 4 * 20, 20, DrawToolHornStrip},
    {"btnAdvice.bmp", 4 * 20, 20, DrawToolBulletinStrip},
    {"btnToolOption.bmp", 4 * 20, 20, DrawToolOptionStrip},
    {"btnToolClear.bmp", 4 * 20, 20, DrawToolClearStrip},
    {"btnToolCheck.bmp", 4 * 20, 20, DrawToolLuckyStrip},
    {"btnSign.bmp", 4 * 20, 20, DrawToolSealStrip},
    {"btnMsg.bmp", 4 * 20, 20, DrawToolMessageStrip},
    {"toolBarBG.bmp", 1, 24, DrawToolBarBack},
    // Room frame: the gift panel's buttons, the side-pane arrow, the chat views' buttons, the
    // collapse bar and the chat split.
    {"btnModify.bmp", 4 * 50, 27, DrawModifyStrip},
    {"btnPay.bmp", 4 * 50, 27, DrawPayStrip},
    {"btnDetailsConsumer.bmp", 4 * 71, 27, DrawConsumeDetailStrip},
    {"btnChargeMoney.bmp", 4 * 71, 27, DrawChargeMoneyStrip},
    {"btnleftshortmsg.bmp", 4 * 9, 92, DrawArrowLeftStrip},
    {"btnrightshortmsg.bmp", 4 * 9, 92, DrawArrowRightStrip},
    {"btnClean.bmp", 4 * 52, 23, DrawCleanStrip},
    {"btnScroll.bmp", 4 * 52, 23, DrawScrollStrip},
    {"btnNoScrl.bmp", 4 * 52, 23, DrawNoScrollStrip},
    {"btnHtmlTalk.bmp", 4 * 31, 31, DrawChatOnlyStrip},
    {"btnHtmlAll.bmp", 4 * 31, 31, DrawShowAllStrip},
    {"splitter.bmp", 79, 6, DrawCollapseBar},
    {"chatsplite.bmp", 2, 94, DrawChatSplit},
    // Room member panel: background, buttons, search icon; in the site's head folder the
    // identity marks and the badge table's pictures (see the site's head.xml).
    {"giftwndbg.bmp", 4, 176, DrawMemberPanelBack},
    {"btnbatbrush.bmp", 4 * 38, 21, DrawGroupGiftStrip},
    {"btnfind.bmp", 4 * 38, 21, DrawSearchToggleStrip},
    {"btnFindmyself.bmp", 4 * 18, 18, DrawFindMyselfStrip},
    {"findUser.bmp", 12, 12, DrawSearchIcon},
    {"head/identy.bmp", 14, 12, DrawIdentity<0>, SkinFolder::kSite},
    {"head/identyt.bmp", 14, 12, DrawIdentity<3>, SkinFolder::kSite},
    {"head/identyp.bmp", 14, 12, DrawIdentity<4>, SkinFolder::kSite},
    {"head/identyh.bmp", 14, 12, DrawIdentity<5>, SkinFolder::kSite},
    {"head/identyz.bmp", 14, 12, DrawIdentity<6>, SkinFolder::kSite},
    {"head/identyg.bmp", 14, 12, DrawIdentity<7>, SkinFolder::kSite},
    {"head/badge0.bmp", 16, 16, DrawLevelBadge<0>, SkinFolder::kSite},
    {"head/badge1.bmp", 16, 16, DrawLevelBadge<1>, SkinFolder::kSite},
    {"head/badge2.bmp", 16, 16, DrawLevelBadge<2>, SkinFolder::kSite},
    {"head/badge3.bmp", 16, 16, DrawLevelBadge<3>, SkinFolder::kSite},
    {"head/badge4.bmp", 16, 16, DrawLevelBadge<4>, SkinFolder::kSite},
    {"head/badge5.bmp", 16, 16, DrawLevelBadge<5>, SkinFolder::kSite},
    {"head/badge6.bmp", 16, 16, DrawLevelBadge<6>, SkinFolder::kSite},
    {"head/badge2.gif", 4 * 16, 16, DrawLevelBadgeFrames<2>, SkinFolder::kSite, 4, 30},
    {"head/badge3.gif", 4 * 16, 16, DrawLevelBadgeFrames<3>, SkinFolder::kSite, 4, 30},
    {"head/badge4.gif", 4 * 16, 16, DrawLevelBadgeFrames<4>, SkinFolder::kSite, 4, 30},
    {"head/badge5.gif", 4 * 16, 16, DrawLevelBadgeFrames<5>, SkinFolder::kSite, 4, 30},
    {"head/badge6.gif", 4 * 16, 16, DrawLevelBadgeFrames<6>, SkinFolder::kSite, 4, 30},
    {"head/micidle.bmp", 16, 16, DrawMikeState<0>, SkinFolder::kSite},
    {"head/micon.bmp", 16, 16, DrawMikeState<1>, SkinFolder::kSite},
    {"head/micqueue.bmp", 16, 16, DrawMikeState<2>, SkinFolder::kSite},
    {"head/major.bmp", 16, 16, DrawLevelBadge<7>, SkinFolder::kSite},
    {"head/major.gif", 4 * 16, 16, DrawTitleFrames<0>, SkinFolder::kSite, 4, 30},
    {"head/madam.bmp", 16, 16, DrawLevelBadge<7>, SkinFolder::kSite},
    {"head/madam.gif", 4 * 16, 16, DrawTitleFrames<1>, SkinFolder::kSite, 4, 30},
};

}  // namespace

std::span<const SkinPicture> SkinPictures() { return kPictures; }

}  // namespace skingen
