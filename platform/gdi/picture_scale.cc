/*
 * Pictures are shrunk here by averaging: each source pixel falls in exactly one block, and the
 * block's mean becomes one result pixel. ScaleDownPicture does so on a picture already whole in
 * memory, while PictureShrinker takes rows as they are decoded, so the full-size picture need not
 * exist. A shrinker is built, fed through AddRow and emptied by one final Take. Both split columns
 * and rows alike and round alike, so they give the same pixels when every pixel is added once.
 */
#include "platform/gdi/picture_scale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::gdi {

// Each side is limited on its own, so proportions are the caller's concern and no side grows. A
// size of zero or less leaves the picture untouched. `pixels` must hold width × height words.
void ScaleDownPicture(DecodedPicture* picture, int width, int height) {
  const int from_w = picture->width, from_h = picture->height;
  if (from_w <= 0 || from_h <= 0 || width <= 0 || height <= 0) return;
  const int to_w = std::min(width, from_w), to_h = std::min(height, from_h);
  if (to_w == from_w && to_h == from_h) return;
  // The column of the result each column of the picture adds to.
  std::vector<int> column(static_cast<size_t>(from_w));
  std::vector<uint32_t> columns_in(static_cast<size_t>(to_w), 0);
  for (int x = 0; x < from_w; ++x) {
    // Since to_w <= from_w, every result column receives at least one source column, so no divisor
    // is zero. 5 columns to 2 map as 0,0,0,1,1. The product is taken in 64 bits because 50000 ×
    // 50000 overflows an int.
    column[x] = static_cast<int>(static_cast<long long>(x) * to_w / from_w);
    ++columns_in[column[x]];
  }
  PixelWords out(static_cast<size_t>(to_w) * static_cast<size_t>(to_h));
  std::vector<uint64_t> sums(static_cast<size_t>(to_w) * 4);
  int y = 0;
  for (int row = 0; row < to_h; ++row) {
    // Rows round the other way from columns: 5 rows to 2 end at 2 and 5, giving blocks of 2 and 3.
    // The last end is from_h, so no row is left out.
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
      // Rounds to nearest, halves up: a sum of 10 over 4 pixels gives 3. A mean of bytes stays
      // within 255, so the shifted channels cannot run into each other.
      const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
      dst[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
    }
  }
  picture->pixels = std::move(out);
  picture->width = to_w;
  picture->height = to_h;
}

// What a shrinker of these sizes allocates for pixels, maps and sums, known before building one;
// it must follow the constructor's choices. 1600 × 1600 to 100 × 100 takes 40000 + 13600 bytes,
// plus 1600 for sums in kOneWay or 80000 otherwise.
size_t PictureShrinker::BytesFor(long long from_width, long long from_height, int width, int height,
                                 RowOrder order) {
  const size_t from_w = static_cast<size_t>(std::max(from_width, 1LL));
  const size_t from_h = static_cast<size_t>(std::max(from_height, 1LL));
  const size_t to_w = std::clamp<size_t>(static_cast<size_t>(std::max(width, 1)), 1, from_w);
  const size_t to_h = std::clamp<size_t>(static_cast<size_t>(std::max(height, 1)), 1, from_h);
  const size_t out = to_w * to_h * sizeof(uint32_t);
  if (to_w == from_w && to_h == from_h) return out;
  const size_t maps = (from_w + to_w + from_h + to_h) * sizeof(uint32_t);
  const size_t band = to_w * 4;
  if (order == RowOrder::kOneWay) return out + maps + band * sizeof(uint32_t);
  // As the constructor chooses: 16-bit sums where no block can overflow them.
  const size_t block = ((from_w + to_w - 1) / to_w) * ((from_h + to_h - 1) / to_h);
  const size_t sum_bytes = block * 255 <= UINT16_MAX ? sizeof(uint16_t) : sizeof(uint32_t);
  return out + maps + band * to_h * sum_bytes;
}

PictureShrinker::PictureShrinker(int from_width, int from_height, int width, int height,
                                 RowOrder order)
    : from_w_(std::max(from_width, 1)),
      from_h_(std::max(from_height, 1)),
      to_w_(std::clamp(width, 1, from_w_)),
      to_h_(std::clamp(height, 1, from_h_)),
      order_(order) {
  out_.width = to_w_;
  out_.height = to_h_;
  out_.pixels.resize(static_cast<size_t>(to_w_) * static_cast<size_t>(to_h_));
  // At full size there is nothing to average: AddRow stores the pixels directly and Take hands
  // them over.
  if (Same()) return;
  column_.resize(static_cast<size_t>(from_w_));
  wide_.assign(static_cast<size_t>(to_w_), 0);
  row_.resize(static_cast<size_t>(from_h_));
  high_.assign(static_cast<size_t>(to_h_), 0);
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
  const size_t band = static_cast<size_t>(to_w_) * 4;
  if (order_ == RowOrder::kOneWay) {
    sums_.assign(band, 0);
    return;
  }
  // 16 bits hold 257 pixels of 255 (65535 exactly): blocks of 16 × 16 fit, 17 × 17 do not. This
  // counts on no pixel being added twice.
  const uint64_t largest_block =
      static_cast<uint64_t>(*std::max_element(wide_.begin(), wide_.end())) *
      *std::max_element(high_.begin(), high_.end());
  if (largest_block * 255 <= UINT16_MAX)
    small_sums_.assign(band * static_cast<size_t>(to_h_), 0);
  else
    sums_.assign(band * static_cast<size_t>(to_h_), 0);
}

