#include "tools/skingen/GifWriter.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

namespace skingen {
namespace {

constexpr uint32_t kKeyColour = 0xFF00FF;  // 0xRRGGBB
constexpr int kMinCodeSize = 8;
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
// Literals between two clear codes: the decoder's table never grows past 9-bit codes.
constexpr int kLiteralsPerClear = 250;

void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Variable-width codes, least significant bit first, packed into sub-blocks of up to 255 bytes.
class CodeWriter {
 public:
  void Put(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish(std::vector<uint8_t>& out) {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(bits_));
    for (size_t i = 0; i < bytes_.size(); i += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<long>(i),
                 bytes_.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// Every index as its own 9-bit code, with a clear code often enough that the code width never
// changes: larger than LZW proper, and trivially correct for the few small skin animations.
void EncodeIndexes(const std::vector<uint8_t>& indexes, std::vector<uint8_t>& out) {
  out.push_back(kMinCodeSize);
  CodeWriter writer;
  const int width = kMinCodeSize + 1;
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (i % kLiteralsPerClear == 0) writer.Put(kClearCode, width);
    writer.Put(indexes[i], width);
  }
  writer.Put(kEndCode, width);
  writer.Finish(out);
}

}  // namespace

bool WriteGif(HBITMAP bitmap, int frames, int delay_cs, const std::string& native_path) {
  BITMAP info{};
  if (bitmap == nullptr || frames < 1 || GetObjectW(bitmap, sizeof(info), &info) == 0) return false;
  const int strip_width = info.bmWidth;
  const int height = info.bmHeight;
  const int width = strip_width / frames;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = strip_width;
  request.bmiHeader.biHeight = -height;  // top-down
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<size_t>(strip_width) * static_cast<size_t>(height));
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &request, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != height) return false;

  // Palette: index 0 is the transparent key, then every other colour in order of appearance.
  std::map<uint32_t, uint8_t> palette{{kKeyColour, 0}};
  std::vector<uint32_t> colours{kKeyColour};
  for (uint32_t& pixel : pixels) {
    pixel &= 0xFFFFFF;
    if (palette.count(pixel) != 0) continue;
    if (colours.size() == 256) return false;
    palette.emplace(pixel, static_cast<uint8_t>(colours.size()));
    colours.push_back(pixel);
  }

  std::vector<uint8_t> file{'G', 'I', 'F', '8', '9', 'a'};
  Put16(file, width);
  Put16(file, height);
  file.push_back(0xF7);  // global colour table of 256 entries, 8 bits per primary
  file.push_back(0);     // background colour index
  file.push_back(0);     // no aspect ratio
  for (size_t i = 0; i < 256; ++i) {
    const uint32_t c = i < colours.size() ? colours[i] : 0;
    file.push_back(static_cast<uint8_t>(c >> 16));
    file.push_back(static_cast<uint8_t>(c >> 8));
    file.push_back(static_cast<uint8_t>(c));
  }
  // Loop for ever.
  const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                          'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  file.insert(file.end(), std::begin(loop), std::end(loop));

  for (int frame = 0; frame < frames; ++frame) {
    // Graphic control: restore to background after the frame, transparent index 0.
    file.insert(file.end(), {0x21, 0xF9, 0x04, 0x09});
    Put16(file, delay_cs);
    file.push_back(0);
    file.push_back(0);
    file.push_back(0x2C);  // image descriptor: the whole canvas, no local table
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, width);
    Put16(file, height);
    file.push_back(0);
    std::vector<uint8_t> indexes;
    indexes.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        indexes.push_back(
            palette[pixels[static_cast<size_t>(y) * strip_width + frame * width + x]]);
    EncodeIndexes(indexes, file);
  }
  file.push_back(0x3B);

  std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace skingen
