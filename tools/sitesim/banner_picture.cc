/*
 * Computes the banner pixel by pixel and packs it into an uncompressed BMP returned as a string.
 * PixelAt layers gradient, lights and wave in that order, so the wave is blended over the glows.
 * The result depends only on the coordinates, so every call returns the same bytes.
 */
#include "tools/sitesim/banner_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sitesim {
namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb PixelAt(int x, int y) {
  const double fx = static_cast<double>(x) / (kBannerWidth - 1);
  const double fy = static_cast<double>(y) / (kBannerHeight - 1);
  // The orange share grows towards the bottom right corner, where it reaches 80 percent; the top
  // row and left column get none.
  Rgb c = Mix(Mix({58, 20, 110}, {200, 40, 120}, fx), {250, 150, 60}, fy * fx * 0.8);
  // Three stage lights: soft round glows.
  const double lights[3][2] = {{60, 14}, {160, 40}, {260, 18}};
  for (const auto& l : lights) {
    // Stretching the vertical distance flattens the glow: it fades out 26 pixels sideways but
    // about 18 up or down.
    const double d = std::hypot(x - l[0], (y - l[1]) * 1.4);
    const double glow = std::max(0.0, 1.0 - d / 26.0);
    c = Mix(c, {255, 240, 200}, glow * glow * 0.9);
  }
  // A wave across the picture, two pixels thick.
  const double wave = 30 + 12 * std::sin(x / 18.0);
  if (std::fabs(y - wave) < 1.5) c = Mix(c, {255, 255, 255}, 0.85);
  return c;
}

}  // namespace

std::string LobbyBannerPicture() {
  // BMP rows are padded to a multiple of four bytes: 315 pixels take 945 bytes, rounded up to 948.
  const uint32_t row = (kBannerWidth * 3 + 3) & ~3u;
  const uint32_t pixels = row * kBannerHeight;
  std::string out = "BM";
  Put32(out, 54 + pixels);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kBannerWidth);
  Put32(out, kBannerHeight);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, pixels);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = kBannerHeight - 1; y >= 0; --y) {  // bottom row first
    std::string line;
    for (int x = 0; x < kBannerWidth; ++x) {
      const Rgb c = PixelAt(x, y);
      // BMP stores blue first, then green and red.
      line += static_cast<char>(std::clamp(static_cast<int>(c.b), 0, 255));
      line += static_cast<char>(std::clamp(static_cast<int>(c.g), 0, 255));
      line += static_cast<char>(std::clamp(static_cast<int>(c.r), 0, 255));
    }
    line.resize(row, '\0');
    out += line;
  }
  return out;
}

}  // namespace sitesim
