#include "platform/gdi/bmp_file.h"

#include <algorithm>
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

  // Rows of three bytes a pixel (blue, green, red), each padded to four bytes. The pixels are
  // written once, as they are read (no zeroed block first, no copy of the file).
  const size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<unsigned char> row(row_bytes);
  PixelWords pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row_bytes, file.get()) != row_bytes) return false;
    const unsigned char* in = row.data();
    for (int32_t x = 0; x < width; ++x, in += 3)
      pixels.push_back(0xFF000000u | (uint32_t{in[2]} << 16) | (uint32_t{in[1]} << 8) | in[0]);
  }
  // A bottom-up file gave its rows last first.
  if (bottom_up) {
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels.begin() + static_cast<ptrdiff_t>(top) * width,
                       pixels.begin() + static_cast<ptrdiff_t>(top + 1) * width,
                       pixels.begin() + static_cast<ptrdiff_t>(bottom) * width);
  }
  out->width = width;
  out->height = height;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace platform::gdi
