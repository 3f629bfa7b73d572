/*
 * Builds padded 24-bit frames on pooled memory, turns them into smaller copies or BMP bytes, and
 * paints them into windows. Painting goes through ScaledFrame: Draw checks the input, Scale fills
 * a kept 32-bit bitmap when the picture or target size changed, and a plain blit copies it out.
 * The paint hooks are separate: they swap a window's procedure for HookProc, which finds the
 * window's paint function and former procedure in one map shared by install, remove and the
 * message path.
 */
#include "platform/media/codec_wire/frame_paint.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/buffer_pool.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/window.h"

namespace media_shared {

namespace {

// Fourteen slots of 160 x 120 pictures keep a few dozen in flight; a burst beyond this is freed.
constexpr size_t kKeptFrameBytes = size_t{2} << 20;

platform::BufferPool& FrameRows() {
  static auto* pool = new platform::BufferPool(kKeptFrameBytes);  // frames may go during exit
  return *pool;
}

}  // namespace

std::shared_ptr<BgrFrame> NewBgrFrame(int width, int height, uint32_t sequence) {
  // The deleter hands the rows back before the frame object goes, so the last reference may be
  // dropped anywhere without the caller knowing about the pool.
  std::shared_ptr<BgrFrame> frame(new BgrFrame, [](BgrFrame* gone) {
    FrameRows().GiveBack(gone->rows);
    delete gone;
  });
  frame->width = width;
  frame->height = height;
  frame->sequence = sequence;
  // Rows start on 4-byte boundaries: a width of 5 has 15 bytes of pixels and a stride of 16,
  // leaving one padding byte per row.
  const size_t stride = BgrFrame::Stride(width);
  const size_t row = size_t(std::max(width, 0)) * 3;
  frame->rows = FrameRows().Take(stride * size_t(std::max(height, 0)));
  // Writers fill the pixels only; the padding at a row's end reads as zeros, whatever the
  // buffer held before.
  if (stride > row)
    for (int y = 0; y < height; ++y)
      std::memset(frame->rows.data() + stride * size_t(y) + row, 0, stride - row);
  return frame;
}

std::shared_ptr<BgrFrame> MakeBgrFrame(int width, int height, uint32_t sequence,
                                       const uint8_t* bgr) {
  auto frame = NewBgrFrame(width, height, sequence);
  const size_t stride = BgrFrame::Stride(width);
  const size_t row = size_t(width) * 3;
  // Copied row by row because the source is packed and the frame is padded: at width 5, rows are
  // read 15 bytes apart and written 16 apart.
  for (int y = 0; y < height; ++y)
    std::memcpy(frame->rows.data() + stride * size_t(y), bgr + row * size_t(y), row);
  return frame;
}

std::vector<uint8_t> ReducedBgr(const BgrFrame& frame, int max_width, int* width, int* height) {
  // The step doubles until the width fits: 640 wide with a max_width of 160 goes 1, 2, 4 and gives
  // 160. The second condition keeps the result at least one pixel wide, even for a max_width of 0.
  int step = 1;
  while (frame.width / step > max_width && frame.width / (step * 2) >= 1) step *= 2;
  const int w = frame.width / step;
  // A flat frame keeps one row: height 2 at step 4 would otherwise divide to 0.
  const int h = frame.height / step > 0 ? frame.height / step : 1;
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
  const size_t stride = BgrFrame::Stride(frame.width);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = frame.rows.data() + stride * size_t(y * step);
    uint8_t* dst = out.data() + size_t(w) * 3 * size_t(y);
    for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + 3 * size_t(x * step), 3);
  }
  *width = w;
  *height = h;
  return out;
}

