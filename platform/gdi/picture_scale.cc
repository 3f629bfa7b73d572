#include "platform/gdi/picture_scale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::gdi {

void ScaleDownPicture(DecodedPicture* picture, int width, int height) {
  const int from_w = picture->width, from_h = picture->height;
  if (from_w <= 0 || from_h <= 0 || width <= 0 || height <= 0) return;
  const int to_w = std::min(width, from_w), to_h = std::min(height, from_h);
  if (to_w == from_w && to_h == from_h) return;
  // The column of the result each column of the picture adds to.
  std::vector<int> column(static_cast<size_t>(from_w));
  std::vector<uint32_t> columns_in(static_cast<size_t>(to_w), 0);
  for (int x = 0; x < from_w; ++x) {
    column[x] = static_cast<int>(static_cast<long long>(x) * to_w / from_w);
    ++columns_in[column[x]];
  }
  PixelWords out(static_cast<size_t>(to_w) * static_cast<size_t>(to_h));
  std::vector<uint64_t> sums(static_cast<size_t>(to_w) * 4);
  int y = 0;
  for (int row = 0; row < to_h; ++row) {
    const int end = static_cast<int>(static_cast<long long>(row + 1) * from_h / to_h);
    std::fill(sums.begin(), sums.end(), 0);
    const int rows = end - y;
    for (; y < end; ++y) {
      const uint32_t* in = picture->pixels.data() + static_cast<size_t>(y) * from_w;
      for (int x = 0; x < from_w; ++x) {
        const uint32_t p = in[x];
        uint64_t* s = &sums[static_cast<size_t>(column[x]) * 4];
        s[0] += p >> 24;
        s[1] += (p >> 16) & 0xFF;
        s[2] += (p >> 8) & 0xFF;
        s[3] += p & 0xFF;
      }
    }
    uint32_t* dst = out.data() + static_cast<size_t>(row) * to_w;
    for (int x = 0; x < to_w; ++x) {
      const uint64_t n = static_cast<uint64_t>(columns_in[x]) * static_cast<uint64_t>(rows);
      const uint64_t* s = &sums[static_cast<size_t>(x) * 4];
      const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
      dst[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  }
  picture->pixels = std::move(out);
  picture->width = to_w;
  picture->height = to_h;
}

int JpegScaleDenominator(long long width, long long height, int to_width, int to_height) {
  for (int denominator : {8, 4, 2})
    if ((width + denominator - 1) / denominator >= to_width &&
        (height + denominator - 1) / denominator >= to_height)
      return denominator;
  return 1;
}

}  // namespace platform::gdi
