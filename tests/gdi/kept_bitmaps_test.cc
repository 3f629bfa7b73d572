// Bitmaps read from a file or from bytes and kept by their callers count against the budget of
// decoded pictures with every other picture: the least recently shown go first, whatever holds
// them; one let go keeps its size and draws the same pixels again when it is next drawn; one
// the budget cannot hold draws nothing, the log says so, and it comes at a draw a second later;
// one drawn into keeps what was drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/tick_clock.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_budget.h"
#include "platform/gdi/picture_file_cache.h"
#include "tests/gdi/gdi_test_util.h"
#include "tests/picture_budgets.h"

namespace {

namespace fs = std::filesystem;
using platform::gdi::PictureBudget;

constexpr int kSide = 40;
constexpr size_t kPictureBytes = kSide * kSide * 4;

class KeptBitmapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("kept_bitmaps_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    platform::gdi::PictureFiles().Clear();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A kSide x kSide PNG of one colour.
  std::string Png(const std::string& name, COLORREF colour) {
    const std::string path = (dir_ / name).string();
    Canvas canvas(kSide, kSide, colour);
    EXPECT_TRUE(platform::gdi::SaveBitmapPng(canvas.bitmap, path));
    return path;
  }
  static std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Room for `pictures` of ours beside what is charged already.
  static size_t RoomFor(double pictures) {
    return platform::gdi::Pictures().charged() + static_cast<size_t>(pictures * kPictureBytes);
  }
  // What the bitmap draws at its centre onto a white canvas (white: nothing).
  static COLORREF Drawn(HBITMAP bitmap) {
    Canvas canvas(kSide, kSide);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(canvas.dc, 0, 0, kSide, kSide, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    return canvas.At(kSide / 2, kSide / 2);
  }
  static bool HasPixels(HBITMAP bitmap) { return !platform::gdi::AsBitmap(bitmap)->pixels.empty(); }
  static SIZE SizeOf(HBITMAP bitmap) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
  }
  static void Later() { platform::VirtualClock::Advance(PictureBudget::kPinnedMs); }

  platform::VirtualClock clock_;
  // What is tested is the budget of decoded pictures: a read is never handed to the picture
  // worker because a loaded machine spent the window thread's decode time.
  const plinovo_test::ScopedPictureBudgets decode_time_{plinovo_test::kUnreachedBudgetNs,
                                                        plinovo_test::kUnreachedBudgetNs};
  fs::path dir_;
};

// Each way a kept bitmap is made: a file through the Windows entry, bytes in memory, and a
// worker's decode of a file handed to the budget afterwards.
TEST_F(KeptBitmapsTest, TheLeastRecentlyShownGoFirstAndComeBackWithTheirPixels) {
  struct Way {
    const char* name;
    HBITMAP (*make)(const std::string& path);
  };
  const Way ways[] = {
      {"LoadImageW",
       [](const std::string& path) {
         const std::u16string wide(path.begin(), path.end());
         return static_cast<HBITMAP>(
             LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
       }},
      {"LoadImageBytes",
       [](const std::string& path) {
         const std::string bytes = BytesOf(path);
         return platform::gdi::LoadImageBytes(bytes.data(), bytes.size());
       }},
      {"KeepBitmapOfFile",
       [](const std::string& path) {
         platform::gdi::DecodedPicture picture;
         const std::string bytes = BytesOf(path);
         EXPECT_TRUE(platform::gdi::DecodePicture(bytes.data(), bytes.size(), &picture));
         HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(picture));
         platform::gdi::KeepBitmapOfFile(bitmap, path);
         return bitmap;
       }},
  };
  const COLORREF red = RGB(200, 0, 0), green = RGB(0, 200, 0), blue = RGB(0, 0, 200);
  const std::string a = Png("a.png", red), b = Png("b.png", green), c = Png("c.png", blue);
  PictureBudget& budget = platform::gdi::Pictures();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    platform::gdi::PictureFiles().Clear();
    // Room for three of ours: two bitmaps and a picture another holder (a view) keeps.
    const plinovo_test::ScopedDecodedPictureRoom room(RoomFor(3.5));
    bool view_let_go = false;
    PictureBudget::Id view = budget.Charge(kPictureBytes, PictureBudget::Holder::kWindowThread,
                                           [&] { view_let_go = true; });
    ASSERT_NE(view, 0u);
    Later();
    HBITMAP first = way.make(a);
    Later();
    HBITMAP second = way.make(b);
    ASSERT_TRUE(first && second);
    Later();
    EXPECT_EQ(Drawn(first), red);  // shown: now the view's picture is the least recently shown
    Later();
    HBITMAP third = way.make(c);
    ASSERT_TRUE(third);
    EXPECT_TRUE(view_let_go) << "the view's picture, shown longest ago, goes first";
    EXPECT_TRUE(HasPixels(first) && HasPixels(second) && HasPixels(third));
    Later();
    view = budget.Charge(kPictureBytes, PictureBudget::Holder::kWindowThread, [] {});
    ASSERT_NE(view, 0u);
    EXPECT_FALSE(HasPixels(second)) << "then the bitmap shown longest ago";
    EXPECT_TRUE(HasPixels(first) && HasPixels(third));
    // Let go, it keeps its size; drawn, it is read again with the same pixels, and the one now
    // shown longest ago goes for it.
    EXPECT_EQ(SizeOf(second).cx, kSide);
    EXPECT_EQ(SizeOf(second).cy, kSide);
    Later();
    EXPECT_EQ(Drawn(second), green);
    EXPECT_TRUE(HasPixels(second));
    EXPECT_FALSE(HasPixels(first));
    EXPECT_EQ(Drawn(first), red);
    EXPECT_LE(budget.charged(), budget.limit());
    budget.Release(view);
    for (HBITMAP bitmap : {first, second, third}) DeleteObject(bitmap);
  }
}

