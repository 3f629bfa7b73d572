// The pictures of the room's member panel: its background, the group gift, search and
// find-myself buttons, the search icon, the identity marks, and the badge table's pictures
// (level badges still and animated, mike states, titles) in the site's head folder. Rows of the
// skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

void DrawMemberPanelBack(HDC dc, int width, int height);
void DrawGroupGiftStrip(HDC dc, int width, int height);
void DrawSearchToggleStrip(HDC dc, int width, int height);
void DrawFindMyselfStrip(HDC dc, int width, int height);
void DrawSearchIcon(HDC dc, int width, int height);
// Identity marks: 0 the default, 3 to 7 the kinds.
template <int Kind>
void DrawIdentity(HDC dc, int width, int height);
// Level badges by colour group (0 guest .. 7 top); animated ones are strips of frames.
template <int Group>
void DrawLevelBadge(HDC dc, int width, int height);
template <int Group>
void DrawLevelBadgeFrames(HDC dc, int width, int height);
// Mike states: 0 idle, 1 on a mike, 2 queued.
template <int State>
void DrawMikeState(HDC dc, int width, int height);
// Titles: 0 major, 1 madam (frames).
template <int Title>
void DrawTitleFrames(HDC dc, int width, int height);

}  // namespace skingen
