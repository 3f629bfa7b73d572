// The skin's and the gifts' GIF pictures decode to the pixels drawn (read back with the same
// library the HTML view uses); too many colours fail.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/skingen/GifWriter.h"

namespace {

COLORREF PixelAt(GdkPixbuf* picture, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                    x * gdk_pixbuf_get_n_channels(picture);
  return RGB(p[0], p[1], p[2]);
}

TEST(GifWriter, PicturesDecodeToTheDrawnPixels) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("gif_writer_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Case {
    int colours;
    bool written;
  } cases[] = {{1, true}, {3, true}, {17, true}, {255, true}, {256, false}};
  for (const Case& c : cases) {
    constexpr int kWidth = 40, kHeight = 30;
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto colour = [&](int x, int y) {
      const int i = (x + y * kWidth) % c.colours;
      return RGB(i & 0xFF, (i * 7) & 0xFF, i >> 8 ? 255 : 0);
    };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) SetPixel(dc, x, y, colour(x, y));
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::string path = (folder / (std::to_string(c.colours) + ".gif")).string();
    EXPECT_EQ(skingen::WriteGif(bitmap, 1, 0, path), c.written) << c.colours << " colours";
    DeleteObject(bitmap);
    if (!c.written) continue;
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_NE(picture, nullptr) << c.colours << " colours: " << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(picture), kWidth);
    ASSERT_EQ(gdk_pixbuf_get_height(picture), kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) wrong += PixelAt(picture, x, y) != colour(x, y);
    EXPECT_EQ(wrong, 0) << c.colours << " colours";
    g_object_unref(picture);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
