// The pictures of the options dialog: the separator above its page list, the selected row's
// background, the eight page icons, the birthday icon of the profile page, and the avatar
// picker's tab strip, background and tab separator. Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawOptionSeparator(HDC dc, int width, int height);
void DrawOptionItemBack(HDC dc, int width, int height);
void DrawProfileIcon(HDC dc, int width, int height);
void DrawFolderIcon(HDC dc, int width, int height);
void DrawSystemIcon(HDC dc, int width, int height);
void DrawMixerIcon(HDC dc, int width, int height);
void DrawMicIcon(HDC dc, int width, int height);
void DrawVideoIcon(HDC dc, int width, int height);
void DrawPasswordIcon(HDC dc, int width, int height);
void DrawShieldIcon(HDC dc, int width, int height);
void DrawBirthdayIcon(HDC dc, int width, int height);
void DrawMemberTabStrip(HDC dc, int width, int height);
void DrawHeaderBack(HDC dc, int width, int height);
void DrawTabSeparator(HDC dc, int width, int height);

}  // namespace skingen
