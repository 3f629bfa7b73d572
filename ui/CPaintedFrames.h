// CPaintedFrames: the pictures of one small rectangle of a window, one per frame of an
// animation shown there, each as the window's paint drew it the first time (what lies under the
// animation included). An icon that changes frame several times a second is then painted once
// per frame; at its later turns the frame's picture is copied, instead of the window drawing its
// background under the icon and the frame over it again.
//
// The pictures hold while what lies under the rectangle stays as it was: the owner calls Forget
// when anything else of the window is painted (its content may have changed) or the rectangle
// moves. UI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/gdi/CDC.h"
#include "platform/gdi/CGdiObject.h"

class CPaintedFrames {
 public:
  CPaintedFrames() = default;
  ~CPaintedFrames();
  CPaintedFrames(const CPaintedFrames&) = delete;
  CPaintedFrames& operator=(const CPaintedFrames&) = delete;

  // Shows frame `frame` of `frames` at `rect` (the target's coordinates) on `target`: the kept
  // picture of that frame, or, the first time, what `paint` draws of the window on a DC in the
  // target's coordinates clipped to `rect`, which is kept. False (nothing drawn) when there is
  // no frame to show or no memory for the pictures: the caller paints as usual then.
  bool Show(CDC* target, const RECT& rect, UINT frame, UINT frames,
            const std::function<void(CDC*)>& paint);
  // Every frame is painted afresh at its next turn.
  void Forget();
  // How many turns were copies of a kept picture (for tests: the copying is what saves work).
  unsigned copies() const { return copies_; }

 private:
  CDC kept_;       // over strip_ while there are pictures
  CBitmap strip_;  // the frames side by side, in frame order
  HGDIOBJ previous_bitmap_ = nullptr;
  RECT rect_{};
  std::vector<bool> painted_;  // per frame: its column of strip_ holds its picture
  unsigned copies_ = 0;
};
