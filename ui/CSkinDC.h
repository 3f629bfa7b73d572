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
  // changes): no window-sized bitmap is made and cleared per paint. With kTargetClipOnly
  // drawing is clipped to the part the target's clip shows and only that part is copied; the
  // picture outside that part is stale, so it must not be read back. With kWholeRect the whole
  // rectangle is drawn and can be read back (a shape taken from the picture).
  CSkinDC(CDC* target, const RECT& rect, CBitmap& kept, Extent extent = Extent::kTargetClipOnly);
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

// The back buffer a skinned window keeps for its CSkinDC between paints. A hidden window paints
// nothing, so the buffer is let go when the window hides and made again at its next paint.
class SkinPaintBuffer {
 public:
  CBitmap& bitmap() { return bitmap_; }
  // Called by the window's WindowProc with every message it receives.
  void Observe(UINT message, WPARAM wparam);

 private:
  CBitmap bitmap_;
};