std::vector<uint8_t> BmpFileBytes(const BgrFrame& frame) {
  const size_t stride = BgrFrame::Stride(frame.width);
  const size_t pixels = stride * size_t(frame.height);
  // 14 + 40 = 54 bytes come before the pixels. A 160 x 120 frame has a stride of 480, so 57600
  // bytes of pixels and a file of 57654.
  const size_t offset = 14 + sizeof(BITMAPINFOHEADER);
  std::vector<uint8_t> out(offset + pixels, 0);
  // Writes the low byte first, as the file format demands, whatever the alignment of the offset.
  // Header bytes not written here keep the zeros the buffer was filled with.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, static_cast<uint32_t>(offset));
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = frame.width;
  info.biHeight = frame.height;  // bottom-up
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(pixels);
  std::memcpy(out.data() + 14, &info, sizeof info);
  // A positive biHeight means the last row comes first in the file, so the frame's row 0 lands at
  // the end. Both sides use the same stride, so padding is copied along.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(out.data() + offset + stride * size_t(frame.height - 1 - y),
                frame.rows.data() + stride * size_t(y), stride);
  return out;
}

void DrawFrame(HDC hdc, const RECT& area, const BgrFrame& frame) {
  // Lives for this call only, so each call makes a bitmap and scales anew; a window that repaints
  // the same picture should keep a ScaledFrame instead.
  ScaledFrame once;
  // The caller's frame outlives this call: hold it without taking ownership.
  once.Draw(hdc, area, std::shared_ptr<const BgrFrame>(&frame, [](const BgrFrame*) {}));
}

ScaledFrame::~ScaledFrame() { Reset(); }

