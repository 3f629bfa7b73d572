// Pictures for the tests and benches of pictures shown smaller than they are: PNGs of any colour
// type, depth and interlacing drawn by a function, and large faces in every format whose files
// stay small (a few hundred KB for 4096 x 4096), as a site's pack could hold them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/picture_encoders.h"

namespace plinovo_test {

inline void PutBe32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PNG of width × height in the colour type and depth asked, each sample from `sample(x, y, c)`
// (its low `depth` bits), interlaced (Adam7) or not; a palette picture gets a palette of 256
// colours and a transparency table.
template <typename Sample>
std::string Png(uint32_t width, uint32_t height, int colour, int depth, bool interlaced,
                Sample sample) {
  const int channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
  std::string header;
  PutBe32(header, width);
  PutBe32(header, height);
  header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0,
             static_cast<char>(interlaced ? 1 : 0)};
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + plinovo_test::PngChunk("IHDR", header);
  if (colour == 3) {
    std::string palette, alpha;
    for (int i = 0; i < 256; ++i) {
      palette += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 3)};
      alpha.push_back(static_cast<char>(i * 7));
    }
    png += plinovo_test::PngChunk("PLTE", palette) + plinovo_test::PngChunk("tRNS", alpha);
  }
  std::string rows;
  auto put_row = [&](uint32_t y, uint32_t x0, uint32_t step) {
    rows.push_back('\0');
    uint32_t acc = 0;
    int bits = 0;
    for (uint32_t x = x0; x < width; x += step)
      for (int c = 0; c < channels; ++c) {
        const uint32_t v = sample(x, y, c) & ((1u << depth) - 1);
        if (depth == 16) {
          rows += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
          continue;
        }
        acc = acc << depth | v;
        bits += depth;
        if (bits == 8) {
          rows.push_back(static_cast<char>(acc));
          acc = 0;
          bits = 0;
        }
      }
    if (bits > 0) rows.push_back(static_cast<char>(acc << (8 - bits)));
  };
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) put_row(y, 0, 1);
  } else {
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                   {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    for (const auto& [y0, x0, ystep, xstep] : passes)
      if (x0 < width)
        for (uint32_t y = y0; y < height; y += ystep) put_row(y, x0, xstep);
  }
  return png + plinovo_test::PngChunk("IDAT", plinovo_test::Deflated(rows)) +
         plinovo_test::PngChunk("IEND", "");
}

// A sample of a picture with a fine grain: what a photo's detail costs an encoder.
inline uint32_t Grain(uint32_t x, uint32_t y, int c) {
  return (x * 7 + y * 13 + static_cast<uint32_t>(c) * 29 + ((x ^ y) & 5) * 41) * 2654435761u >> 13;
}

// A GIF of side × side in 16 colours of broad bands (a few hundred KB), of `frames` frames.
inline std::string BandedGif(unsigned side, unsigned frames) {
  std::string g = "GIF89a";
  plinovo_test::PutLe16(g, side);
  plinovo_test::PutLe16(g, side);
  g += std::string("\xF3\x00\x00", 3);
  for (int i = 0; i < 16; ++i)
    g += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), static_cast<char>(i * 7)};
  std::vector<uint8_t> indices(static_cast<size_t>(side) * side);
  for (unsigned y = 0; y < side; ++y)
    for (unsigned x = 0; x < side; ++x)
      indices[static_cast<size_t>(y) * side + x] = (x / 64 + y / 64) % 16;
  const std::string data = plinovo_test::SubBlocks(plinovo_test::LzwCodes(indices, 4));
  for (unsigned f = 0; f < frames; ++f) {
    if (frames > 1) g += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    g += std::string("\x2C\x00\x00\x00\x00", 5);
    plinovo_test::PutLe16(g, side);
    plinovo_test::PutLe16(g, side);
    g += std::string("\x00\x04", 2);
    g += data;
  }
  return g + "\x3B";
}

// A run-length BMP of side × side in runs of 255 pixels (about 150 KB at 4096).
inline std::string LongRunsBmp(int32_t side) {
  std::string b = plinovo_test::BmpHeaders(side, side, 8, 1, 2);
  std::string runs;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; x += 255)
      runs += {static_cast<char>(std::min(255, side - x)), static_cast<char>((y / 64) & 1)};
    runs += std::string("\x00\x00", 2);
  }
  return b + runs + std::string("\x00\x01", 2);
}

