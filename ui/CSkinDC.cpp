/*
 * Draws off screen through a memory DC and copies the finished picture to the target in the
 * destructor. Both constructors work out which part of the picture can show and keep it in
 * buffered_, and the destructor copies by that rectangle. One constructor makes a bitmap for this
 * paint alone; the other selects the caller's bitmap and clips the drawing to the shown part.
 */
#include "ui/CSkinDC.h"

#include "platform/gdi/surface.h"

CSkinDC::CSkinDC(CDC* target, const RECT& rect, Extent extent) : target_(target), rect_(rect) {
  CreateCompatibleDC(target);
  // The copy reads the buffer at the rectangle's own coordinates, so only the part of the
  // rectangle inside (0, 0, width, height) can ever show.
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  buffered_ = RECT{0, 0, width, height};
  if (extent == Extent::kTargetClipOnly) {
    const RECT whole = buffered_;
    RECT shown{};
    if (!::IntersectRect(&shown, &whole, &rect)) shown = RECT{0, 0, 0, 0};
    RECT clip{};
    if (target->GetClipBox(&clip) == NULLREGION || !::IntersectRect(&shown, &shown, &clip))
      shown = RECT{0, 0, 0, 0};
    buffered_ = shown;
  }
  back_buffer_ = new CBitmap;
  // Compatible with the target, not with the fresh memory DC (whose stock bitmap is
  // monochrome); its memory lives only through this paint.
  back_buffer_->Attach(platform::gdi::CreateScratchBitmap(
      target->m_hDC, buffered_.right - buffered_.left, buffered_.bottom - buffered_.top));
  previous_bitmap_ = ::SelectObject(m_hDC, back_buffer_->m_hObject);
  // The bitmap's first pixel stands for buffered_'s top left corner, so the origin moves back by
  // that much: with buffered_ starting at (30, 40), drawing at (30, 40) lands on bitmap pixel (0,
  // 0).
  if (buffered_.left != 0 || buffered_.top != 0)
    platform::gdi::SetDCOrigin(m_hDC, POINT{-buffered_.left, -buffered_.top});
}

CSkinDC::CSkinDC(CDC* target, const RECT& rect, CBitmap& kept)
    : back_buffer_(&kept), owns_buffer_(false), target_(target), rect_(rect) {
  CreateCompatibleDC(target);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  BITMAP size{};
  if (kept.GetSafeHandle() == nullptr || !kept.GetBitmap(&size) || size.bmWidth != width ||
      size.bmHeight != height) {
    kept.DeleteObject();
    kept.CreateCompatibleBitmap(target, width, height);
  }
  const RECT whole{0, 0, width, height};
  RECT shown{};
  RECT clip{};
  if (!::IntersectRect(&shown, &whole, &rect) || target->GetClipBox(&clip) == NULLREGION ||
      !::IntersectRect(&shown, &shown, &clip))
    shown = RECT{0, 0, 0, 0};
  buffered_ = shown;
  previous_bitmap_ = ::SelectObject(m_hDC, kept.m_hObject);
  IntersectClipRect(&buffered_);
}

CSkinDC::~CSkinDC() {
  // An empty buffered_ means nothing can show, so nothing is copied.
  if (target_ != nullptr && buffered_.right > buffered_.left && buffered_.bottom > buffered_.top) {
    if (buffered_.left == 0 && buffered_.top == 0 && buffered_.right == rect_.right - rect_.left &&
        buffered_.bottom == rect_.bottom - rect_.top)
      target_->BitBlt(rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top,
                      this, rect_.left, rect_.top, SRCCOPY);
    else
      target_->BitBlt(buffered_.left, buffered_.top, buffered_.right - buffered_.left,
                      buffered_.bottom - buffered_.top, this, buffered_.left, buffered_.top,
                      SRCCOPY);
  }
  // The bitmap has to leave the DC first: GDI does not delete a selected bitmap, and a kept one
  // must be free for the next paint's DC.
  if (previous_bitmap_ != nullptr) ::SelectObject(m_hDC, previous_bitmap_);
  if (owns_buffer_) delete back_buffer_;
  DeleteDC();
}
