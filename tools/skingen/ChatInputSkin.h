// The pictures of the room's chat input strip and of its phrase lists: the send button's
// four-state strip and the selected row of a text list. Rows of the skin table refer to these.
#pragma once

#include "platform/gdi/gdi.h"

namespace skingen {

// Four 61 x 44 frames: a rounded orange face with "发送" and an arrow.
void DrawChatSendStrip(HDC dc, int width, int height);
// The selected row of a text list: 3-pixel rounded caps at both ends (magenta outside the
// rounding) and a middle that is stretched across the row.
void DrawTextSelection(HDC dc, int width, int height);

}  // namespace skingen
