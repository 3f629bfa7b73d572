/*
 * Paints the chat send button as four frames side by side and the selected row of a text list. The
 * button's frames differ in gradient, edge and text colour, and the pressed one also moves its
 * contents; both pictures are rounded by overwriting corner pixels after the face is drawn.
 */
#include "tools/skingen/ChatInputSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kSendTop = RGB(255, 184, 77);
constexpr COLORREF kSendBottom = RGB(240, 120, 20);
constexpr COLORREF kSendHoverTop = RGB(255, 208, 120);
constexpr COLORREF kSendHoverBottom = RGB(250, 144, 40);
constexpr COLORREF kSendEdge = RGB(196, 92, 10);
constexpr COLORREF kSelection = RGB(52, 140, 200);

// Draws one frame with its left edge at x. State 0 is normal, 1 hovered, 2 pressed and 3 disabled.
void SendFrame(HDC dc, int x, int width, int height, int state) {
  COLORREF top = kSendTop, bottom = kSendBottom, text = kWhite;
  if (state == 1) {
    top = kSendHoverTop;
    bottom = kSendHoverBottom;
  } else if (state == 2) {
    // Swapping the two normal colours turns the gradient upside down, which makes the face look
    // pushed in.
    top = kSendBottom;
    bottom = kSendTop;
  } else if (state == 3) {
    top = RGB(240, 240, 240);
    bottom = RGB(215, 215, 215);
    text = kGrey;
  }
  // The strip sits on the strip's white background; its corners are cut with that white.
  VerticalGradient(dc, x, 0, x + width, height, top, bottom);
  Outline(dc, x, 0, x + width, height, state == 3 ? kGrey : kSendEdge);
  // Whitens a 2 x 2 square at each corner. It has to follow the outline, which would otherwise
  // paint the corners again.
  for (int dy : {0, 1})
    for (int dx : {0, 1}) {
      SetPixel(dc, x + dx, dy, kWhite);
      SetPixel(dc, x + width - 1 - dx, dy, kWhite);
      SetPixel(dc, x + dx, height - 1 - dy, kWhite);
      SetPixel(dc, x + width - 1 - dx, height - 1 - dy, kWhite);
    }
  const int shift = state == 2 ? 1 : 0;
  HFONT font = CreateFontW(16, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"SimSun");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  // The right margin of 14 keeps the centred text clear of the arrow; the shift moves both by one
  // pixel.
  RECT area{x + 4 + shift, shift, x + width - 14 + shift, height + shift};
  DrawTextW(dc, u"发送", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
  // In the first 61 x 44 frame, unpressed, the arrow's base is at x 46, its tip at x 53 and its
  // middle at y 22.
  const int ax = x + width - 15 + shift, ay = height / 2 + shift;
  Polygon(dc, {{ax, ay - 5}, {ax + 7, ay}, {ax, ay + 5}}, text);
}

}  // namespace

void DrawChatSendStrip(HDC dc, int width, int height) {
  const int frame = width / 4;
  for (int state = 0; state < 4; ++state) SendFrame(dc, state * frame, frame, height, state);
}

void DrawTextSelection(HDC dc, int width, int height) {
  Fill(dc, 0, 0, width, height, kSelection);
  // Rounded ends: two pixels cut at each outer corner.
  for (int y : {0, height - 1}) {
    SetPixel(dc, 0, y, kKey);
    SetPixel(dc, width - 1, y, kKey);
  }
  // With the loops around it, this removes three pixels per corner: at the top left (0,0), (0,1)
  // and (1,0).
  for (int y : {1, height - 2}) {
    SetPixel(dc, 0, y, kKey);
    SetPixel(dc, width - 1, y, kKey);
  }
  for (int y : {0, height - 1}) {
    SetPixel(dc, 1, y, kKey);
    SetPixel(dc, width - 2, y, kKey);
  }
}

}  // namespace skingen
