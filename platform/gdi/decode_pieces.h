// The pieces a decoder of our own works in, as the feed gives a loader its bytes (picture_feed.h):
// between two pieces the decoder asks whether it is told to stop and reads the clock, and the
// pieces double while each costs little of the budget. One per decode, on the decoding thread.
// Internal to platform/gdi.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"

namespace platform::gdi {

class Pieces {
 public:
  Pieces(const PictureBounds& bounds, const std::function<bool()>* stop, DecodeClock* clock)
      : largest_(bounds.window_thread ? kWindowThreadPiece : kLargestPiece),
        piece_(std::min(kFirstPiece, largest_)),
        stop_(stop),
        clock_(clock) {}
  // The next piece's length, or 0 when told to stop.
  size_t Next(size_t left) {
    if (stop_ != nullptr && (*stop_)()) {
      stopped_ = true;
      return 0;
    }
    before_ = clock_->UsedNs();
    return std::min(piece_, left);
  }
  // After a piece: false when the budget is spent.
  bool Done(bool more) {
    if (more && clock_->Spent()) return false;
    if ((clock_->UsedNs() - before_) * 16 < clock_->budget_ns())
      piece_ = std::min(piece_ * 2, largest_);
    return true;
  }
  // Between two pieces of work whose size the decoder chooses: false when told to stop or over
  // the budget.
  bool GoOn() { return Next(1) != 0 && Done(true); }
  bool stopped() const { return stopped_; }

 private:
  size_t largest_, piece_;
  const std::function<bool()>* stop_;
  DecodeClock* clock_;
  int64_t before_ = 0;
  bool stopped_ = false;
};

}  // namespace platform::gdi
