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

PictureShrinker::PictureShrinker(int from_width, int from_height, int width, int height)
    : from_w_(std::max(from_width, 1)),
      from_h_(std::max(from_height, 1)),
      to_w_(std::clamp(width, 1, from_w_)),
      to_h_(std::clamp(height, 1, from_h_)),
      column_(static_cast<size_t>(from_w_)),
      wide_(static_cast<size_t>(to_w_), 0),
      row_(static_cast<size_t>(from_h_)),
      high_(static_cast<size_t>(to_h_), 0),
      sums_(static_cast<size_t>(to_w_) * static_cast<size_t>(to_h_) * 4, 0) {
  for (int x = 0; x < from_w_; ++x) {
    column_[x] = static_cast<int>(static_cast<long long>(x) * to_w_ / from_w_);
    ++wide_[column_[x]];
  }
  // Rows as ScaleDownPicture takes them: row r of the result from the rows up to
  // (r + 1) × from_h / to_h.
  for (int r = 0, y = 0; r < to_h_; ++r)
    for (const int end = static_cast<int>(static_cast<long long>(r + 1) * from_h_ / to_h_); y < end;
         ++y) {
      row_[y] = r;
      ++high_[r];
    }
}

void PictureShrinker::AddRow(int y, const uint32_t* pixels, int count, int x0, int step) {
  if (y < 0 || y >= from_h_ || step <= 0) return;
  uint32_t* sums = sums_.data() + static_cast<size_t>(row_[y]) * to_w_ * 4;
  for (int i = 0, x = x0; i < count && x < from_w_; ++i, x += step) {
    if (x < 0) continue;
    const uint32_t p = pixels[i];
    uint32_t* s = sums + static_cast<size_t>(column_[x]) * 4;
    s[0] += p >> 24;
    s[1] += (p >> 16) & 0xFF;
    s[2] += (p >> 8) & 0xFF;
    s[3] += p & 0xFF;
  }
}

DecodedPicture PictureShrinker::Take() {
  DecodedPicture out;
  out.width = to_w_;
  out.height = to_h_;
  out.pixels.resize(static_cast<size_t>(to_w_) * static_cast<size_t>(to_h_));
  for (int y = 0; y < to_h_; ++y)
    for (int x = 0; x < to_w_; ++x) {
      const uint64_t n = static_cast<uint64_t>(wide_[x]) * high_[y];
      const uint32_t* s = sums_.data() + (static_cast<size_t>(y) * to_w_ + x) * 4;
      const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
      out.pixels[static_cast<size_t>(y) * to_w_ + x] =
          mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  std::vector<uint32_t>().swap(sums_);
  return out;
}

bool ShrinkWhileDecoding(long long from_width, long long from_height, int width, int height) {
  if (width <= 0 || height <= 0 || from_width <= 0 || from_height <= 0) return false;
  const long long to = static_cast<long long>(std::min<long long>(width, from_width)) *
                       std::min<long long>(height, from_height);
  return to * 4 < from_width * from_height;
}

int JpegScaleDenominator(long long width, long long height, int to_width, int to_height) {
  for (int denominator : {8, 4, 2})
    if ((width + denominator - 1) / denominator >= to_width &&
        (height + denominator - 1) / denominator >= to_height)
      return denominator;
  return 1;
}

}  // namespace platform::gdi
