// Backing stores of top-level windows. The window layer owns one Surface per top-level window
// and paints every window of it through surface DCs; the presenter reads the pixels.
//
// Pixels are ARGB32 words (cairo's format: 0xAARRGGBB in a uint32_t), rows top-down, alpha 255.
// UI thread only. A surface must outlive every DC created on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"

namespace platform::gdi {

struct Surface;  // a top-level window's backing store, ARGB32

// A black surface; sizes below 1 are taken as 1.
Surface* CreateSurface(int width, int height);
// Keeps the overlapping pixels; new pixels are black. DCs on the surface stay usable.
void ResizeSurface(Surface* surface, int width, int height);
void DestroySurface(Surface* surface);

// A DC drawing into the surface with its origin at `origin` (surface coordinates) and clipped
// to `clip` (a region in surface coordinates; null = whole surface; the DC keeps a copy).
// DeleteDC releases it. Its own clip region (SelectClipRgn) is relative to the origin and is
// always intersected with `clip`.
HDC CreateSurfaceDC(Surface* surface, POINT origin, HRGN clip);
// Moves what `dc` draws by `origin` on its target (DC coordinates + origin = target pixels),
// as a surface DC's origin does, apart from the viewport the DC's users set: a memory DC over a
// bitmap that holds only part of a picture draws with the whole picture's coordinates.
void SetDCOrigin(HDC dc, POINT origin);
const uint32_t* SurfacePixels(const Surface* surface, int* width, int* height, int* stride);
bool SaveSurfacePng(const Surface* surface, const std::string& native_path);

// The screen size GetDeviceCaps reports (HORZRES, VERTRES); 1920 x 1080 until set. The window
// layer sets it together with its system metrics.
void SetScreenSize(int width, int height);

}  // namespace platform::gdi
