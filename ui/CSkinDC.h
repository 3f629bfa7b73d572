// CSkinDC: the double buffer every custom-painted window paints through. A paint handler makes
// one on the stack over the rectangle it paints (normally its client rectangle, origin 0, 0),
// draws into it like any DC, and the destructor copies the rectangle to the target in one step.
//
// The back buffer is only as large as the rectangle and the copy reads it at the rectangle's
// origin, so a rectangle that does not start at (0, 0) shows only the part of the buffer that
// lies inside the rectangle's size. The target must outlive the CSkinDC. UI thread only.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"

class CSkinDC : public CDC {
 public:
  // REQUIRES: target is not null.
  CSkinDC(CDC* target, const RECT& rect);
  ~CSkinDC() override;

  const RECT& rect() const { return rect_; }

 private:
  CBitmap* back_buffer_ = nullptr;
  HGDIOBJ previous_bitmap_ = nullptr;
  CDC* target_ = nullptr;
  RECT rect_{};
};
