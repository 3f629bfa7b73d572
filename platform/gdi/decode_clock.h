// The CPU time one decode of a picture may take, read from the decoding thread's own CPU clock
// while the decoder works (between the pieces fed to it, from the JPEG library's progress
// monitor, between an animation's frames). Whatever a file holds, its work ends at the budget;
// a model of the work counted from the file's blocks cannot promise that. One clock per decode,
// made and read on the decoding thread only. A decoder's one-time set-up (decoder_warm_up.h)
// done on the thread while the clock runs is not counted.
#pragma once

#include <cstdint>

namespace platform::gdi {

class DecodeClock {
 public:
  explicit DecodeClock(int64_t budget_ns);

  // Whether the decode has used its budget: reads the clock. The first time it says so, the
  // decode is counted as stopped at its budget (PictureWorkSoFar) with the time it read.
  bool Spent();
  // The CPU time used since the clock was made, read now, less any decoder set-up meanwhile.
  int64_t UsedNs() const;
  int64_t budget_ns() const { return budget_ns_; }
  bool stopped() const { return stopped_; }

 private:
  int64_t start_ns_;
  int64_t warm_up_at_start_ns_;
  int64_t budget_ns_;
  bool stopped_ = false;
};

}  // namespace platform::gdi
