#include "platform/gdi/bmp_file.h"

#include <cstdint>

namespace platform::gdi {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool ReadPlainBmp(const void* bytes, size_t length, DecodedPicture* out) {
  *out = DecodedPicture();
  const auto* header = static_cast<const unsigned char*>(bytes);
  constexpr size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
  if (header == nullptr || length < kHeaderBytes) return false;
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
  // Rows of three bytes a pixel (blue, green, red), each padded to four bytes; a file cut short
  // is refused before any pixel memory is taken. The pixels are written once, as they are read
  // (no zeroed block first).
  const size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  if (pixel_offset < kHeaderBytes || pixel_offset > length ||
      (length - pixel_offset) / row_bytes < static_cast<size_t>(height))
    return false;
  PixelWords pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    // A bottom-up file gives its rows last first.
    const size_t from = static_cast<size_t>(bottom_up ? height - 1 - y : y);
    const unsigned char* in = header + pixel_offset + from * row_bytes;
    for (int32_t x = 0; x < width; ++x, in += 3)
      pixels.push_back(0xFF000000u | (uint32_t{in[2]} << 16) | (uint32_t{in[1]} << 8) | in[0]);
  }
  out->width = width;
  out->height = height;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace platform::gdi
