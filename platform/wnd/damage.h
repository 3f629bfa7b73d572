// Which parts of a top-level window's surface were drawn since the presenter last looked.
//
// Every device context on a window records the box it may draw into (its visible region, in
// the top-level window's coordinates) when it is made; a new or resized surface counts whole.
// The presenter takes the rectangles and shows only those; nothing drawn means nothing to show.
// A window keeps a few rectangles at most: more are merged into their bounding box, so a
// window nobody presents (headless) holds a bounded record. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wnd/wnd_structs.h"

namespace platform::wnd {

// The rectangles drawn in `top_level` since the last call (window coordinates, clipped to the
// window), and forgets them. Empty when nothing was drawn or the window is not top-level.
std::vector<RECT> TakeWindowDamage(HWND top_level);

// Counts the changes to the top-level windows other than drawing: made, destroyed, shown,
// hidden, moved, resized, restacked, restyled, reshaped, retitled, made translucent,
// activated, given or relieved of a surface. While it stays the same, only the damage records
// can hold anything new for the desktop.
uint64_t TopLevelChangeCount();

// Whether the program asked for `top_level` on top of the others (SetWindowPos to the top of
// its band, BringWindowToTop, ShowWindow of a shown window) since the last call, and forgets
// it. Asked also when our order already has it there: a window manager restacks the desktop on
// its own (a click, a restore), so the desktop's order may not be ours.
bool TakeRaiseRequest(HWND top_level);

// Adds `rect` to a damage list, merging as described above.
void AddDamage(std::vector<RECT>& damage, const RECT& rect);

}  // namespace platform::wnd
