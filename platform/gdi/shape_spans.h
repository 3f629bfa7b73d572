// Internal: pixel coverage of the filled shapes, shared by the drawing functions and the
// region constructors. A pixel belongs to a shape when its centre does.
#pragma once

#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/region_data.h"

namespace platform::gdi {

// Row y of the rectangle (left, top, right, bottom) with elliptic corners of radii rx, ry
// (0 for square corners; (right-left)/2 and (bottom-top)/2 make an ellipse). Sets [x0, x1);
// false when the row has no pixel.
bool RoundRectRow(int left, int top, int right, int bottom, double rx, double ry, int y, int* x0,
                  int* x1);

// The spans of a polygon on row y (even-odd when alternate, else non-zero winding).
void PolygonRow(const POINT* points, int count, bool alternate, int y,
                std::vector<RegionData::Span>* spans);

RegionData RoundRectRegion(int left, int top, int right, int bottom, double rx, double ry);
RegionData PolygonRegion(const POINT* points, int count, bool alternate);

}  // namespace platform::gdi
