/*
 * Reads a bitmap's pixels through GDI as padded 24-bit rows, then puts hand-built BMP headers in
 * front and writes the whole as one block. The headers are laid down byte by byte, so their order
 * in the code is the file format itself.
 */
#include "tools/skingen/BmpWriter.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace skingen {
namespace {

// Low byte first, as BMP requires, whatever the byte order of the host.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool WriteBmp(HBITMAP bitmap, const std::string& native_path) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return false;
  const int width = info.bmWidth;
  const int height = info.bmHeight;
  // BMP rows are padded to a multiple of four bytes: a width of 61 needs 183 bytes and gets 184.
  const uint32_t row_bytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(height);

  // Rows bottom-up, 24 bits, as the file wants them.
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = width;
  // A positive height is what asks GDI for bottom-up rows.
  request.bmiHeader.biHeight = height;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 24;
  request.bmiHeader.biCompression = BI_RGB;
  std::vector<uint8_t> pixels(image_bytes);
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &request,
                              DIB_RGB_COLORS);
  DeleteDC(dc);
  // GetDIBits returns the number of rows copied, so a short count means the pixels are incomplete.
  if (lines != height) return false;

  std::vector<uint8_t> file;
  // A 14-byte file header and a 40-byte info header, so the pixels start at offset 54.
  constexpr uint32_t kHeaders = 14 + 40;
  file.push_back('B');
  file.push_back('M');
  Put32(file, kHeaders + image_bytes);
  Put32(file, 0);
  Put32(file, kHeaders);
  Put32(file, 40);
  Put32(file, static_cast<uint32_t>(width));
  Put32(file, static_cast<uint32_t>(height));
  Put16(file, 1);
  Put16(file, 24);
  Put32(file, BI_RGB);
  Put32(file, image_bytes);
  Put32(file, 2835);  // 72 dots per inch
  Put32(file, 2835);
  Put32(file, 0);
  Put32(file, 0);
  file.insert(file.end(), pixels.begin(), pixels.end());

  std::ofstream out(native_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace skingen
