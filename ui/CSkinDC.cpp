#include "ui/CSkinDC.h"

CSkinDC::CSkinDC(CDC* target, const RECT& rect) : target_(target), rect_(rect) {
  CreateCompatibleDC(target);
  back_buffer_ = new CBitmap;
  // Compatible with the target, not with the fresh memory DC (whose stock bitmap is
  // monochrome).
  back_buffer_->CreateCompatibleBitmap(target, rect.right - rect.left, rect.bottom - rect.top);
  previous_bitmap_ = ::SelectObject(m_hDC, back_buffer_->m_hObject);
}

CSkinDC::~CSkinDC() {
  if (target_ != nullptr) {
    target_->BitBlt(rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, this,
                    rect_.left, rect_.top, SRCCOPY);
  }
  if (previous_bitmap_ != nullptr) ::SelectObject(m_hDC, previous_bitmap_);
  delete back_buffer_;
  DeleteDC();
}
