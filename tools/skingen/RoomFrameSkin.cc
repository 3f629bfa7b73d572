/*
 * Paints the room frame's button strips, collapse bar and chat split. For a strip, Strip cuts the
 * width into four state frames, Frame paints the face and border of one, then calls back with the
 * position and colour for its content. CaptionStrip supplies text as that content, and the glyph
 * functions supply shapes placed from the frame's centre. The callbacks run before Strip returns,
 * so their captures by reference stay valid.
 */
#include "tools/skingen/RoomFrameSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kFace = RGB(226, 241, 252);
constexpr COLORREF kFaceHover = RGB(196, 230, 250);
constexpr COLORREF kFaceDown = RGB(160, 206, 236);
// Colours captions and glyphs in the normal, hover and pressed states; a disabled frame uses kGrey
// instead.
constexpr COLORREF kGlyph = RGB(27, 86, 132);

// One state of a button: a soft gradient face with a border; `draw` adds the caption or glyph
// into (x, 0, width, height), shifted one pixel when pressed.
template <typename Draw>
void Frame(HDC dc, int x, int width, int height, int state, Draw draw) {
  // States are 0 normal, 1 hover, 2 pressed, 3 disabled. Pressing darkens the top of the gradient,
  // while hover and disabled change its bottom.
  const COLORREF top = state == 1 ? kWhite : (state == 2 ? kFaceDown : kWhite);
  const COLORREF bottom = state == 1 ? kFaceHover : (state == 3 ? RGB(235, 235, 235) : kFace);
  VerticalGradient(dc, x, 0, x + width, height, top, bottom);
  Outline(dc, x, 0, x + width, height, state == 3 ? kGrey : kLine);
  // Only the position moves on a press; the content's size stays the same, so centred text shifts
  // by the full pixel.
  draw(x + (state == 2 ? 1 : 0), state == 2 ? 1 : 0, state == 3 ? kGrey : kGlyph);
}

template <typename Draw>
void Strip(HDC dc, int width, int height, Draw draw) {
  // The width should be a multiple of four: 4 * 50 gives frames at 0, 50, 100 and 150, while a
  // remainder would stay unpainted at the right.
  const int frame = width / 4;
  for (int state = 0; state < 4; ++state)
    Frame(dc, state * frame, frame, height, state,
          [&](int x, int y, COLORREF colour) { draw(x, y, frame, colour); });
}

void Caption(HDC dc, const char16_t* text, int x, int y, int width, int height, COLORREF colour) {
  HFONT font = CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"SimSun");
  HGDIOBJ old = SelectObject(dc, font);
  // Keeps the gradient visible between the strokes of the text.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT area{x, y, x + width, y + height};
  // DT_VCENTER takes effect only together with DT_SINGLELINE; the length of -1 needs a
  // null-terminated text.
  DrawTextW(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

void CaptionStrip(HDC dc, int width, int height, const char16_t* text) {
  Strip(dc, width, height, [&](int x, int y, int frame, COLORREF colour) {
    Caption(dc, text, x, y, frame, height, colour);
  });
}

}  // namespace

void DrawModifyStrip(HDC dc, int width, int height) { CaptionStrip(dc, width, height, u"修改"); }
void DrawPayStrip(HDC dc, int width, int height) { CaptionStrip(dc, width, height, u"充值"); }
void DrawConsumeDetailStrip(HDC dc, int width, int height) {
  // Four characters of about 12 pixels take some 48 of the 71 columns the skin table gives a
  // frame.
  CaptionStrip(dc, width, height, u"消费明细");
}
void DrawChargeMoneyStrip(HDC dc, int width, int height) {
  CaptionStrip(dc, width, height, u"积分兑换");
}
void DrawCleanStrip(HDC dc, int width, int height) { CaptionStrip(dc, width, height, u"清屏"); }
void DrawScrollStrip(HDC dc, int width, int height) { CaptionStrip(dc, width, height, u"滚屏"); }
void DrawNoScrollStrip(HDC dc, int width, int height) {
  CaptionStrip(dc, width, height, u"停止滚屏");
}

void DrawArrowLeftStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, [&](int x, int y, int frame, COLORREF colour) {
    const int cx = x + frame / 2, cy = y + height / 2;
    // In a 9 x 92 frame the centre is (4, 46), so the tip is at column 1 and the base at column 6.
    Polygon(dc, {{cx + 2, cy - 5}, {cx - 3, cy}, {cx + 2, cy + 5}}, colour);
  });
}

void DrawArrowRightStrip(HDC dc, int width, int height) {
  Strip(dc, width, height, [&](int x, int y, int frame, COLORREF colour) {
    const int cx = x + frame / 2, cy = y + height / 2;
    // Mirrors the left arrow: the tip is at column 7 of a 9-pixel frame and, when pressed, at
    // column 8, the last one.
    Polygon(dc, {{cx - 2, cy - 5}, {cx + 3, cy}, {cx - 2, cy + 5}}, colour);
  });
}

void DrawChatOnlyStrip(HDC dc, int width, int height) {
  // A speech bubble: only the chat.
  Strip(dc, width, height, [&](int x, int y, int frame, COLORREF colour) {
    // For a 31 x 31 frame this gives l = 6 and t = 8: a box 18 wide and 11 high, with its tail
    // reaching down to row 23.
    const int l = x + frame / 2 - 9, t = y + height / 2 - 7;
    Outline(dc, l, t, l + 18, t + 11, colour);
    Polygon(dc, {{l + 4, t + 11}, {l + 4, t + 15}, {l + 8, t + 11}}, colour);
  });
}

void DrawShowAllStrip(HDC dc, int width, int height) {
  // Three lines: every message.
  Strip(dc, width, height, [&](int x, int y, int frame, COLORREF colour) {
    const int l = x + frame / 2 - 9, t = y + height / 2 - 6;
    // Two-pixel lines five rows apart; in a 31-pixel frame they start at rows 9, 14 and 19.
    for (int row = 0; row < 3; ++row) Fill(dc, l, t + row * 5, l + 18, t + row * 5 + 2, colour);
  });
}

void DrawCollapseBar(HDC dc, int width, int height) {
  // Upper half: pointing up (show the gift panel); lower half: pointing down (hide it).
  const int half = height / 2;
  // The upper half must come first: its triangle's base lies on row top + half, the first row of
  // the lower half, which the second pass then fills over.
  for (int part = 0; part < 2; ++part) {
    const int top = part * half;
    Fill(dc, 0, top, width, top + half, kCaption);
    const int cx = width / 2;
    if (part == 0) {
      Polygon(dc, {{cx - 3, top + half}, {cx, top}, {cx + 3, top + half}}, kBorder);
    } else {
      Polygon(dc, {{cx - 3, top}, {cx, top + half}, {cx + 3, top}}, kBorder);
    }
  }
}

void DrawChatSplit(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kClient);
  Line(dc, 0, 0, 0, height - 1, kLine);
}

}  // namespace skingen
