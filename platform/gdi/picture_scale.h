// Shrinking a decoded picture to the size it is shown at, so that a page naming a large picture
// in a small box keeps the pixels of the box and not those of the file. Each pixel of the result
// is the average of the block of the picture it covers (premultiplied, so transparent pixels add
// no colour): one pass over the picture, and memory for one row of sums. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/image.h"

namespace platform::gdi {

// Shrinks `picture` to width × height (each at least 1); a side already at most that stays.
void ScaleDownPicture(DecodedPicture* picture, int width, int height);

// A picture shrunk as its decoder gives its pixels, so that a picture shown much smaller than
// it is never exists whole: each pixel given adds to the sums of the pixel of the result whose
// block holds it (the blocks ScaleDownPicture averages), and Take divides each sum by its
// block's size. Pixels may come in any order (the passes of an interlaced picture) and some
// never (a GIF frame smaller than its screen): those count as transparent. Memory: four sums
// per pixel of the result. Sums cannot overflow: no block holds more than kMaxPicturePixels.
class PictureShrinker {
 public:
  // A picture of from_width × from_height shrunk to no more than width × height.
  PictureShrinker(int from_width, int from_height, int width, int height);
  int width() const { return to_w_; }
  int height() const { return to_h_; }
  // `count` premultiplied pixels of row y, at columns x0, x0 + step, x0 + 2 × step, ...
  void AddRow(int y, const uint32_t* pixels, int count, int x0 = 0, int step = 1);
  // The shrunk picture; the shrinker is spent.
  DecodedPicture Take();

 private:
  int from_w_, from_h_, to_w_, to_h_;
  std::vector<int> column_;     // the result's column of each column of the picture
  std::vector<uint32_t> wide_;  // columns of the picture in each column of the result
  std::vector<int> row_;        // the result's row of each row of the picture
  std::vector<uint32_t> high_;  // rows of the picture in each row of the result
  std::vector<uint32_t> sums_;  // four a pixel of the result: alpha, red, green, blue
};

// Whether a decode shrinking a picture of from_width × from_height to no more than
// width × height keeps less than decoding it whole: its sums hold less than the whole picture.
bool ShrinkWhileDecoding(long long from_width, long long from_height, int width, int height);

// The JPEG library's own shrinking while it decodes: the largest of 1/8, 1/4 and 1/2 that keeps
// a picture of width × height at least `to` on both sides (1 when none does).
int JpegScaleDenominator(long long width, long long height, int to_width, int to_height);

}  // namespace platform::gdi
