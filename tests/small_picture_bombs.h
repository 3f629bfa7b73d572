// Small files that declare large pictures, built in memory: each is a few hundred bytes to a
// few KB and well formed up to its pixels, so a decoder that does not look at the declared size
// first takes seconds and a picture's worth of memory (64 MB and more) to decode it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/picture_bombs.h"

namespace plinovo_test {

namespace small_bomb_detail {
inline void Le16(std::string& b, uint32_t v) {
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void Le32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// "BM", the file header and a BITMAPINFOHEADER; `palette` colours of grey follow it.
inline std::string BmpHead(uint32_t width, uint32_t height, uint16_t bits, uint32_t compression,
                           uint32_t palette, uint32_t data_size) {
  const uint32_t offset = 14 + 40 + 4 * palette;
  std::string b = "BM";
  Le32(b, offset + data_size);
  Le32(b, 0);
  Le32(b, offset);
  Le32(b, 40);
  Le32(b, width);
  Le32(b, height);
  Le16(b, 1);
  Le16(b, bits);
  Le32(b, compression);
  Le32(b, data_size);
  Le32(b, 2835);
  Le32(b, 2835);
  Le32(b, palette);
  Le32(b, 0);
  for (uint32_t i = 0; i < palette; ++i) Le32(b, i == 0 ? 0 : 0x00FFFFFFu);
  return b;
}
}  // namespace small_bomb_detail

// A baseline JPEG whose frame header says width × height and whose one scan stops after a few
// bytes: the decoder fills the rest of the picture in.
inline std::string JpegSaying(uint16_t width, uint16_t height) {
  std::string j("\xFF\xD8", 2);
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // one quality table
  j += std::string("\xFF\xC0\x00\x0B\x08", 5);                            // the frame: grey
  j.push_back(static_cast<char>(height >> 8));
  j.push_back(static_cast<char>(height & 0xFF));
  j.push_back(static_cast<char>(width >> 8));
  j.push_back(static_cast<char>(width & 0xFF));
  j += std::string("\x01\x01\x11\x00", 4);
  // One code of one bit in each table: a DC difference of 0, an end of block.
  const std::string one_code = std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
  j += std::string("\xFF\xC4\x00\x14\x00", 5) + one_code;
  j += std::string("\xFF\xC4\x00\x14\x10", 5) + one_code;
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j += std::string(8, '\0');
  j += std::string("\xFF\xD9", 2);
  return j;
}

// An 8-bit run-length BMP of width × height that ends its pixels at once.
inline std::string Rle8Bmp(uint32_t width, uint32_t height) {
  return small_bomb_detail::BmpHead(width, height, 8, 1, 2, 2) + std::string("\x00\x01", 2);
}

// A plain 24-bit BMP of width × height that holds only a few bytes of its pixels.
inline std::string TruncatedBmp24(uint32_t width, uint32_t height) {
  const uint32_t row = (width * 3 + 3) / 4 * 4;
  return small_bomb_detail::BmpHead(width, height, 24, 0, 0, row * height) + std::string(64, '\x7F');
}

// The four files: a 1-bit PNG of 4096², a JPEG saying 4096², an RLE8 BMP of 8000 × 2000, a
// truncated 24-bit BMP of 8192 × 2048.
struct SmallBomb {
  const char* name;  // a file name with the format's extension
  std::string bytes;
};
inline std::vector<SmallBomb> SmallPictureBombs() {
  return {{"png4096.png", PngBomb(4096)},
          {"jpeg4096.jpg", JpegSaying(4096, 4096)},
          {"rle8000.bmp", Rle8Bmp(8000, 2000)},
          {"bmp8192.bmp", TruncatedBmp24(8192, 2048)}};
}

}  // namespace plinovo_test
