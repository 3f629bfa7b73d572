// The pictures of the room's mike windows: the video frame, the public number's background,
// the acting mike's frame, collapsed bar and animation, button 1's three cells and the
// toolbar's strip of ten 18 x 18 button cells (upper half normal, lower half hovered).
// Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawMikeFrame(HDC dc, int width, int height);
void DrawMikeNumberBack(HDC dc, int width, int height);
void DrawActingFrame(HDC dc, int width, int height);
void DrawActingBar(HDC dc, int width, int height);
void DrawActingNow(HDC dc, int width, int height);
void DrawMikeButton(HDC dc, int width, int height);
void DrawMikeToolStrip(HDC dc, int width, int height);

}  // namespace skingen
