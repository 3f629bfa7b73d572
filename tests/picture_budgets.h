// Setting the decoding budgets of pictures for the length of a test: a tiny budget stops a
// decode at its first reading of the clock, whatever the machine's speed; a large one lets a
// sanitizer build decode a large ordinary picture whole.
#pragma once

#include <cstdint>

#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"

namespace plinovo_test {

class ScopedPictureBudgets {
 public:
  ScopedPictureBudgets(int64_t window_thread_ns, int64_t worker_ns)
      : before_(platform::gdi::SetPictureDecodeBudgets({window_thread_ns, worker_ns})) {}
  ~ScopedPictureBudgets() { platform::gdi::SetPictureDecodeBudgets(before_); }
  ScopedPictureBudgets(const ScopedPictureBudgets&) = delete;
  ScopedPictureBudgets& operator=(const ScopedPictureBudgets&) = delete;

 private:
  platform::gdi::PictureBudgets before_;
};

// Budgets no decode of a test's pictures reaches, even in a sanitizer build on a busy machine.
inline constexpr int64_t kUnreachedBudgetNs = 60'000'000'000;

// The budget of decoded pictures set for the length of a test: a test of what a reader does
// with a picture larger than the program keeps decoded gives it room.
class ScopedDecodedPictureRoom {
 public:
  explicit ScopedDecodedPictureRoom(size_t bytes = size_t{1} << 30)
      : before_(platform::gdi::Pictures().SetLimit(bytes)) {}
  ~ScopedDecodedPictureRoom() { platform::gdi::Pictures().SetLimit(before_); }
  ScopedDecodedPictureRoom(const ScopedDecodedPictureRoom&) = delete;
  ScopedDecodedPictureRoom& operator=(const ScopedDecodedPictureRoom&) = delete;

 private:
  size_t before_;
};

}  // namespace plinovo_test
