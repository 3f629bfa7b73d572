// A picture shown smaller than it is, or at its own size, is read a row at a time into the
// picture shown: the picture it gives is the one the whole decode shrunk afterwards gives, for
// every form of every format (a JPEG: jpeg_reader_test.cc), and no decode of a large picture
// holds more than the shown picture and a few MB at any moment.
#include "platform/gdi/shrinking_decoders.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_scale.h"
#include "tests/gdi/library_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/resident_memory.h"

namespace platform::gdi {
namespace {

// A run-length BMP (8 or 4 bits) drawn with runs, pixels stored as they are, skips and rows
// ended early: every form the runs take.
std::string BmpRuns(int32_t width, int32_t height, bool four) {
  std::string b = plinovo_test::BmpHeaders(width, height, four ? 4 : 8, four ? 2 : 1, 16);
  for (uint32_t i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = static_cast<char>(plinovo_test::Grain(i, 7, c));
  std::string runs;
  for (int32_t y = 0; y < height; ++y) {
    if (y % 11 == 5) {  // a skip: right 3, down 2
      runs += std::string("\x00\x02\x03\x02", 4);
      y += 1;
      runs += {'\x05', static_cast<char>(four ? 0x12 : 0x02)};
    }
    int32_t x = y % 11 == 6 ? 8 : 0;
    while (x < width - (y % 7 == 3 ? 9 : 0)) {
      const int32_t n = std::min<int32_t>(width - x, 3 + (x + y) % 13);
      if ((x + y) % 3 == 0 && n >= 3) {  // stored as they are
        runs += {'\0', static_cast<char>(n)};
        std::string data;
        for (int32_t i = 0; i < n; ++i) {
          const int v = static_cast<int>(plinovo_test::Grain(x + i, y, 1) % 16);
          if (!four) {
            data.push_back(static_cast<char>(v));
          } else if (i % 2 == 0) {
            data.push_back(static_cast<char>(v << 4));
          } else {
            data.back() = static_cast<char>(data.back() | v);
          }
        }
        if (data.size() % 2) data.push_back('\0');
        runs += data;
      } else {
        const int v = static_cast<int>(plinovo_test::Grain(x, y, 2) % 16);
        runs += {static_cast<char>(n), static_cast<char>(four ? (v << 4 | (15 - v)) : v)};
      }
      x += n;
    }
    runs += std::string("\x00\x00", 2);
  }
  return b + runs + std::string("\x00\x01", 2);
}

struct Form {
  std::string name;
  std::string bytes;
};

std::vector<Form> Forms() {
  std::vector<Form> forms;
  for (bool interlaced : {false, true}) {
    const std::string i = interlaced ? " interlaced" : "";
    forms.push_back(
        {("rgb 8" + i), plinovo_test::Png(301, 203, 2, 8, interlaced, plinovo_test::Grain)});
    forms.push_back(
        {("rgba 16" + i), plinovo_test::Png(150, 97, 6, 16, interlaced, plinovo_test::Grain)});
    forms.push_back(
        {("grey 1" + i), plinovo_test::Png(133, 77, 0, 1, interlaced, plinovo_test::Grain)});
    forms.push_back(
        {("grey alpha 8" + i), plinovo_test::Png(90, 120, 4, 8, interlaced, plinovo_test::Grain)});
    forms.push_back(
        {("palette 8" + i), plinovo_test::Png(211, 64, 3, 8, interlaced, plinovo_test::Grain)});
  }
  for (bool interlaced : {false, true}) {
    const std::string i = interlaced ? " interlaced" : "";
    forms.push_back({"gif" + i, plinovo_test::LzwGif(257, 190, 1, 0, interlaced)});
    forms.push_back({"gif of 3 frames" + i, plinovo_test::LzwGif(120, 90, 3, 0, interlaced)});
  }
  forms.push_back({"gif frame on a larger screen", plinovo_test::LzwGif(64, 48, 1, 150)});
  // Its codes end after one pixel: the rest is left clear.
  forms.push_back({"gif whose codes end early", plinovo_test::GifBomb(37)});
  for (uint16_t bits : {1, 4, 8, 24, 32}) {
    forms.push_back({"bmp " + std::to_string(bits), plinovo_test::PlainBmp(147, 99, bits)});
    forms.push_back(
        {"bmp top-down " + std::to_string(bits), plinovo_test::PlainBmp(61, 85, bits, true)});
  }
  forms.push_back({"bmp runs 8", BmpRuns(173, 88, false)});
  forms.push_back({"bmp runs 4", BmpRuns(150, 71, true)});
  forms.push_back({"bmp 16", plinovo_test::WideBmp(149, 97, 16, 0)});
  forms.push_back(
      {"bmp fields 16 565", plinovo_test::WideBmp(150, 61, 16, 3, {0xF800, 0x07E0, 0x001F, 0})});
  forms.push_back(
      {"bmp fields 16 555", plinovo_test::WideBmp(77, 90, 16, 3, {0x7C00, 0x03E0, 0x001F, 0})});
  forms.push_back(
      {"bmp fields 32", plinovo_test::WideBmp(131, 70, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0})});
  forms.push_back(
      {"bmp fields 32 with alpha",
       plinovo_test::WideBmp(93, 64, 32, 3, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 108)});
  return forms;
}

// Sizes a picture of w × h is shown at: much smaller, more than a quarter of its pixels, one
// side at its own, and its own (0 × 0: no size asked).
std::vector<SIZE> ShownSizes(int w, int h) {
  return {SIZE{30, 30},   SIZE{7, 19},        SIZE{1, 1}, SIZE{w - 1, h * 2 / 3},
          SIZE{w, h / 2}, SIZE{w * 3 / 4, h}, SIZE{0, 0}};
}

std::string SizeName(SIZE size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

// The picture read into one of `shown` size (0 x 0: its own) is the picture library's whole
// decode shrunk afterwards.
void ExpectTheWholeDecodeShrunk(const std::string& bytes, SIZE shown) {
  DecodedPicture whole, shrunk;
  ASSERT_TRUE(plinovo_test::LibraryDecode(bytes, &whole));
  if (shown.cx > 0) ScaleDownPicture(&whole, shown.cx, shown.cy);
  ASSERT_TRUE(DecodePictureUnlessStopped(
      bytes.data(), bytes.size(), &shrunk, [] { return false; }, kMaxPictureSide, shown));
  EXPECT_EQ(shrunk.width, whole.width);
  EXPECT_EQ(shrunk.height, whole.height);
  EXPECT_TRUE(shrunk.pixels == whole.pixels);
}

// The shrunk decode gives what the whole decode, shrunk afterwards, gives.
TEST(ShrinkingDecoders, EveryFormGivesTheWholeDecodeShrunk) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : Forms()) {
    DecodePlan plan;
    ASSERT_TRUE(PlanDecode(form.bytes.data(), form.bytes.size(), PictureBounds(), &plan));
    PictureBounds shown;
    shown.scale_width = shown.scale_height = 30;
    EXPECT_TRUE(ShrinksWhileReading(plan, shown)) << form.name;
    for (const SIZE shown :
         ShownSizes(static_cast<int>(plan.header.width), static_cast<int>(plan.header.height))) {
      SCOPED_TRACE(form.name + " at " + SizeName(shown));
      ExpectTheWholeDecodeShrunk(form.bytes, shown);
    }
  }
}

// Faces of 4096 × 4096 in every format, shown at 30 px as a chat line shows a face (the path of
// the view's local pictures): the process's resident peak grows by a few MB at most, where a
// whole decode takes 64 MB for the picture and as much again for its copy. The progressive
// JPEG's 48 MiB of coefficients, which its library holds at any shown size, are over the JPEG
// library's cap: it is refused before they are taken.
TEST(ShrinkingDecoders, ALargeFaceShownSmallCostsAFewMegabytes) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  constexpr unsigned kSide = 4096;
  constexpr long kMostGrowthKib = 6 * 1024;
  std::vector<Form> faces;
  for (auto& [name, bytes] : plinovo_test::LargeFaces(kSide))
    faces.push_back({name, std::move(bytes)});
  const std::string dir = testing::TempDir();
  for (const Form& face : faces) {
    SCOPED_TRACE(face.name);
    const std::string path = dir + "shrinking_face_" + std::to_string(&face - faces.data());
    std::ofstream(path, std::ios::binary) << face.bytes;
    PictureFiles().Clear();
    ASSERT_TRUE(plinovo_test::ResetPeakResident());
    const long before = plinovo_test::PeakResidentKb();
    DecodedPicture shown;
    EXPECT_EQ(DecodePictureFileUnlessStopped(
                  path, kMaxPictureFileBytes, [] { return false; }, &shown, SIZE{30, 30}),
              face.name != "jpeg progressive");
    const long growth = plinovo_test::PeakResidentKb() - before;
    std::printf("%-16s %8zu bytes: peak +%ld KiB\n", face.name.c_str(), face.bytes.size(), growth);
    EXPECT_LE(shown.width, 30);
    EXPECT_LE(shown.height, 30);
    EXPECT_LE(growth, kMostGrowthKib);
    std::remove(path.c_str());
  }
}

