// Direct access to a region's rectangles for the window layer (invalid areas, window shapes)
// without the GetRegionData buffer dance. Regions are sorted, banded rectangle lists: rectangles
// ordered by top then left, each band (rows sharing top and bottom) of non-touching rectangles,
// vertically adjacent bands with the same spans merged. So equal areas give equal lists.
#pragma once

#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

namespace platform::gdi {

// The rectangles of the region (empty for an empty or invalid region).
std::vector<RECT> RegionRects(HRGN rgn);
// A new region made of the union of the rectangles (empty ones are skipped).
HRGN CreateRegionFromRects(const RECT* rects, size_t count);

}  // namespace platform::gdi
