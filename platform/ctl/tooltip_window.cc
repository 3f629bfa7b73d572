/*
 * Measures, places and paints the tip box for a caller that owns the window and decides when it
 * shows. MeasureTip and PaintTip share the font choice, text flags, padding and frame width, so a
 * window given the measured size leaves a text area that fits the wrapped text. PlaceTip needs
 * that size first, to turn the pointer position into a corner. The shown flag is only stored here
 * for callers to ask; the drawing functions do not look at it.
 */
#include "platform/ctl/tooltip_window.h"

#include <algorithm>

namespace platform::ctl {
namespace {

constexpr int kPadX = 4;
constexpr int kPadY = 2;
constexpr int kFrame = 1;
// The pointer's arrow covers about this much below its hot spot.
constexpr int kBelowPointer = 20;
constexpr COLORREF kFrameColour = RGB(118, 118, 118);

bool g_shown = false;

// Measuring and painting must use the same flags, or lines would break at different places.
// DT_NOPREFIX keeps an ampersand in the text as a plain character.
UINT TextFormat(const TipLook& look) {
  return DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS | (look.max_width > 0 ? DT_WORDBREAK : 0);
}

HGDIOBJ SelectTipFont(HDC dc, const TipLook& look) {
  return SelectObject(dc, look.font ? static_cast<HGDIOBJ>(look.font)
                                    : GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace

void ShowToolTipWindows(bool show) { g_shown = show; }
bool ToolTipWindowsShown() { return g_shown; }

SIZE MeasureTip(HWND tip, const std::u16string& text, const TipLook& look) {
  HDC dc = GetDC(tip);
  HGDIOBJ old = SelectTipFont(dc, look);
  const int limit = look.max_width > 0 ? look.max_width : GetSystemMetrics(SM_CXSCREEN);
  RECT r{0, 0, limit, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(look) | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  const int width = std::min<int>(r.right - r.left, limit);
  // Padding and frame count on both sides: a text of 50 by 13 gives 50 + 2 * 5 = 60 by 13 + 2 * 3
  // = 19.
  return SIZE{width + 2 * (kPadX + kFrame), (r.bottom - r.top) + 2 * (kPadY + kFrame)};
}

POINT KeepTipOnScreen(POINT corner, SIZE size, RECT screen) {
  POINT p = corner;
  if (p.x + size.cx > screen.right) p.x = screen.right - size.cx;
  if (p.y + size.cy > screen.bottom) p.y = screen.bottom - size.cy;
  // Left and top are applied last, so a tip larger than the screen keeps its top-left corner
  // visible and is cut at the right or bottom.
  p.x = std::max(p.x, screen.left);
  p.y = std::max(p.y, screen.top);
  return p;
}

POINT PlaceTip(POINT cursor, SIZE size, RECT screen) {
  POINT p{cursor.x, cursor.y + kBelowPointer};
  // With a bottom of 1000, a height of 19 and the pointer at y 990, 1010 + 19 does not fit, so the
  // top becomes 971 and the tip ends at the pointer.
  if (p.y + size.cy > screen.bottom) p.y = cursor.y - size.cy;
  return KeepTipOnScreen(p, size, screen);
}

void PaintTip(HWND tip, HDC dc, const std::u16string& text, const TipLook& look) {
  RECT client{};
  GetClientRect(tip, &client);
  HBRUSH back = CreateSolidBrush(look.back);
  FillRect(dc, &client, back);
  DeleteObject(back);
  HBRUSH frame = CreateSolidBrush(kFrameColour);
  FrameRect(dc, &client, frame);
  DeleteObject(frame);
  HGDIOBJ old = SelectTipFont(dc, look);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, look.text);
  RECT r{client.left + kFrame + kPadX, client.top + kFrame + kPadY, client.right - kFrame - kPadX,
         client.bottom - kFrame - kPadY};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(look));
  SelectObject(dc, old);
}

}  // namespace platform::ctl
