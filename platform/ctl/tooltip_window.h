// How a tooltip looks when it is shown on a desktop: the size of its text (wrapped at the
// control's maximum width, line breaks kept), where it goes near the pointer, and its painting
// (a pale box with a thin frame, or the colours the control was given).
//
// Tooltip controls show their tips only after ShowToolTipWindows(true): a program that
// presents its windows turns it on; headless tests keep the record alone unless they turn it
// on to follow the timing. UI thread only.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/wnd/wnd.h"

namespace platform::ctl {

void ShowToolTipWindows(bool show);
bool ToolTipWindowsShown();

struct TipLook {
  COLORREF back = RGB(255, 255, 225);
  COLORREF text = RGB(0, 0, 0);
  HFONT font = nullptr;  // null: the default GUI font
  int max_width = -1;    // text width in pixels before it wraps; -1: no wrapping
};

// The window size the tip needs for `text`.
SIZE MeasureTip(HWND tip, const std::u16string& text, const TipLook& look);
// The tip's top-left corner: below the pointer's hot spot, moved so that it stays on `screen`
// (above the pointer when there is no room below).
POINT PlaceTip(POINT cursor, SIZE size, RECT screen);
// `corner`, moved as little as needed to keep the tip on `screen`.
POINT KeepTipOnScreen(POINT corner, SIZE size, RECT screen);
void PaintTip(HWND tip, HDC dc, const std::u16string& text, const TipLook& look);

}  // namespace platform::ctl
