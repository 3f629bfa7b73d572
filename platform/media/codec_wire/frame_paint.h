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

namespace media_shared {

// Rows top-down, B,G,R, each row padded to 4 bytes (the DIB layout).
struct BgrFrame {
  int width = 0;
  int height = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> rows;

  static size_t Stride(int width) { return (size_t(width) * 3 + 3) & ~size_t{3}; }
};

// A frame of width x height with rows to be written by the caller (their content is a former
// picture's). The rows come from a pool the process keeps and go back to it when the frame's
// last reference goes: pictures are made on decode threads and dropped on the window thread
// many times a second, and freed each time they would leave the heap holes it keeps for good.
std::shared_ptr<BgrFrame> NewBgrFrame(int width, int height, uint32_t sequence);

// A frame from unpadded top-down B,G,R rows of width * height * 3 bytes.
std::shared_ptr<BgrFrame> MakeBgrFrame(int width, int height, uint32_t sequence,
                                       const uint8_t* bgr);
// The frame halved in both directions (nearest pixel) while it is wider than max_width.
// Unpadded rows, for sending.
std::vector<uint8_t> ReducedBgr(const BgrFrame& frame, int max_width, int* width, int* height);

// A 24-bit bottom-up BMP file image of the frame (14-byte file header, 40-byte info header,
// rows), sizes computed from the frame itself.
std::vector<uint8_t> BmpFileBytes(const BgrFrame& frame);

// The frame stretched over the area (nearest pixel, as StretchBlt's COLORONCOLOR mode).
void DrawFrame(HDC hdc, const RECT& area, const BgrFrame& frame);

// A frame kept scaled to the size it shows at: a window that paints the same picture again (an
// overlapping window moved, the level bar redrawn) copies the scaled pixels instead of scaling
// again, and a new picture is scaled once, straight from its rows into the kept bitmap. The
// picture drawn is DrawFrame's. UI thread only (it holds a bitmap and a DC).
class ScaledFrame {
 public:
  ScaledFrame() = default;
  ~ScaledFrame();
  ScaledFrame(const ScaledFrame&) = delete;
  ScaledFrame& operator=(const ScaledFrame&) = delete;

  void Draw(HDC hdc, const RECT& area, const std::shared_ptr<const BgrFrame>& frame);
  // Lets the frame and the bitmap go.
  void Reset();
  // Pictures scaled so far (each counted once, however often it was drawn).
  uint64_t scaled() const { return scaled_; }

 private:
  // Scales `frame` into the bitmap, making the bitmap `width` x `height` first if needed.
  bool Scale(const BgrFrame& frame, int width, int height);

  std::shared_ptr<const BgrFrame> frame_;  // the picture the bitmap holds
  HBITMAP bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;  // the bitmap's rows, top-down
  HDC dc_ = nullptr;
  HGDIOBJ dc_previous_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<int> columns_;  // source column of each target column
  uint64_t scaled_ = 0;
};
// The picture stretched over the area; black without a picture.
void DrawPicture(HDC hdc, const RECT& area, HBITMAP picture);

// Takes over the window's WM_PAINT: `paint` draws the client area between BeginPaint and
// EndPaint; every other message goes to the window's own procedure. Installing again
// replaces the paint function.
using PaintFunction = std::function<void(HDC hdc, const RECT& client)>;
bool InstallPaintHook(HWND window, PaintFunction paint);
// Gives the window its own painting back.
void RemovePaintHook(HWND window);

}  // namespace media_shared
