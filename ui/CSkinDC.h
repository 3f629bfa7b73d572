// CSkinDC: the double buffer every custom-painted window paints through. A paint handler makes
// one on the stack over the rectangle it paints (normally its client rectangle, origin 0, 0),
// draws into it like any DC, and the destructor copies the rectangle to the target in one step.
//
// The back buffer is only as large as the rectangle and the copy reads it at the rectangle's
// origin, so a rectangle that does not start at (0, 0) shows only the part of the buffer that
// lies inside the rectangle's size. The target must outlive the CSkinDC. UI thread only.
//
// With Extent::kTargetClipOnly the buffer holds only the part the copy can show through the
// target's clip (a paint that redraws a small icon of a big window makes a small buffer); the
// drawing coordinates stay the same. The picture then cannot be read back outside that part,
// so a caller that reads it (a shape taken from the picture) keeps the whole rectangle.
#pragma once

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"

class CSkinDC : public CDC {
 public:
  enum class Extent { kWholeRect, kTargetClipOnly };
  // REQUIRES: target is not null.
  CSkinDC(CDC* target, const RECT& rect, Extent extent = Extent::kWholeRect);
  // Over a buffer the caller keeps between paints (made again only when the rectangle's size
  // changes), for a window that paints often: no bitmap is made per paint, drawing is clipped
  // to the part the target's clip shows and only that part is copied. The picture outside that
  // part is stale, so it must not be read back.
  CSkinDC(CDC* target, const RECT& rect, CBitmap& kept);
  ~CSkinDC() override;

  const RECT& rect() const { return rect_; }

 private:
  CBitmap* back_buffer_ = nullptr;  // owned unless it is the caller's kept buffer
  bool owns_buffer_ = true;
  HGDIOBJ previous_bitmap_ = nullptr;
  CDC* target_ = nullptr;
  RECT rect_{};
  RECT buffered_{};  // the part of the picture the buffer holds, in drawing coordinates
};
