// The pictures of the lobby's zone panel: the row backgrounds of the zone list, the header
// behind the online total, the search box frame and button, and the zone icons (the site's
// "icon" folder, "0.bmp" being the default icon). Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawZoneRowNormal(HDC dc, int width, int height);
void DrawZoneRowHover(HDC dc, int width, int height);
void DrawZoneRowDown(HDC dc, int width, int height);
void DrawOnlineBack(HDC dc, int width, int height);
void DrawSearchBack(HDC dc, int width, int height);
void DrawSearchButtonStrip(HDC dc, int width, int height);
// Icon N of the zone icon folder; 0 is the grey default.
void DrawZoneIcon0(HDC dc, int width, int height);
void DrawZoneIcon1(HDC dc, int width, int height);
void DrawZoneIcon2(HDC dc, int width, int height);
void DrawZoneIcon3(HDC dc, int width, int height);

}  // namespace skingen
