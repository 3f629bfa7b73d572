#include "ui/CPaintedFrames.h"

#include "platform/gdi/surface.h"

CPaintedFrames::~CPaintedFrames() { Forget(); }

void CPaintedFrames::Forget() {
  if (kept_.m_hDC != nullptr && previous_bitmap_ != nullptr) kept_.SelectObject(previous_bitmap_);
  previous_bitmap_ = nullptr;
  kept_.DeleteDC();
  strip_.DeleteObject();
  painted_.clear();
  rect_ = RECT{};
}

bool CPaintedFrames::Show(CDC* target, const RECT& rect, UINT frame, UINT frames,
                          const std::function<void(CDC*)>& paint) {
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // A handful of frames of an icon: a longer animation is not worth keeping this way.
  constexpr UINT kMostFrames = 64;
  if (target == nullptr || width <= 0 || height <= 0 || frame >= frames || frames > kMostFrames)
    return false;
  if (!::EqualRect(&rect_, &rect) || painted_.size() != frames) Forget();
  if (kept_.m_hDC == nullptr) {
    if (!kept_.CreateCompatibleDC(target)) return false;
    if (!strip_.CreateCompatibleBitmap(target, width * static_cast<int>(frames), height)) {
      kept_.DeleteDC();
      return false;
    }
    previous_bitmap_ = kept_.SelectObject(strip_.m_hObject);
    rect_ = rect;
    painted_.assign(frames, false);
  }
  const int column = width * static_cast<int>(frame);
  if (painted_[frame]) {
    ++copies_;
  } else {
    // The window draws in its own coordinates: the rectangle lands in the frame's column, and
    // nothing it draws around the rectangle reaches the other frames' columns.
    const int saved = kept_.SaveDC();
    platform::gdi::SetDCOrigin(kept_.m_hDC, POINT{column - rect.left, -rect.top});
    kept_.IntersectClipRect(&rect);
    paint(&kept_);
    kept_.RestoreDC(saved);
    platform::gdi::SetDCOrigin(kept_.m_hDC, POINT{0, 0});
    painted_[frame] = true;
  }
  return target->BitBlt(rect.left, rect.top, width, height, &kept_, column, 0, SRCCOPY) != FALSE;
}
