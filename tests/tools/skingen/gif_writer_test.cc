// The skin's and the gifts' GIF pictures decode to the pixels drawn (read back with the reader
// the program shows them with); too many colours fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi/image.h"
#include "tools/skingen/GifWriter.h"

namespace {

// Picture rows follow each other without padding. Red is in bits 16 to 23 of a pixel but in the
// low byte of a COLORREF, so 0xFF0000 becomes 0x0000FF; the top byte is dropped.
COLORREF PixelAt(const platform::gdi::DecodedPicture& picture, int x, int y) {
  const uint32_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

TEST(GifWriter, PicturesDecodeToTheDrawnPixels) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("gif_writer_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // 255 and 256 stand on either side of the writer's limit.
  struct Case {
    int colours;
    bool written;
  } cases[] = {{1, true}, {3, true}, {17, true}, {255, true}, {256, false}};
  for (const Case& c : cases) {
    // 1200 pixels are enough for even 256 colours to all appear.
    constexpr int kWidth = 40, kHeight = 30;
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Red equals the index, so no two indices share a colour. With 17 colours, pixel (6, 2) has
    // index 86 % 17 = 1 and is RGB(1, 7, 0).
    auto colour = [&](int x, int y) {
      const int i = (x + y * kWidth) % c.colours;
      return RGB(i & 0xFF, (i * 7) & 0xFF, i >> 8 ? 255 : 0);
    };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) SetPixel(dc, x, y, colour(x, y));
    // GDI does not delete a bitmap that is still selected into a DC, so it is taken out before the
    // DeleteObject below.
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::string path = (folder / (std::to_string(c.colours) + ".gif")).string();
    EXPECT_EQ(skingen::WriteGif(bitmap, 1, 0, path), c.written) << c.colours << " colours";
    DeleteObject(bitmap);
    if (!c.written) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    platform::gdi::DecodedPicture picture;
    ASSERT_TRUE(platform::gdi::DecodePicture(bytes.data(), bytes.size(), &picture))
        << c.colours << " colours";
    // PixelAt checks no bounds, so a wrong size must end the test before the loop reads any
    // pixels.
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += PixelAt(picture, x, y) != colour(x, y);
    EXPECT_EQ(wrong, 0) << c.colours << " colours";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