// The same faces shown large: at more than a quarter of their pixels, with one side at its own
// size, and at their own size (a page's <img> without a size). The decode's peak (the file's
// bytes already held) grows by the shown picture and a few MB, where a whole decode holds the
// picture library's copy, ours and the shrunk one. Two forms hold more, by what their decoders
// must keep: an interlaced picture shrunk keeps 16-bit sums for every shown pixel until its
// last pass (8 bytes a pixel). The progressive JPEG is over the JPEG library's memory cap at
// every size (its coefficients, 3 bytes a pixel of the file in 4:2:0 colour) and is refused
// before it takes them.
TEST(ShrinkingDecoders, ALargeFaceShownLargeHoldsLittleMoreThanTheShownPicture) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer writes a byte of shadow for every eight of a block it hands out.
  constexpr double kSanitizerShare = 1.125;
#else
  constexpr double kSanitizerShare = 1.0;
#endif
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  constexpr unsigned kSide = 4096;
  constexpr long kMostOverKib = 6 * 1024;
  for (const auto& [name, bytes] : plinovo_test::LargeFaces(kSide)) {
    SIZE natural{};
    ASSERT_TRUE(PictureSizeOf(bytes.data(), bytes.size(), &natural)) << name;
    const int w = static_cast<int>(natural.cx), h = static_cast<int>(natural.cy);
    for (const SIZE shown : {SIZE{w * 3 / 4, h * 3 / 4}, SIZE{w, h / 3}, SIZE{0, 0}}) {
      SCOPED_TRACE(name + " at " + SizeName(shown));
      const long long shown_pixels = shown.cx > 0 ? static_cast<long long>(shown.cx) * shown.cy
                                                  : static_cast<long long>(w) * h;
      const bool over_cap = name == "jpeg progressive";
      long long held = over_cap ? 0 : shown_pixels * 4;
      if (name == "png interlaced" && shown.cx > 0) held += shown_pixels * 8;
      const long most_kib = static_cast<long>(held * kSanitizerShare / 1024) + kMostOverKib;
      PictureFiles().Clear();
      malloc_trim(0);
      ASSERT_TRUE(plinovo_test::ResetPeakResident());
      const long before = plinovo_test::PeakResidentKb();
      DecodedPicture picture;
      ASSERT_EQ(
          DecodePictureUnlessStopped(
              bytes.data(), bytes.size(), &picture, [] { return false; }, kMaxPictureSide, shown),
          !over_cap);
      const long growth = plinovo_test::PeakResidentKb() - before;
      std::printf("%-16s at %-10s peak +%ld KiB (at most %ld)\n", name.c_str(),
                  SizeName(shown).c_str(), growth, most_kib);
      if (!over_cap) {
        EXPECT_EQ(static_cast<long long>(picture.width) * picture.height, shown_pixels);
      }
      EXPECT_LE(growth, most_kib);
    }
  }
}

}  // namespace
}  // namespace platform::gdi
