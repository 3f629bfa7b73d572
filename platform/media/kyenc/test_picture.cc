/*
 * Builds a moving colour-bar picture in YUY2 and converts YUY2 frames to 24-bit pixels. The
 * constructor draws the name and the ten digits once through GDI into on/off masks. Make then
 * needs no GDI: it paints the bars and stamps the masks over them, picking one digit mask per
 * decimal place of the frame number. Yuy2ToBgr stands apart and uses no picture state.
 */
#include "platform/media/kyenc/test_picture.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/media/video_devices.h"

namespace kyenc_internal {
namespace {

constexpr int kTextHeight = 14;

uint8_t Clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Yuv {
  uint8_t y, u, v;
};

// BT.601, studio range.
Yuv ToYuv(int r, int g, int b) {
  // White (255, 255, 255) gives (56100 + 128) >> 8 = 219, plus 16 = 235 for luma, and 128 for both
  // chroma values.
  return {Clip(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          Clip(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          Clip(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

}  // namespace

TestPicture::Mask TestPicture::Render(const std::u16string& text) {
  Mask mask;
  if (text.empty()) return mask;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(kTextHeight, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans");
  HGDIOBJ old_font = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  mask.width = std::clamp<int>(size.cx, 1, 640);
  mask.height = std::clamp<int>(size.cy, 1, 64);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = mask.width;
  // A negative height makes the bitmap top-down, so its first row is the top of the text, as Stamp
  // expects.
  info.bmiHeader.biHeight = -mask.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    mask.on.resize(size_t(mask.width) * size_t(mask.height));
    const uint8_t* p = static_cast<const uint8_t*>(bits);
    // Pixels are four bytes with no row padding, so one index serves both buffers; the green byte
    // decides, as the text is white.
    for (size_t i = 0; i < mask.on.size(); ++i) mask.on[i] = p[4 * i + 1] > 127 ? 1 : 0;
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
  } else {
    mask = Mask{};
  }
  SelectObject(dc, old_font);
  DeleteObject(font);
  DeleteDC(dc);
  return mask;
}

TestPicture::TestPicture(int width, int height, const std::u16string& name)
    : width_(width), height_(height), name_(Render(name)) {
  for (int d = 0; d < 10; ++d)
    digits_[static_cast<size_t>(d)] = Render(std::u16string(1, u'0' + d));
}

void TestPicture::Stamp(const Mask& mask, int x0, int y0, std::vector<uint8_t>* out) const {
  for (int y = 0; y < mask.height; ++y) {
    const int fy = y0 + y;
    if (fy < 0 || fy >= height_) continue;
    for (int x = 0; x < mask.width; ++x) {
      const int fx = x0 + x;
      if (fx < 0 || fx >= width_ || !mask.on[size_t(y) * size_t(mask.width) + size_t(x)]) continue;
      (*out)[(size_t(fy) * size_t(width_) + size_t(fx)) * 2] = 235;  // white luma
      // Two neighbouring pixels share one chroma pair, so fx is rounded down to even: pixel 7
      // clears bytes 13 and 15 of its row. The neighbour turns grey too but keeps its luma.
      uint8_t* chroma = out->data() + (size_t(fy) * size_t(width_) + size_t(fx & ~1)) * 2;
      chroma[1] = 128;
      chroma[3] = 128;
    }
  }
}

void TestPicture::Make(uint32_t frame_number, std::vector<uint8_t>* out) const {
  out->assign(size_t(width_) * size_t(height_) * 2, 0);
  std::array<Yuv, 8> bars;
  for (int b = 0; b < 8; ++b) {
    const unsigned c = platform::media::VideoBarColour(b, static_cast<int>(frame_number % 8));
    bars[static_cast<size_t>(b)] = ToYuv((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);  // 0xRRGGBB
  }
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = out->data() + size_t(y) * size_t(width_) * 2;
    for (int x = 0; x + 1 < width_; x += 2) {
      // Scaling by 8 / width covers widths not divisible by eight; at width 320, x = 100 falls in
      // bar 2.
      const Yuv& c = bars[static_cast<size_t>(x * 8 / width_)];
      row[2 * x] = c.y;
      row[2 * x + 1] = c.u;
      row[2 * x + 2] = c.y;
      row[2 * x + 3] = c.v;
    }
  }
  Stamp(name_, 6, 4, out);
  const std::string number = std::to_string(frame_number);
  int x = 6;
  // Negative for pictures under 20 rows; Stamp then skips the mask rows above the picture.
  const int y = height_ - kTextHeight - 6;
  for (char ch : number) {
    const Mask& digit = digits_[static_cast<size_t>(ch - '0')];
    Stamp(digit, x, y, out);
    x += digit.width + 1;
  }
}

void Yuy2ToBgr(const uint8_t* yuy2, int width, int height, bool top_down, size_t stride,
               uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = yuy2 + size_t(y) * size_t(width) * 2;
    // Bottom-up output mirrors the rows: with height 4, source row 0 lands in row 3.
    uint8_t* dst = out + stride * size_t(top_down ? y : height - 1 - y);
    for (int x = 0; x + 1 < width; x += 2) {
      const int d = src[2 * x + 1] - 128;
      const int e = src[2 * x + 3] - 128;
      for (int k = 0; k < 2; ++k) {
        const int c = src[2 * x + 2 * k] - 16;
        uint8_t* p = dst + 3 * size_t(x + k);
        // Blue comes first in memory. Clip matters for luma above 235: 255 with neutral chroma
        // gives 278, which would wrap to 22 in a byte.
        p[0] = Clip((298 * c + 516 * d + 128) >> 8);
        p[1] = Clip((298 * c - 100 * d - 208 * e + 128) >> 8);
        p[2] = Clip((298 * c + 409 * e + 128) >> 8);
      }
    }
  }
}

}  // namespace kyenc_internal
