// Backing stores of top-level windows. The window layer owns one Surface per top-level window
// and paints every window of it through surface DCs; the presenter reads the pixels. Parts
// nothing touches for a while are packed away (PutAwayUntouchedPixels) and come back exactly
// when a DC is made over them or they are read, so a shown window's memory is mostly what it
// is drawing now.
//
// Pixels are ARGB32 words (cairo's format: 0xAARRGGBB in a uint32_t), rows top-down, alpha 255.
// UI thread only. A surface must outlive every DC created on it.
#pragma once

#include <cstddef>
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
// CreateCompatibleBitmap for a bitmap that lives only through a paint (a double buffer): its
// memory is the spare block while there is one (pixel_store.h).
HBITMAP CreateScratchBitmap(HDC dc, int width, int height);
// The surface's pixels, all of them readable (see PutAwayUntouchedPixels).
const uint32_t* SurfacePixels(const Surface* surface, int* width, int* height, int* stride);
// The same words, of which only those inside `part` (surface coordinates) are sure to be
// readable: what a reader of a few rectangles asks for, once for each.
const uint32_t* SurfacePixelsIn(const Surface* surface, const RECT& part, int* width, int* height,
                                int* stride);
// Copies the pixels of `rect` (inside the surface) to `to`, rows `to_stride` bytes apart, without
// bringing back parts that are put away: for a reader that only passes the pixels on.
void CopySurfacePixels(const Surface* surface, const RECT& rect, char* to, size_t to_stride);
// Puts away the parts of the surface nothing touched (drew on, read) since the last call:
// packed, their memory given back to the system, unpacked exactly as they were when anything
// touches them again. A surface with a DC alive is left as it is. The first call on a surface
// only starts counting. Returns the bytes given back.
size_t PutAwayUntouchedPixels(Surface* surface);
// The same pass in steps of about `budget_ns` of the calling thread's CPU time: true when the
// pass is over (or the surface has a DC alive, and is left alone), false when the next call
// goes on with it. The bytes given back are added to `*given` when given.
bool PutAwayUntouchedPixelsFor(Surface* surface, int64_t budget_ns, size_t* given = nullptr);
bool SaveSurfacePng(const Surface* surface, const std::string& native_path);

// The screen size GetDeviceCaps reports (HORZRES, VERTRES); 1920 x 1080 until set. The window
// layer sets it together with its system metrics.
void SetScreenSize(int width, int height);

}  // namespace platform::gdi
