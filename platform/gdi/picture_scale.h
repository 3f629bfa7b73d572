// Shrinking a decoded picture to the size it is shown at, so that a page naming a large picture
// in a small box keeps the pixels of the box and not those of the file. Each pixel of the result
// is the average of the block of the picture it covers (premultiplied, so transparent pixels add
// no colour): one pass over the picture, and memory for one row of sums. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/image.h"

namespace platform::gdi {

// One pixel as pictures keep it: 0xAARRGGBB with the colour premultiplied by its alpha.
inline uint32_t PremultipliedPixel(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

// Shrinks `picture` to width × height (each at least 1); a side already at most that stays.
void ScaleDownPicture(DecodedPicture* picture, int width, int height);

// A picture shrunk as its decoder gives its pixels, so that no picture larger than the one shown
// ever exists whole: each pixel given adds to the sums of the pixel of the result whose block
// holds it (the blocks ScaleDownPicture averages), and each block is divided by its size once
// its rows are in. Pixels never given count as transparent (a GIF frame smaller than its screen,
// the rows a run-length BMP skips). What it holds besides the result:
//  - a picture kept at its own size: nothing (each pixel goes straight to its place);
//  - rows given one way (each row's pixels together, every row below the last or every row
//    above it: a top-down or a bottom-up file): the sums of one row of the result;
//  - rows in any order (the passes of an interlaced picture): the sums of every pixel of the
//    result, in 16 bits each where a block cannot overflow them (blocks of up to 257 pixels)
//    and in 32 otherwise.
// Sums cannot overflow: no block holds more than kMaxPicturePixels.
class PictureShrinker {
 public:
  enum class RowOrder { kOneWay, kAny };
  // A picture of from_width × from_height shrunk to no more than width × height.
  PictureShrinker(int from_width, int from_height, int width, int height,
                  RowOrder order = RowOrder::kOneWay);
  // The bytes a shrinker of those sizes holds at its most, the result included: what a reader
  // asks the budget of decoded pictures for before it starts.
  static size_t BytesFor(long long from_width, long long from_height, int width, int height,
                         RowOrder order);
  int width() const { return to_w_; }
  int height() const { return to_h_; }
  // `count` premultiplied pixels of row y, at columns x0, x0 + step, x0 + 2 × step, ...
  // REQUIRES: with kOneWay, rows in the order promised.
  void AddRow(int y, const uint32_t* pixels, int count, int x0 = 0, int step = 1);
  // The shrunk picture; the shrinker is spent.
  DecodedPicture Take();

 private:
  bool Same() const { return to_w_ == from_w_ && to_h_ == from_h_; }
  template <typename Sum>
  static void Add(Sum* sums, const std::vector<int>& column, int from_w, const uint32_t* pixels,
                  int count, int x0, int step);
  template <typename Sum>
  void Divide(const Sum* sums, int row);
  void EndBand();

  int from_w_, from_h_, to_w_, to_h_;
  RowOrder order_;
  std::vector<int> column_;     // the result's column of each column of the picture
  std::vector<uint32_t> wide_;  // columns of the picture in each column of the result
  std::vector<int> row_;        // the result's row of each row of the picture
  std::vector<uint32_t> high_;  // rows of the picture in each row of the result
  // Four a pixel of the band or of the result: alpha, red, green, blue.
  std::vector<uint32_t> sums_;
  std::vector<uint16_t> small_sums_;
  int band_ = -1;  // kOneWay: the row of the result `sums_` holds
  DecodedPicture out_;
};

// The JPEG library's own shrinking while it decodes, by M/8 with M of 1 to 8: the smallest M
// whose picture of width × height at M/8 (each side rounded up, as the library rounds it) is at
// least `to` on both sides; 8 (its own size) when no smaller one is.
int JpegScaleEighths(long long width, long long height, int to_width, int to_height);

}  // namespace platform::gdi
