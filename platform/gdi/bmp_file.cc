#include "platform/gdi/bmp_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace platform::gdi {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

bool ReadPlainBmp(const std::string& native_path, DecodedPicture* out) {
  *out = DecodedPicture();
  std::unique_ptr<FILE, FileCloser> file(std::fopen(native_path.c_str(), "rbe"));
  if (!file) return false;
  unsigned char header[kFileHeaderBytes + kInfoHeaderBytes];
  if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return false;
  const unsigned char* info = header + kFileHeaderBytes;
  if (header[0] != 'B' || header[1] != 'M' || U32(info) != kInfoHeaderBytes) return false;
  const int32_t width = static_cast<int32_t>(U32(info + 4));
  const int32_t signed_height = static_cast<int32_t>(U32(info + 8));
  if (U16(info + 12) != 1 || U16(info + 14) != 24 || U32(info + 16) != 0) return false;
  if (signed_height == INT32_MIN) return false;
  const bool bottom_up = signed_height > 0;
  const int32_t height = bottom_up ? signed_height : -signed_height;
  if (!PictureWithinLimits(width, height)) return false;
  const uint32_t pixel_offset = U32(header + 10);
  if (pixel_offset < sizeof header || std::fseek(file.get(), pixel_offset, SEEK_SET) != 0)
    return false;

  // Rows of three bytes a pixel (blue, green, red), each padded to four bytes.
  const size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<unsigned char> rows(row_bytes * height);
  if (std::fread(rows.data(), 1, rows.size(), file.get()) != rows.size()) return false;
  PixelWords pixels(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* in = rows.data() + row_bytes * (bottom_up ? height - 1 - y : y);
    uint32_t* row = pixels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x, in += 3)
      row[x] = 0xFF000000u | (uint32_t{in[2]} << 16) | (uint32_t{in[1]} << 8) | in[0];
  }
  out->width = width;
  out->height = height;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace platform::gdi
