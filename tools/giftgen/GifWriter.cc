/*
 * Builds a whole single-image GIF in memory and writes it out in one go. Each distinct colour gets
 * a palette index in order of first appearance, and the size of that palette fixes the code width
 * for the entire picture. BitPacker then joins the codes into bytes, which are cut into
 * length-prefixed blocks. The output file is opened only after the bitmap has been read and its
 * colours counted, so a refused bitmap leaves an existing file untouched.
 */
#include "tools/giftgen/GifWriter.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

namespace giftgen {
namespace {

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Codes packed least significant bit first, as the format wants.
class BitPacker {
 public:
  // The code must fit in its width, or its extra bits would spill into the next code. Fewer than 8
  // bits stay pending between calls. Codes 4, 1, 5 at width 3 give 0x14C: byte 0x4C goes out and
  // one bit waits.
  void Put(unsigned code, int width) {
    buffer_ |= static_cast<uint32_t>(code) << filled_;
    filled_ += width;
    while (filled_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  // Pads the last byte with zero bits and gives the bytes away, so it must be the final call.
  std::vector<uint8_t> Finish() {
    if (filled_ > 0) bytes_.push_back(static_cast<uint8_t>(buffer_ & 0xFF));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t buffer_ = 0;
  int filled_ = 0;
};

}  // namespace

bool WriteGif(HBITMAP bitmap, const std::string& native_path) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return false;
  const int width = info.bmWidth, height = info.bmHeight;
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = width;
  request.bmiHeader.biHeight = -height;  // top-down rows
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &request, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != height) return false;

  std::map<uint32_t, uint8_t> palette;
  std::vector<uint32_t> colours;
  std::vector<uint8_t> indices;
  indices.reserve(pixels.size());
  for (uint32_t p : pixels) {
    // Dropping the top byte lets pixels that differ only there share one palette entry.
    const uint32_t rgb = p & 0xFFFFFF;
    auto [it, added] = palette.emplace(rgb, static_cast<uint8_t>(colours.size()));
    if (added) {
      // The 257th colour stops here, before its index, wrapped to 0 by the cast, could be used.
      if (colours.size() == 256) return false;
      colours.push_back(rgb);
    }
    indices.push_back(it->second);
  }
  int bits = 1;
  while ((1u << bits) < colours.size()) ++bits;
  const int min_code_size = bits < 2 ? 2 : bits;

  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(file, width);
  Put16(file, height);
  // Both fields hold the table's bit count less one. Five colours need 3 bits, giving 0xA2 and a
  // table of eight entries, the last three filled with black.
  file.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
  file.push_back(0);                                                            // background colour
  file.push_back(0);                                                            // square pixels
  for (size_t i = 0; i < (1u << bits); ++i) {
    const uint32_t rgb = i < colours.size() ? colours[i] : 0;
    file.push_back(static_cast<uint8_t>((rgb >> 16) & 0xFF));
    file.push_back(static_cast<uint8_t>((rgb >> 8) & 0xFF));
    file.push_back(static_cast<uint8_t>(rgb & 0xFF));
  }
  file.push_back(0x2C);  // image descriptor
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, width);
  Put16(file, height);
  file.push_back(0);
  file.push_back(static_cast<uint8_t>(min_code_size));

  // Every pixel is its own code; a clear code comes before the decoder's table would make the
  // codes one bit wider.
  const unsigned clear = 1u << min_code_size, end = clear + 1;
  const int code_width = min_code_size + 1;
  // With 256 colours a run is 254 pixels. The decoder adds an entry for each pixel but the first,
  // codes 258 to 510, so it stays below 512, where it would start reading 10-bit codes.
  const size_t run = (1u << min_code_size) - 2;
  BitPacker packer;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % run == 0) packer.Put(clear, code_width);
    packer.Put(indices[i], code_width);
  }
  packer.Put(end, code_width);
  const std::vector<uint8_t> data = packer.Finish();
  // A block's length must fit in one byte: 300 bytes become blocks of 255 and 45.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    file.push_back(static_cast<uint8_t>(n));
    file.insert(file.end(), data.begin() + static_cast<long>(at),
                data.begin() + static_cast<long>(at + n));
  }
  file.push_back(0);
  file.push_back(0x3B);

  std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace giftgen
