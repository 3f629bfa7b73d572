// What the decode and capture libraries share for showing pictures: a 24-bit frame kept for
// painting, drawing it (or a still picture) stretched into a window's client area, writing it
// as a BMP file image, and a paint hook that takes over a window's WM_PAINT.
//
// Threads: BgrFrame and BmpFileBytes are plain data (any thread); drawing and the paint hooks
// belong to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/win_handles.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi.h"

namespace media_standin {

// Rows top-down, B,G,R, each row padded to 4 bytes (the DIB layout).
struct BgrFrame {
  int width = 0;
  int height = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> rows;

  static size_t Stride(int width) { return (size_t(width) * 3 + 3) & ~size_t{3}; }
};

// A frame from unpadded top-down B,G,R rows of width * height * 3 bytes.
std::shared_ptr<BgrFrame> MakeBgrFrame(int width, int height, uint32_t sequence,
                                       const uint8_t* bgr);
// The frame halved in both directions (nearest pixel) while it is wider than max_width.
// Unpadded rows, for sending.
std::vector<uint8_t> ReducedBgr(const BgrFrame& frame, int max_width, int* width, int* height);

// A 24-bit bottom-up BMP file image of the frame (14-byte file header, 40-byte info header,
// rows), sizes computed from the frame itself.
std::vector<uint8_t> BmpFileBytes(const BgrFrame& frame);

void DrawFrame(HDC hdc, const RECT& area, const BgrFrame& frame);
// The picture stretched over the area; black without a picture.
void DrawPicture(HDC hdc, const RECT& area, HBITMAP picture);

// Takes over the window's WM_PAINT: `paint` draws the client area between BeginPaint and
// EndPaint; every other message goes to the window's own procedure. Installing again
// replaces the paint function.
using PaintFunction = std::function<void(HDC hdc, const RECT& client)>;
bool InstallPaintHook(HWND window, PaintFunction paint);
// Gives the window its own painting back.
void RemovePaintHook(HWND window);

}  // namespace media_standin
