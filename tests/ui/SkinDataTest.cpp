// The generated default skin: every picture the window and dialog bases ask for exists in the
// current site's skin folder with the size the bases slice it by, and its colour key pixels
// are where the windows expect them. Also writes a sheet of all pictures (4x) for a person to
// look at: skin_sheet.png in the test's build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/path.h"
#include "platform/gdi/image.h"
#include "shell/DrawUtil.h"

namespace {

const std::string kSkin = std::string(PLINOVO_TEST_SKIN_DIR) + "/skin/";

struct Expected {
  const char* name;
  int width;
  int height;
};

// What the bases and the main window read: the frame (sliced at its halves), the icon, and the
// caption buttons as four-state strips of their button sizes.
constexpr Expected kBaseSkin[] = {
    {"wndbg.bmp", 6, 62},          {"Icon.bmp", 20, 20},        {"wndClose.bmp", 4 * 47, 16},
    {"wndMin.bmp", 4 * 28, 16},    {"wndMax.bmp", 4 * 40, 16},  {"wndMaxRe.bmp", 4 * 40, 16},
    {"lobbybg.bmp", 6, 130},       {"btnCom.bmp", 4 * 70, 22},  {"scroll.bmp", 9 * 16, 3 * 16},
    {"Arrowhead.bmp", 4 * 17, 18}, {"ListTitle.bmp", 10, 24},   {"checkMulti.bmp", 26, 13},
};

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return colour;
}

TEST(SkinDataTest, EveryPictureTheBasesAskForExistsWithItsSize) {
  for (const Expected& e : kBaseSkin) {
    const std::string path = kSkin + e.name;
    HBITMAP bitmap = platform::gdi::LoadImageFile(path);
    ASSERT_NE(bitmap, nullptr) << path;
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    EXPECT_EQ(info.bmWidth, e.width) << e.name;
    EXPECT_EQ(info.bmHeight, e.height) << e.name;
    DeleteObject(bitmap);
  }
}

TEST(SkinDataTest, FramesHaveMagentaCornersAndIconsAMagentaSurround) {
  for (const char* name : {"wndbg.bmp", "lobbybg.bmp"}) {
    HBITMAP frame = platform::gdi::LoadImageFile(kSkin + name);
    ASSERT_NE(frame, nullptr);
    BITMAP info{};
    GetObjectW(frame, sizeof(info), &info);
    const int w = info.bmWidth, h = info.bmHeight;
    for (POINT p : {POINT{0, 0}, POINT{1, 0}, POINT{0, 1}, POINT{w - 1, 0}, POINT{0, h - 1},
                    POINT{w - 1, h - 1}})
      EXPECT_EQ(PixelOf(frame, p.x, p.y), kSkinKeyColor) << name << " " << p.x << "," << p.y;
    EXPECT_NE(PixelOf(frame, 1, 1), kSkinKeyColor) << name;
    EXPECT_NE(PixelOf(frame, w / 2, h / 2), kSkinKeyColor) << name;  // the stretched centre
    DeleteObject(frame);
  }
  HBITMAP icon = platform::gdi::LoadImageFile(kSkin + "Icon.bmp");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(PixelOf(icon, 0, 0), kSkinKeyColor);
  EXPECT_NE(PixelOf(icon, 10, 10), kSkinKeyColor);
  DeleteObject(icon);
}

TEST(SkinDataTest, StripQuartersDifferByState) {
  // Normal, hover, pressed and disabled frames of the close strip: the hover and pressed
  // faces differ from the normal one, the disabled glyph differs from the normal glyph.
  HBITMAP strip = platform::gdi::LoadImageFile(kSkin + "wndClose.bmp");
  ASSERT_NE(strip, nullptr);
  const int frame = 47;
  const COLORREF normal_face = PixelOf(strip, 3, 8);
  EXPECT_NE(PixelOf(strip, frame + 3, 8), normal_face);
  EXPECT_NE(PixelOf(strip, 2 * frame + 3, 8), normal_face);
  EXPECT_NE(PixelOf(strip, 2 * frame + 3, 8), PixelOf(strip, frame + 3, 8));
  EXPECT_EQ(PixelOf(strip, 3 * frame + 3, 8), normal_face);
  EXPECT_NE(PixelOf(strip, 3 * frame + 23, 8), PixelOf(strip, 23, 8));  // the cross
  DeleteObject(strip);
}

TEST(SkinDataTest, SheetOfAllPictures) {
  constexpr int kScale = 4;
  HBITMAP sheet = CreateBitmap(1200, 1000, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, sheet);
  RECT all{0, 0, 1200, 1000};
  HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  int x = 8, y = 8, row_height = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSkin)) {
    if (entry.path().extension() != ".bmp") continue;
    HBITMAP bitmap = platform::gdi::LoadImageFile(entry.path().string());
    ASSERT_NE(bitmap, nullptr) << entry.path();
    BITMAP info{};
    GetObjectW(bitmap, sizeof(info), &info);
    const int w = info.bmWidth * kScale, h = info.bmHeight * kScale;
    if (x + w > 1192) {
      x = 8;
      y += row_height + 8;
      row_height = 0;
    }
    StretchDrawBitmap(dc, x, y, w, h, bitmap, 0, 0, info.bmWidth, info.bmHeight);
    x += w + 8;
    row_height = std::max(row_height, h);
    DeleteObject(bitmap);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_TRUE(platform::gdi::SaveBitmapPng(sheet, std::string(PLINOVO_TEST_OUTPUT_DIR) +
                                                      "/skin_sheet.png"));
  DeleteObject(sheet);
}

}  // namespace