template <typename Sum>
void PictureShrinker::Add(Sum* sums, const std::vector<int>& column, int from_w,
                          const uint32_t* pixels, int count, int x0, int step) {
  for (int i = 0, x = x0; i < count && x < from_w; ++i, x += step) {
    if (x < 0) continue;
    const uint32_t p = pixels[i];
    Sum* s = sums + static_cast<size_t>(column[x]) * 4;
    s[0] = static_cast<Sum>(s[0] + (p >> 24));
    s[1] = static_cast<Sum>(s[1] + ((p >> 16) & 0xFF));
    s[2] = static_cast<Sum>(s[2] + ((p >> 8) & 0xFF));
    s[3] = static_cast<Sum>(s[3] + (p & 0xFF));
  }
}

// Pixel i lands in column x0 + i × step, so an interlaced pass can give a row in parts: x0 = 4,
// step = 8 fills 4, 12, 20. Whatever falls outside the picture is dropped.
void PictureShrinker::AddRow(int y, const uint32_t* pixels, int count, int x0, int step) {
  if (y < 0 || y >= from_h_ || step <= 0) return;
  if (Same()) {
    uint32_t* to = out_.pixels.data() + static_cast<size_t>(y) * to_w_;
    for (int i = 0, x = x0; i < count && x < from_w_; ++i, x += step)
      if (x >= 0) to[x] = pixels[i];
    return;
  }
  const int r = row_[y];
  const size_t row_sums = static_cast<size_t>(r) * to_w_ * 4;
  if (order_ == RowOrder::kOneWay) {
    // Only one band of sums exists in this order, so a row of another band closes the open one.
    // Rows may run up or down, but returning to a closed band would overwrite its result with a
    // partial sum.
    if (r != band_) EndBand();
    band_ = r;
    Add(sums_.data(), column_, from_w_, pixels, count, x0, step);
  } else if (!small_sums_.empty()) {
    Add(small_sums_.data() + row_sums, column_, from_w_, pixels, count, x0, step);
  } else {
    Add(sums_.data() + row_sums, column_, from_w_, pixels, count, x0, step);
  }
}

template <typename Sum>
void PictureShrinker::Divide(const Sum* sums, int row) {
  uint32_t* to = out_.pixels.data() + static_cast<size_t>(row) * to_w_;
  for (int x = 0; x < to_w_; ++x) {
    // Divides by the block's full size, not by the pixels received, so pixels never added count as
    // zero.
    const uint64_t n = static_cast<uint64_t>(wide_[x]) * high_[row];
    const Sum* s = sums + static_cast<size_t>(x) * 4;
    const auto mean = [n](uint64_t sum) { return static_cast<uint32_t>((sum + n / 2) / n); };
    to[x] = mean(s[0]) << 24 | mean(s[1]) << 16 | mean(s[2]) << 8 | mean(s[3]);
  }
}

// The band's row of the result is whole: divided into its place, and the sums cleared for the
// next.
void PictureShrinker::EndBand() {
  if (band_ < 0) return;
  Divide(sums_.data(), band_);
  std::fill(sums_.begin(), sums_.end(), 0);
  band_ = -1;
}

DecodedPicture PictureShrinker::Take() {
  if (!Same()) {
    if (order_ == RowOrder::kOneWay) {
      // No later row arrives to close the last band.
      EndBand();
    } else {
      const size_t band = static_cast<size_t>(to_w_) * 4;
      for (int y = 0; y < to_h_; ++y) {
        if (!small_sums_.empty())
          Divide(small_sums_.data() + band * y, y);
        else
          Divide(sums_.data() + band * y, y);
      }
    }
  }
  std::vector<uint32_t>().swap(sums_);
  std::vector<uint16_t>().swap(small_sums_);
  // out_ is a member, so without the move its pixels would be copied.
  return std::move(out_);
}

// Picks the smallest m/8 scale, sides rounded up, that still covers the wanted size, leaving only
// shrinking to do afterwards. 1000 × 800 for 300 × 200 gives 3 (375 × 300), as 2 would give a
// width of 250. A target larger than the picture gives 8, full size.
int JpegScaleEighths(long long width, long long height, int to_width, int to_height) {
  for (int m = 1; m < 8; ++m)
    if ((width * m + 7) / 8 >= to_width && (height * m + 7) / 8 >= to_height) return m;
  return 8;
}

}  // namespace platform::gdi