// A BMP of width × height stored plainly at `bits` a pixel (bottom-up unless top_down), its
// palette of 2^bits colours (up to 256) drawn from Grain.
inline std::string PlainBmp(int32_t width, int32_t height, uint16_t bits, bool top_down = false) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  std::string b = plinovo_test::BmpHeaders(width, top_down ? -height : height, bits, 0, colours);
  for (uint32_t i = 0; i < colours; ++i)
    for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = static_cast<char>(Grain(i, i * 3, c));
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  for (int32_t stored = 0; stored < height; ++stored) {
    std::string row(stride, '\0');
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = Grain(static_cast<uint32_t>(x), static_cast<uint32_t>(stored), 0);
      if (bits >= 24) {
        for (int c = 0; c < bits / 8; ++c)
          row[static_cast<size_t>(x) * bits / 8 + c] = static_cast<char>(Grain(x, stored, c));
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        row[bit / 8] =
            static_cast<char>(row[bit / 8] | (v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
      }
    }
    b += row;
  }
  return b;
}

// A bottom-up BMP of width × height at 16 or 32 bits a pixel, every bit of its pixels drawn from
// Grain: stored plainly (compression 0, five bits a colour at 16 bits) or in bit fields
// (compression 3) with `masks` (red, green, blue, alpha) after the 40-byte header, or in the
// 108-byte header that carries the alpha mask too.
inline std::string WideBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                           const uint32_t (&masks)[4] = {0, 0, 0, 0}, uint32_t header = 40) {
  const size_t masks_after = compression == 3 && header == 40 ? 12 : 0;
  std::string b(14 + header + masks_after, '\0');
  const auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(10, static_cast<uint32_t>(b.size()));
  put32(14, header);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<char>(bits);
  put32(30, compression);
  if (compression == 3)
    for (int i = 0; i < (header == 40 ? 3 : 4); ++i) put32(54 + 4 * i, masks[i]);
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  for (int32_t stored = 0; stored < height; ++stored) {
    std::string row(stride, '\0');
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < bits / 8; ++c)
        row[static_cast<size_t>(x) * bits / 8 + c] = static_cast<char>(
            Grain(static_cast<uint32_t>(x), static_cast<uint32_t>(stored), c) * 7 + c * 31);
    b += row;
  }
  return b;
}

// A progressive JPEG of four components (YCCK, or CMYK as it is), smooth as a face is.
inline std::string ProgressiveCmykJpeg(unsigned width, unsigned height, bool ycck) {
  return CompressedJpeg(
      width, height, 4, JCS_CMYK,
      [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
        jpeg_set_quality(&info, 85, TRUE);
        jpeg_simple_progression(&info);
      },
      [&](unsigned char* row, unsigned y) {
        for (unsigned x = 0; x < width; ++x) {
          row[4 * x] = static_cast<unsigned char>(x * 255 / width);
          row[4 * x + 1] = static_cast<unsigned char>(y * 255 / height);
          row[4 * x + 2] = static_cast<unsigned char>((x + y) * 100 / (width + height) + 40);
          row[4 * x + 3] = static_cast<unsigned char>(200 + (x * 40 / width + y * 15 / height));
        }
      });
}

// Faces of side × side in every format, named: PNG plain and interlaced, GIF still and animated,
// BMP in runs, stored plainly and in bit fields (a part of the height, to keep the file within
// 4 MB), JPEG baseline and progressive.
inline std::vector<std::pair<std::string, std::string>> LargeFaces(unsigned side) {
  const auto smooth = [](uint32_t x, uint32_t y, int c) {
    return (x / 32 + y / 32 * 3 + static_cast<uint32_t>(c) * 50) & 0xFF;
  };
  return {
      {"png", Png(side, side, 2, 8, false, smooth)},
      {"png interlaced", Png(side, side, 6, 8, true, smooth)},
      {"gif", BandedGif(side, 1)},
      {"animated gif", BandedGif(side, 3)},
      {"bmp runs", LongRunsBmp(static_cast<int32_t>(side))},
      {"bmp 8 bits", PlainBmp(static_cast<int32_t>(side), static_cast<int32_t>(side / 4), 8)},
      {"bmp 16 bits", WideBmp(static_cast<int32_t>(side), static_cast<int32_t>(side / 8), 16, 0)},
      {"bmp bit fields", WideBmp(static_cast<int32_t>(side), static_cast<int32_t>(side / 16), 32, 3,
                                 {0xFF0000, 0xFF00, 0xFF, 0})},
      {"jpeg", EncodedJpeg(side, side, JpegCoding::kBaseline)},
      {"jpeg progressive", EncodedJpeg(side, side, JpegCoding::kProgressive)},
  };
}

}  // namespace plinovo_test