// A bitmap the budget cannot hold beside the pictures shown now keeps its size, draws nothing,
// and the log names it; it is not read again at the next paint, but at one a second later, when
// there is room. Refused before its decode (a file read now: the file cache keeps no refusal
// for want of room) or at its charge (a picture a worker decoded).
TEST_F(KeptBitmapsTest, ABitmapTheBudgetCannotHoldDrawsNothingAndComesLater) {
  struct Case {
    const char* name;
    HBITMAP (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"LoadImageFile", [](const std::string& path) { return platform::gdi::LoadImageFile(path); }},
      {"KeepBitmapOfFile",
       [](const std::string& path) {
         platform::gdi::DecodedPicture picture;
         const std::string bytes = BytesOf(path);
         // Decoded while there was room (a worker's decode ends before the window takes it).
         {
           const plinovo_test::ScopedDecodedPictureRoom room;
           EXPECT_TRUE(platform::gdi::DecodePicture(bytes.data(), bytes.size(), &picture));
         }
         HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(picture));
         platform::gdi::KeepBitmapOfFile(bitmap, path);
         return bitmap;
       }},
  };
  const std::string path = Png("refused.png", RGB(200, 0, 0));
  // Installed a while ago, as a skin is: the file cache would keep what its reader gave.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  PictureBudget& budget = platform::gdi::Pictures();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::gdi::PictureFiles().Clear();
    const plinovo_test::ScopedDecodedPictureRoom room(RoomFor(1.5));
    PictureBudget::Id shown_now =
        budget.Charge(kPictureBytes, PictureBudget::Holder::kWindowThread, [] {});
    ASSERT_NE(shown_now, 0u);
    ::testing::internal::CaptureStderr();
    HBITMAP bitmap = c.make(path);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(bitmap, nullptr) << "the caller keeps a bitmap of the picture's size";
    EXPECT_EQ(SizeOf(bitmap).cx, kSide);
    EXPECT_EQ(SizeOf(bitmap).cy, kSide);
    EXPECT_NE(log.find("pictures: " + path), std::string::npos) << log;
    EXPECT_EQ(Drawn(bitmap), RGB(255, 255, 255));
    budget.Release(shown_now);
    EXPECT_EQ(Drawn(bitmap), RGB(255, 255, 255)) << "not read again before a second passed";
    Later();
    EXPECT_EQ(Drawn(bitmap), RGB(200, 0, 0)) << "a refusal for want of room is not kept";
    DeleteObject(bitmap);
  }
}

// A bitmap drawn into is the program's own drawing: the budget never lets it go, and what was
// drawn stays.
TEST_F(KeptBitmapsTest, ABitmapDrawnIntoKeepsItsDrawing) {
  const std::string path = Png("drawn.png", RGB(200, 0, 0));
  PictureBudget& budget = platform::gdi::Pictures();
  const plinovo_test::ScopedDecodedPictureRoom room(RoomFor(1.5));
  HBITMAP bitmap = platform::gdi::LoadImageFile(path);
  const size_t charged = budget.charged();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
  RECT r{0, 0, kSide, kSide};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(charged - budget.charged(), kPictureBytes) << "it left the budget";
  Later();
  PictureBudget::Id other =
      budget.Charge(budget.limit() - budget.charged(), PictureBudget::Holder::kWindowThread, [] {});
  ASSERT_NE(other, 0u);
  EXPECT_EQ(Drawn(bitmap), RGB(0, 0, 200));
  budget.Release(other);
  DeleteObject(bitmap);
}

}  // namespace
