// The pictures of the room's mike slots while they show no video: per kind (acting, public,
// private) the picture shown while a stream loads, the one shown while its video is off and the
// background photo of a free slot; and the program's bitmap resource of the level bar's bars.
// Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawActLoading(HDC dc, int width, int height);
void DrawActNoVideo(HDC dc, int width, int height);
void DrawActBackground(HDC dc, int width, int height);
void DrawPubLoading(HDC dc, int width, int height);
void DrawPubNoVideo(HDC dc, int width, int height);
void DrawPubBackground(HDC dc, int width, int height);
void DrawPriLoading(HDC dc, int width, int height);
void DrawPriNoVideo(HDC dc, int width, int height);
void DrawPriBackground(HDC dc, int width, int height);
// One level bar, green at the bottom to red at the top; the level bar copies its lower rows.
void DrawLevelBars(HDC dc, int width, int height);

}  // namespace skingen