// The order matters: a bitmap cannot be deleted while it is selected into a DC, so the former one
// is selected back first. Clearing the handles makes a second call harmless. The count of scaled
// pictures is kept.
void ScaledFrame::Reset() {
  frame_.reset();
  if (dc_) {
    SelectObject(dc_, dc_previous_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  dc_ = nullptr;
  dc_previous_ = nullptr;
  bitmap_ = nullptr;
  pixels_ = nullptr;
  width_ = height_ = 0;
}

bool ScaledFrame::Scale(const BgrFrame& frame, int width, int height) {
  // A new picture at the same size reuses the bitmap and its DC; only a size change makes them
  // again.
  if (!bitmap_ || width != width_ || height != height_) {
    Reset();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Reset has already cleared everything else, so a failure leaves the object empty and the next
    // Draw tries again.
    if (!bitmap_ || !bits) {
      if (bitmap_) DeleteObject(bitmap_);
      bitmap_ = nullptr;
      return false;
    }
    pixels_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    dc_previous_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
  }
  // Target pixel i takes source pixel i * source / target, as a stretched blit does.
  columns_.resize(size_t(width));
  // Holds byte offsets, worked out once for all rows. From 160 to 400 wide, target 399 takes
  // source 399 * 160 / 400 = 159, offset 477. Rounding down keeps the index below the source
  // width, and the 64-bit product cannot overflow.
  for (int x = 0; x < width; ++x)
    columns_[size_t(x)] = static_cast<int>(int64_t(x) * frame.width / width) * 3;
  const size_t stride = BgrFrame::Stride(frame.width);
  const int* column = columns_.data();
  for (int y = 0; y < height; ++y) {
    const int source_y = static_cast<int>(int64_t(y) * frame.height / height);
    const uint8_t* in = frame.rows.data() + stride * size_t(source_y);
    uint32_t* out = pixels_ + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = in + column[x];
      // Bytes B, G, R become one opaque pixel: 0x10, 0x20, 0x30 gives 0xFF302010.
      out[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  ++scaled_;
  return true;
}

void ScaledFrame::Draw(HDC hdc, const RECT& area, const std::shared_ptr<const BgrFrame>& frame) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  // Scale divides by the target size and reads rows unchecked, so empty areas, empty frames and
  // rows shorter than the declared size stop here with nothing drawn.
  if (!frame || width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0 ||
      frame->rows.size() < BgrFrame::Stride(frame->width) * size_t(frame->height))
    return;
  // Pictures are compared by pointer, not content: pixels changed in place after a draw would not
  // show. Holding the reference also keeps the address from being reused by a different frame.
  if (frame != frame_ || width != width_ || height != height_ || !bitmap_) {
    // Dropped before scaling, so that after a failure no picture is taken for already scaled.
    frame_.reset();
    if (!Scale(*frame, width, height)) return;
    frame_ = frame;
  }
  BitBlt(hdc, area.left, area.top, width, height, dc_, 0, 0, SRCCOPY);
}

void DrawPicture(HDC hdc, const RECT& area, HBITMAP picture) {
  BITMAP size{};
  // GetObjectW gives 0 for a handle that is not a bitmap, which then paints black like a null one.
  if (!picture || !GetObjectW(picture, sizeof size, &size)) {
    FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  HDC source = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(source, picture);
  SetStretchBltMode(hdc, COLORONCOLOR);
  StretchBlt(hdc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0, 0,
             size.bmWidth, size.bmHeight, SRCCOPY);
  // The picture stays the caller's; it has to leave the DC before it can be selected elsewhere or
  // deleted.
  SelectObject(source, old);
  DeleteDC(source);
}

namespace {

// An empty `paint` means the hook only passes messages on to `previous`.
struct Hook {
  WNDPROC previous = nullptr;
  PaintFunction paint;
};

// UI thread only.
std::map<HWND, Hook>& Hooks() {
  static auto* hooks = new std::map<HWND, Hook>;
  return *hooks;
}

LRESULT HookProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto it = Hooks().find(hwnd);
  if (it == Hooks().end()) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Copied out now because the map entry may be gone by the time it is called: WM_NCDESTROY erases
  // it below.
  const WNDPROC previous = it->second.previous;
  if (message == WM_PAINT && it->second.paint) {
    const PaintFunction paint = it->second.paint;  // the function may remove the hook
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    paint(hdc, client);
    EndPaint(hwnd, &ps);
    return 0;
  }
  // Claims the background is erased, so it does not flash up before the paint function draws over
  // it.
  if (message == WM_ERASEBKGND && it->second.paint) return 1;
  // The window's last message: without this, a later window given the same handle value would
  // inherit the hook. The former procedure still gets the message.
  if (message == WM_NCDESTROY) Hooks().erase(hwnd);
  return CallWindowProcW(previous, hwnd, message, wparam, lparam);
}

}  // namespace

bool InstallPaintHook(HWND window, PaintFunction paint) {
  if (!IsWindow(window)) return false;
  auto it = Hooks().find(window);
  // Only the function is replaced. Reading the window's procedure again could store HookProc as
  // its own `previous`, and it would then call itself endlessly.
  if (it != Hooks().end()) {
    it->second.paint = std::move(paint);
  } else {
    Hook hook;
    hook.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    hook.paint = std::move(paint);
    // Stored before the procedure is swapped, so HookProc finds its entry from the first message
    // on.
    Hooks()[window] = std::move(hook);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookProc));
  }
  InvalidateRect(window, nullptr, FALSE);
  return true;
}

void RemovePaintHook(HWND window) {
  auto it = Hooks().find(window);
  if (it == Hooks().end()) return;
  // Restoring is right only while HookProc is the window's current procedure; otherwise it would
  // cut out whoever subclassed later.
  const bool ours = IsWindow(window) && GetWindowLongPtrW(window, GWLP_WNDPROC) ==
                                            reinterpret_cast<LONG_PTR>(&HookProc);
  if (ours) {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
    Hooks().erase(it);
  } else {
    // Someone subclassed the window after us: stay in the chain, passing everything on.
    it->second.paint = nullptr;
  }
  // Asks for an erase too, unlike the install, since the window's own painting may rely on its
  // background.
  if (IsWindow(window)) InvalidateRect(window, nullptr, TRUE);
}

}  // namespace media_shared
