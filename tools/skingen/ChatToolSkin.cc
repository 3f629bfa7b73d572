/*
 * Paints the chat tool pictures. Most buttons go through ButtonStrip, which draws the face of each
 * of four states and then calls a glyph painter with that frame's area and colour; TextStrip is
 * the common case, where the glyph is a piece of text. The two-state switches take another path:
 * they are drawn over the transparent key, so their smoothed labels must be snapped to pure
 * colours afterwards. Tabs and the bar background are painted directly.
 */
#include "tools/skingen/ChatToolSkin.h"

#include "tools/skingen/Draw.h"

namespace skingen {
namespace {

constexpr COLORREF kHoverFace = RGB(200, 236, 252);
constexpr COLORREF kPressedFace = RGB(143, 200, 230);
constexpr COLORREF kGlyph = RGB(27, 86, 132);

enum Look { kPlainText, kBoldText, kItalicText, kUnderlinedText };

// Draws one line of text centred both ways in the area. The font is made for this call and
// deselected before it is deleted, because GDI objects must not be deleted while selected.
void Text(HDC dc, const RECT& area, const char16_t* text, int size, Look look, COLORREF colour) {
  HFONT font =
      CreateFontW(size, 0, 0, 0, look == kBoldText ? FW_BOLD : FW_NORMAL, look == kItalicText,
                  look == kUnderlinedText, 0, GB2312_CHARSET, 0, 0, 0, 0, u"SimSun");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // DrawTextW takes a writable rectangle, so it gets a copy.
  RECT r = area;
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

// One frame of a button: flat while normal, framed and lighter when hovered, darker and
// shifted when pressed, grey when disabled; the glyph painter draws into `area`.
template <typename Glyph>
void ButtonStrip(HDC dc, int width, int height, Glyph glyph) {
  // The width should be a multiple of four; the division drops a remainder and those last columns
  // stay unpainted.
  const int frame = width / 4;
  for (int state = 0; state < 4; ++state) {
    const int x = state * frame;
    // Skinned buttons are copied opaque: the resting face is the bars' own light colour.
    Fill(dc, x, 0, x + frame, height, kClient);
    if (state == 1 || state == 2) {
      Fill(dc, x, 0, x + frame, height, state == 1 ? kHoverFace : kPressedFace);
      Outline(dc, x, 0, x + frame, height, kLine);
    }
    // The pressed glyph moves one pixel right and down with its whole area, so painters that work
    // from the area's edges need no state of their own.
    const int shift = state == 2 ? 1 : 0;
    const RECT area{x + shift, shift, x + frame + shift, height + shift};
    // The colour is the painter's only sign of a disabled button, which is why multicoloured
    // glyphs compare it with kGrey.
    glyph(area, state == 3 ? kGrey : kGlyph);
  }
}

// The lambda may capture by reference because ButtonStrip calls it before returning.
void TextStrip(HDC dc, int width, int height, const char16_t* text, Look look = kPlainText,
               int size = 14) {
  ButtonStrip(dc, width, height,
              [&](const RECT& area, COLORREF colour) { Text(dc, area, text, size, look, colour); });
}

// Smoothed text over the transparent key colour leaves edge pixels that mix the text's colour
// with the key; no longer the key, they would show as a magenta fringe wherever the picture is
// drawn. Each pixel of `area` becomes the text's colour or the key, by how much of the text it
// holds (a third or more keeps thin strokes whole).
void SnapToKey(HDC dc, const RECT& area, COLORREF colour) {
  // The step from the key to the text colour, taken as a vector in RGB space; a blended pixel lies
  // roughly along it.
  const int dr = GetRValue(colour) - GetRValue(kKey), dg = GetGValue(colour) - GetGValue(kKey),
            db = GetBValue(colour) - GetBValue(kKey);
  const int length = dr * dr + dg * dg + db * db;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      if (p == kKey || p == colour) continue;
      // The dot product of the pixel's own step with that vector. It is 0 at the key and equals
      // length at the full text colour.
      const int along = (GetRValue(p) - GetRValue(kKey)) * dr +
                        (GetGValue(p) - GetGValue(kKey)) * dg + (GetBValue(p) - GetBValue(kKey)) * db;
      // Compares along / length with one third without dividing. A pixel a quarter of the way
      // gives 3/4 of length and becomes the key; one half way gives 3/2 and becomes the text
      // colour.
      SetPixel(dc, x, y, along * 3 >= length ? colour : kKey);
    }
}

// A check box followed by a label; the right half shows it ticked.
void SwitchPicture(HDC dc, int width, int height, const char16_t* label) {
  const int half = width / 2;
  Fill(dc, 0, 0, width, height, kKey);
  for (int on = 0; on < 2; ++on) {
    const int x = on * half;
    // Centres the 12-pixel box: in a height of 20 it runs from row 4 up to, but not including, row
    // 16.
    const int top = (height - 12) / 2;
    Fill(dc, x + 2, top, x + 14, top + 12, kWhite);
    Outline(dc, x + 2, top, x + 14, top + 12, kBorder);
    if (on) {
      // The tick is a short stroke down and a longer one up that meet at (x + 7, top + 9).
      Line(dc, x + 4, top + 6, x + 7, top + 9, kBorder);
      Line(dc, x + 7, top + 9, x + 12, top + 3, kBorder);
    }
    // The label starts at x + 15 while the box ends at x + 13, so the snapping below cannot alter
    // the box's white and border pixels.
    const RECT label_area{x + 15, 0, x + half, height};
    Text(dc, label_area, label, 12, kPlainText, kGlyph);
    // Must come after the text and use the same colour, since it treats every other colour as a
    // blend.
    SnapToKey(dc, label_area, kGlyph);
  }
}

}  // namespace

void DrawFontBoldStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"B", kBoldText); }
void DrawFontItalicStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"I", kItalicText); }
void DrawFontUnderlineStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"U", kUnderlinedText); }
void DrawFontColorStrip(HDC dc, int w, int h) {
  ButtonStrip(dc, w, h, [&](const RECT& a, COLORREF colour) {
    // The letter's area stops four pixels short to leave room for the colour bar underneath.
    Text(dc, RECT{a.left, a.top, a.right, a.bottom - 4}, u"A", 13, kBoldText, colour);
    const bool grey = colour == kGrey;
    // The bar has two outer parts of five pixels, and the middle takes what remains: in a frame 20
    // wide the parts span 4 to 9, 9 to 11 and 11 to 16, right ends excluded.
    Fill(dc, a.left + 4, a.bottom - 5, a.left + 9, a.bottom - 2, grey ? kGrey : RGB(230, 40, 40));
    Fill(dc, a.left + 9, a.bottom - 5, a.right - 9, a.bottom - 2, grey ? kGrey : RGB(40, 170, 60));
    Fill(dc, a.right - 9, a.bottom - 5, a.right - 4, a.bottom - 2, grey ? kGrey : RGB(40, 90, 230));
  });
}
void DrawSmallCloseStrip(HDC dc, int w, int h) {
  ButtonStrip(dc, w, h, [&](const RECT& a, COLORREF colour) {
    // Line includes its end point, so right - 6 mirrors left + 5: in a frame 20 wide the cross
    // runs from column 5 to column 14.
    Line(dc, a.left + 5, a.top + 5, a.right - 6, a.bottom - 6, colour);
    Line(dc, a.right - 6, a.top + 5, a.left + 5, a.bottom - 6, colour);
  });
}
void DrawToolFontStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"字"); }
void DrawToolFaceStrip(HDC dc, int w, int h) {
  ButtonStrip(dc, w, h, [&](const RECT& a, COLORREF colour) {
    const bool grey = colour == kGrey;
    HBRUSH face = CreateSolidBrush(grey ? kGrey : RGB(255, 210, 40));
    // The pen takes the glyph colour and the brush the face colour, so a single Ellipse call draws
    // both rim and filling.
    HPEN edge = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old_brush = SelectObject(dc, face);
    HGDIOBJ old_pen = SelectObject(dc, edge);
    Ellipse(dc, a.left + 3, a.top + 3, a.right - 3, a.bottom - 3);
    // Both old objects go back before the new ones are deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(edge);
    DeleteObject(face);
    // The eyes are 2 x 2 squares at equal distances from the frame's two sides, and the mouth line
    // below spans the same columns.
    Fill(dc, a.left + 7, a.top + 8, a.left + 9, a.top + 10, colour);
    Fill(dc, a.right - 9, a.top + 8, a.right - 7, a.top + 10, colour);
    Line(dc, a.left + 7, a.bottom - 7, a.right - 8, a.bottom - 7, colour);
  });
}
void DrawToolColorWordStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"彩"); }
void DrawToolHornStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"喇"); }
void DrawToolBulletinStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"告"); }
void DrawToolOptionStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"设"); }
void DrawToolClearStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"清"); }
void DrawToolLuckyStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"运"); }
void DrawToolSealStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"印"); }
void DrawToolMessageStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"信"); }
void DrawPrevPageStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"上一页", kPlainText, 12); }
void DrawNextPageStrip(HDC dc, int w, int h) { TextStrip(dc, w, h, u"下一页", kPlainText, 12); }
void DrawFaceTabStrip(HDC dc, int width, int height) {
  const int frame = width / 4;
  for (int state = 0; state < 4; ++state) {
    const int x = state * frame;
    // The disabled tab keeps the normal face and differs only in its grey outline.
    const COLORREF face = state == 2 ? kWhite : state == 1 ? kHoverFace : kCaptionLight;
    Fill(dc, x, 0, x + frame, height, face);
    // The extra row puts the bottom edge just below the picture, so the tab is left open at the
    // bottom.
    Outline(dc, x, 0, x + frame, height + 1, state == 3 ? kGrey : kLine);
  }
}
void DrawPrivateChatSwitch(HDC dc, int w, int h) { SwitchPicture(dc, w, h, u"私聊"); }
void DrawQuickReplySwitch(HDC dc, int w, int h) { SwitchPicture(dc, w, h, u"自动回复"); }
void DrawToolBarBack(HDC dc, int width, int height) {
  VerticalGradient(dc, 0, 0, width, height, kCaptionLight, kCaption);
  // Drawn after the gradient, which covers the full height and would hide it.
  Line(dc, 0, height - 1, width - 1, height - 1, kLine);
}

}  // namespace skingen
