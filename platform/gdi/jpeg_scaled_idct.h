// A JPEG block drawn at k x k pixels of its 8 x 8 (k of 1 to 8) from its k x k lowest
// coefficients: the block's picture scaled while it is made, not made whole and shrunk, so a
// reader that keeps k x k coefficients a block draws from what it kept. Internal to
// platform/gdi; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::gdi {

class JpegScaledIdct {
 public:
  explicit JpegScaledIdct(int k);
  int k() const { return k_; }
  // `coefficients`: the block's k x k lowest ones, by rows of vertical frequency, not yet
  // dequantised; `quant`: the full table in natural order. The k x k samples go to `out`, rows
  // `stride` apart, levelled by 128 and held to 0..255.
  void Draw(const int16_t* coefficients, const uint16_t* quant, uint8_t* out, size_t stride) const;

 private:
  int k_;
  float basis_[8][8];  // [x][u]: the weight of frequency u at sample x, its 1/2 and c(u) in it
};

}  // namespace platform::gdi
