// Text made ready before it is drawn: a line of ideographs the text library meets for the first
// time costs it several milliseconds to shape and rasterise, more than a frame for a screenful.
// A view can make its lines ready a few at a time, between its paints or within a paint's
// budget, so that drawing them only composites what was made. UI thread only, like every DC.
#pragma once

#include <string_view>

#include "platform/base/win_handles.h"

namespace platform::gdi {

// Makes what TextOutW (or ExtTextOutW) draws for `text` in the font selected into `dc` ready,
// kept as drawn lines are (the least recently drawn go first). True when it was made now; false
// when it was ready already, `text` is empty or `dc` is not a DC.
bool PrepareTextOut(HDC dc, std::u16string_view text);
// True when what TextOutW draws for `text` in the font selected into `dc` is ready (it was drawn
// or made ready lately).
bool TextOutReady(HDC dc, std::u16string_view text);

}  // namespace platform::gdi
