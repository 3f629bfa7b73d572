// The pictures of the room window's frame: the buttons under the gift panel, the side-pane
// arrow, the chat views' clear, scroll and filter buttons, the collapse bar and the chat
// split. Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

// Four-state strips of captioned buttons.
void DrawModifyStrip(HDC dc, int width, int height);
void DrawPayStrip(HDC dc, int width, int height);
void DrawConsumeDetailStrip(HDC dc, int width, int height);
void DrawChargeMoneyStrip(HDC dc, int width, int height);
void DrawCleanStrip(HDC dc, int width, int height);
void DrawScrollStrip(HDC dc, int width, int height);
void DrawNoScrollStrip(HDC dc, int width, int height);
// Four-state strips of glyph buttons: the side-pane arrow (closed, open) and the view filter
// (chat only, everything).
void DrawArrowLeftStrip(HDC dc, int width, int height);
void DrawArrowRightStrip(HDC dc, int width, int height);
void DrawChatOnlyStrip(HDC dc, int width, int height);
void DrawShowAllStrip(HDC dc, int width, int height);
// The collapse bar (two stacked 3-pixel images: pointing down, pointing up) and the chat split.
void DrawCollapseBar(HDC dc, int width, int height);
void DrawChatSplit(HDC dc, int width, int height);

}  // namespace skingen
