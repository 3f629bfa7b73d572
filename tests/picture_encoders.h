// Ordinary pictures written by real encoders (LZW for GIF, zlib for PNG, the JPEG library for
// JPEG), and the hostile files made of them whose work lies where a count of frames, scans or
// chunks does not look: a small PNG with text chunks that each inflate to megabytes, a GIF whose
// frame reaches far past its screen, a GIF frame of one pixel with megabytes of LZW codes, BMP
// run-length data of one pixel a run. Generated in the test; a program using these links zlib
// and the JPEG library (PICTURE_ENCODERS in tests/CMakeLists.txt).
#pragma once

#include <zlib.h>

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/picture_bombs.h"

namespace plinovo_test {

// Palette indices of a picture of `colours` colours: diagonal bands under a heavy grain, as a
// dithered photo has; about five bits a pixel after LZW, the most LZW writes for 16 colours.
inline std::vector<uint8_t> OrdinaryIndices(unsigned width, unsigned height, unsigned colours,
                                            unsigned seed = 1) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  uint32_t state = seed * 2654435761u + 1;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const unsigned grain = state >> 28;
      out[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(((x / 7 + y / 5) + grain) % colours);
    }
  return out;
}

// GIF's variable-width LZW, as encoders write it: the table grows to 4,096 codes, then a clear.
inline std::string LzwCodes(const std::vector<uint8_t>& indices, int min_code_size) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  const int clear = 1 << min_code_size, end = clear + 1;
  int width = min_code_size + 1, next = end + 1;
  auto emit = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  std::unordered_map<uint32_t, int> table;
  emit(clear);
  int prefix = indices.empty() ? 0 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | indices[i];
    if (auto found = table.find(key); found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    if (next < 4096) {
      table[key] = next++;
      if (next > (1 << width) && width < 12) ++width;
    } else {
      emit(clear);
      table.clear();
      next = end + 1;
      width = min_code_size + 1;
    }
    prefix = indices[i];
  }
  emit(prefix);
  emit(end);
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

inline std::string SubBlocks(const std::string& data) {
  std::string out;
  out.reserve(data.size() + data.size() / 255 + 2);
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<char>(n));
    out.append(data, at, n);
  }
  out.push_back('\0');
  return out;
}

inline void PutLe16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The rows of a picture in the order an interlaced GIF stores them: every eighth from the
// first, every eighth from the fifth, every fourth from the third, every second from the second.
inline std::vector<uint8_t> Interlaced(const std::vector<uint8_t>& indices, unsigned width,
                                       unsigned height) {
  std::vector<uint8_t> out;
  out.reserve(indices.size());
  for (const auto& [first, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
    for (unsigned y = first; y < height; y += step)
      out.insert(out.end(), indices.begin() + static_cast<ptrdiff_t>(y) * width,
                 indices.begin() + static_cast<ptrdiff_t>(y + 1) * width);
  return out;
}

// A GIF of `frames` frames of width × height on a screen of that size, each drawn in 16 colours
// and written with LZW; 10 ms a frame. `screen` overrides the screen's sides.
inline std::string LzwGif(unsigned width, unsigned height, unsigned frames, unsigned screen = 0,
                          bool interlaced = false) {
  std::string g = "GIF89a";
  PutLe16(g, screen ? screen : width);
  PutLe16(g, screen ? screen : height);
  g += std::string("\xF3\x00\x00", 3);  // a global table of 16 colours
  for (int i = 0; i < 16; ++i) {
    g.push_back(static_cast<char>(i * 16));
    g.push_back(static_cast<char>(255 - i * 16));
    g.push_back(static_cast<char>(i * 7));
  }
  for (unsigned f = 0; f < frames; ++f) {
    if (frames > 1) g += std::string("\x21\xF9\x04\x00\x01\x00\x00\x00", 8);
    g.push_back('\x2C');
    PutLe16(g, 0);
    PutLe16(g, 0);
    PutLe16(g, width);
    PutLe16(g, height);
    g.push_back(interlaced ? '\x40' : '\0');
    g.push_back('\x04');
    const std::vector<uint8_t> indices = OrdinaryIndices(width, height, 16, f + 1);
    g += SubBlocks(LzwCodes(interlaced ? Interlaced(indices, width, height) : indices, 4));
  }
  g.push_back('\x3B');
  return g;
}

// A 1 × 1 GIF whose one frame's data holds `bytes` of LZW clear codes before its pixel: each
// clear starts the table again and draws nothing.
inline std::string GifLongCodes(size_t bytes) {
  std::string g = "GIF89a";
  PutLe16(g, 1);
  PutLe16(g, 1);
  g += std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
  g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02", 11);
  // Clear (4) in three bits, eight a time in three bytes, then the pixel and the end.
  std::string codes;
  codes.reserve(bytes + 3);
  while (codes.size() < bytes) codes += std::string("\x24\x49\x92", 3);
  codes += std::string("\x44\x01", 2);  // clear, index 0, end
  g += SubBlocks(codes);
  g.push_back('\x3B');
  return g;
}

// PNG chunks and pictures through zlib.
inline std::string PngChunk(const std::string& type, const std::string& data) {
  std::string c;
  for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
  c += type + data;
  const uint32_t crc = Crc32(type + data);
  for (int i = 3; i >= 0; --i) c.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  return c;
}

inline std::string Deflated(const std::string& raw) {
  uLongf n = compressBound(raw.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 9);
  out.resize(n);
  return out;
}

// An RGB PNG of side × side; with `text_chunks` zTXt and iTXt chunks (alternating) before its
// pixels, each inflating to just under the PNG library's limit of 8,000,000 bytes (about
// 7.8 KB of the file each).
inline std::string PngWithTextChunks(unsigned side, size_t text_chunks) {
  std::string header;
  for (unsigned v : {side, side})
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string rows;
  const std::vector<uint8_t> indices = OrdinaryIndices(side, side, 200);
  for (unsigned y = 0; y < side; ++y) {
    rows.push_back('\0');
    for (unsigned x = 0; x < side; ++x) {
      const uint8_t v = indices[static_cast<size_t>(y) * side + x];
      rows += {static_cast<char>(v), static_cast<char>(255 - v), static_cast<char>(v / 2)};
    }
  }
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header);
  std::string text;
  if (text_chunks > 0) text = Deflated(std::string(7'990'000, 'a'));
  for (size_t i = 0; i < text_chunks; ++i)
    png += i % 2 == 0 ? PngChunk("zTXt", std::string("Comment\0\0", 9) + text)
                      : PngChunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + text);
  return png + PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", "");
}

// An RLE8 BMP of width × height drawn in runs of one pixel (two bytes a pixel), each row ended.
inline std::string BmpRle8OnePixelRuns(int32_t width, int32_t height) {
  std::string b = BmpHeaders(width, height, 8, 1, 2);
  std::string runs;
  runs.reserve(static_cast<size_t>(width) * height * 2 + static_cast<size_t>(height) * 2 + 2);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) runs += {'\x01', static_cast<char>((x ^ y) & 1)};
    runs += std::string("\x00\x00", 2);
  }
  return b + runs + std::string("\x00\x01", 2);
}

enum class JpegCoding { kBaseline, kProgressive, kArithmetic };

// Runs the JPEG library over width × height pixels of `components` samples in `space`:
// `set_up(info)` adjusts the defaults, `fill_row(row, y)` draws each row before it is written.
template <typename SetUp, typename FillRow>
std::string CompressedJpeg(unsigned width, unsigned height, int components, J_COLOR_SPACE space,
                           SetUp set_up, FillRow fill_row) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  set_up(info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * components);
  while (info.next_scanline < height) {
    fill_row(row.data(), info.next_scanline);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  free(out);
  return bytes;
}

// A colour JPEG of width × height at quality 85, as a camera or a paint program writes it; a
// `noisy` one at quality 95 with a strong grain, as a photo of fine detail (many coefficients
// for the decoder in every block).
inline std::string EncodedJpeg(unsigned width, unsigned height, JpegCoding coding,
                               bool noisy = false) {
  uint32_t state = 7;
  return CompressedJpeg(
      width, height, 3, JCS_RGB,
      [&](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, noisy ? 95 : 85, TRUE);
        if (coding != JpegCoding::kBaseline) jpeg_simple_progression(&info);
        if (coding == JpegCoding::kArithmetic) info.arith_code = TRUE;
      },
      [&](unsigned char* row, unsigned y) {
        for (unsigned x = 0; x < width; ++x) {
          state = state * 1664525u + 1013904223u;
          const unsigned grain = noisy ? state >> 26 : state >> 29;
          row[3 * x] = static_cast<unsigned char>((x * 255 / width + grain) & 0xFF);
          row[3 * x + 1] = static_cast<unsigned char>((y * 255 / height + grain) & 0xFF);
          row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 16 % 2) * 160 + grain);
        }
      });
}

// A YCCK JPEG of width × height, as print programs write CMYK pictures: its Adobe APP14 segment
// is what tells the decoder to turn YCC back into CMYK; without it the colours come out wrong.
inline std::string EncodedYcckJpeg(unsigned width, unsigned height) {
  return CompressedJpeg(
      width, height, 4, JCS_CMYK,
      [](jpeg_compress_struct& info) { jpeg_set_colorspace(&info, JCS_YCCK); },
      [&](unsigned char* row, unsigned y) {
        for (unsigned x = 0; x < width; ++x) {
          row[4 * x] = static_cast<unsigned char>(x * 255 / width);
          row[4 * x + 1] = static_cast<unsigned char>(y * 255 / height);
          row[4 * x + 2] = 40;
          row[4 * x + 3] = 200;
        }
      });
}

// The JPEG with an APP1 segment of 60 KB and a comment after its start, as cameras write their
// data, and bytes after its end.
inline std::string WithMetadataAndTail(const std::string& jpeg, size_t tail) {
  std::string app1, com;
  AppendJpegSegment(app1, 0xE1, std::string("Exif\0\0", 6) + std::string(60000, 'x'));
  AppendJpegSegment(com, 0xFE, std::string(1000, 'c'));
  return jpeg.substr(0, 2) + app1 + com + jpeg.substr(2) + std::string(tail, '\x55');
}

}  // namespace plinovo_test
