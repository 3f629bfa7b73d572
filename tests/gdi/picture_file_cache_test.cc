// The pictures kept by the file readers: each file decoded once per size asked, refusals kept,
// a file replaced or rewritten read anew, a file modified just now not kept, and a bound on the
// memory kept.
#include "platform/gdi/picture_file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_worker.h"
#include "tests/gdi/gdi_test_util.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"

namespace {

namespace fs = std::filesystem;
using platform::gdi::KeptFrame;
using platform::gdi::KeptPicture;
using platform::gdi::PictureFileCache;
using platform::gdi::PictureRequest;

class PictureFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("picture_file_cache_test_" +
            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // A w x h PNG of one colour.
  static void WritePng(const std::string& path, COLORREF colour, int w = 8, int h = 8) {
    Canvas canvas(w, h, colour);
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(canvas.bitmap, path));
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // As a pack file installed a while ago: modified `seconds_ago` seconds before now.
  static void Age(const std::string& path, int seconds_ago = 60) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds_ago;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static COLORREF PixelOf(HBITMAP bm) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    const COLORREF c = GetPixel(dc, 0, 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }
  static uint64_t FramesDecoded() { return platform::gdi::PictureWorkSoFar().frames_decoded; }
  static uint64_t BytesRead() { return platform::gdi::PictureWorkSoFar().file_bytes_read; }

  fs::path dir_;
};

// Each reader, asked for the file as it was asked before, hands back the pixels it decoded the
// first time without reading or decoding the file again, and its bitmaps are the caller's own.
// Asked for another size, it decodes again.
TEST_F(PictureFileCacheTest, EachReaderDecodesAFileOncePerSizeAsked) {
  const std::string path = PathOf("face.png");
  WritePng(path, RGB(200, 40, 10));
  Age(path);
  // The first colour of what a reader gave (0xFFFFFFFF for nothing), deleting what it gave.
  struct Reader {
    const char* name;
    std::function<COLORREF()> load;
  };
  const std::vector<Reader> readers = {
      {"image file",
       [&] {
         HBITMAP b = platform::gdi::LoadImageFile(path);
         const COLORREF c = b ? PixelOf(b) : 0xFFFFFFFFu;
         DeleteObject(b);
         return c;
       }},
      {"image file stretched",
       [&] {
         HBITMAP b = platform::gdi::LoadImageFile(path, 4, 2);
         BITMAP info{};
         GetObjectW(b, sizeof info, &info);
         EXPECT_EQ(info.bmWidth, 4);
         const COLORREF c = b ? PixelOf(b) : 0xFFFFFFFFu;
         DeleteObject(b);
         return c;
       }},
      {"animation",
       [&] {
         std::vector<platform::gdi::AnimationFrame> frames;
         const bool ok = platform::gdi::LoadAnimation(path, &frames);
         const COLORREF c = ok && frames.size() == 1 ? PixelOf(frames[0].bitmap) : 0xFFFFFFFFu;
         platform::gdi::FreeAnimation(&frames);
         return c;
       }},
      {"animation with a face's limits",
       [&] {
         std::vector<platform::gdi::AnimationFrame> frames;
         const bool ok = platform::gdi::LoadAnimation(path, &frames, 1000, 256, 1u << 20);
         const COLORREF c = ok && frames.size() == 1 ? PixelOf(frames[0].bitmap) : 0xFFFFFFFFu;
         platform::gdi::FreeAnimation(&frames);
         return c;
       }},
      {"first frame on a worker that may stop",
       [&] {
         platform::gdi::DecodedPicture picture;
         if (!platform::gdi::DecodePictureFileUnlessStopped(
                 path, 1u << 20, [] { return false; }, &picture))
           return 0xFFFFFFFFu;
         HBITMAP b = platform::gdi::BitmapFromPicture(std::move(picture));
         const COLORREF c = PixelOf(b);
         DeleteObject(b);
         return c;
       }},
      {"first frame on a worker",
       [&] {
         platform::gdi::DecodedPicture picture;
         if (!platform::gdi::DecodePictureFile(path, 1024, 1u << 20, &picture)) return 0xFFFFFFFFu;
         HBITMAP b = platform::gdi::BitmapFromPicture(std::move(picture));
         const COLORREF c = PixelOf(b);
         DeleteObject(b);
         return c;
       }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    const uint64_t frames_before = FramesDecoded();
    EXPECT_EQ(reader.load(), RGB(200, 40, 10));
    EXPECT_EQ(FramesDecoded(), frames_before + 1);
    const uint64_t bytes_before = BytesRead();
    for (int again = 0; again < 3; ++again) EXPECT_EQ(reader.load(), RGB(200, 40, 10));
    EXPECT_EQ(FramesDecoded(), frames_before + 1);
    EXPECT_EQ(BytesRead(), bytes_before);
  }

  // Two callers hold bitmaps of their own: one deleted leaves the other whole.
  HBITMAP first = platform::gdi::LoadImageFile(path);
  HBITMAP second = platform::gdi::LoadImageFile(path);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_EQ(PixelOf(second), RGB(200, 40, 10));
  EXPECT_TRUE(DeleteObject(second));
}

// A skin picture (a plain 24-bit bitmap file) goes straight into the caller's bitmap: nothing
// of it is kept, each load reads the file, and each caller's bitmap has the file's pixels.
TEST_F(PictureFileCacheTest, APlainBitmapFileIsReadIntoTheBitmapAndNotKept) {
  const std::string path = PathOf("button.bmp");
  // 3 x 2, bottom-up rows of blue, green, red padded to four bytes.
  const auto write_bmp = [&](unsigned char red) {
    std::string bytes = plinovo_test::BmpHeaders(3, 2, 24, 0, 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) bytes += {'\x10', '\x20', static_cast<char>(red)};
      bytes += std::string(3, '\0');
    }
    WriteBytes(path, bytes);
    Age(path);
  };
  write_bmp(0xC0);
  const size_t entries_before = platform::gdi::PictureFiles().entries();
  const size_t bytes_before = platform::gdi::PictureFiles().bytes();
  const uint64_t read_before = BytesRead();
  HBITMAP first = platform::gdi::LoadImageFile(path);
  HBITMAP second = platform::gdi::LoadImageFile(path);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(platform::gdi::PictureFiles().entries(), entries_before);
  EXPECT_EQ(platform::gdi::PictureFiles().bytes(), bytes_before);
  EXPECT_GT(BytesRead(), read_before);
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_EQ(PixelOf(second), RGB(0xC0, 0x20, 0x10));
  EXPECT_TRUE(DeleteObject(second));

  write_bmp(0x40);
  HBITMAP after = platform::gdi::LoadImageFile(path);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(PixelOf(after), RGB(0x40, 0x20, 0x10));
  EXPECT_TRUE(DeleteObject(after));
}

// A pack installed again replaces its files: whichever way the file changed, the readers see
// the new picture.
TEST_F(PictureFileCacheTest, AReplacedFileIsReadAnew) {
  struct Replacement {
    const char* name;
    std::function<void(const std::string&)> replace;
  };
  const std::vector<Replacement> replacements = {
      {"rewritten in place, of another size",
       [](const std::string& path) {
         WritePng(path, RGB(0, 0, 250), 9, 9);
         Age(path);
       }},
      {"rewritten in place, of the same size, later",
       [](const std::string& path) {
         WritePng(path, RGB(0, 0, 250));
         Age(path, 30);
       }},
      {"another file renamed over it",
       [this](const std::string& path) {
         const std::string fresh = PathOf("fresh.png");
         WritePng(fresh, RGB(0, 0, 250));
         Age(fresh);
         ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
       }},
  };
  for (const Replacement& replacement : replacements) {
    SCOPED_TRACE(replacement.name);
    const std::string path = PathOf("face.png");
    WritePng(path, RGB(200, 40, 10));
    Age(path);
    HBITMAP before = platform::gdi::LoadImageFile(path);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(PixelOf(before), RGB(200, 40, 10));
    DeleteObject(before);
    replacement.replace(path);
    const uint64_t frames_before = FramesDecoded();
    HBITMAP after = platform::gdi::LoadImageFile(path);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PixelOf(after), RGB(0, 0, 250));
    EXPECT_EQ(FramesDecoded(), frames_before + 1);
    DeleteObject(after);
  }
}

// A file refused (no picture, or one declaring far more than the readers take) is refused the
// next time without being read; a name that is no file is looked at each time.
TEST_F(PictureFileCacheTest, ARefusalIsKept) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"junk.png", "not a picture at all"}, {"bomb.png", plinovo_test::PngBomb(20000)}};
  for (const auto& [name, bytes] : refused) {
    SCOPED_TRACE(name);
    const std::string path = PathOf(name);
    WriteBytes(path, bytes);
    Age(path);
    uint64_t bytes_before = BytesRead();
    EXPECT_EQ(platform::gdi::LoadImageFile(path), nullptr);
    EXPECT_GT(BytesRead(), bytes_before);
    bytes_before = BytesRead();
    for (int again = 0; again < 3; ++again) EXPECT_EQ(platform::gdi::LoadImageFile(path), nullptr);
    EXPECT_EQ(BytesRead(), bytes_before);
  }
  const size_t kept = platform::gdi::PictureFiles().entries();
  EXPECT_EQ(platform::gdi::LoadImageFile(PathOf("none.png")), nullptr);
  EXPECT_EQ(platform::gdi::PictureFiles().entries(), kept);
}

// A file written this very second could be written again within the same tick of the file
// system's clock, leaving its size and time as they were: it is decoded each time until it
// has settled.
TEST_F(PictureFileCacheTest, AFileModifiedJustNowIsNotKept) {
  const std::string path = PathOf("new.png");
  WritePng(path, RGB(200, 40, 10));
  const uint64_t frames_before = FramesDecoded();
  for (int i = 0; i < 3; ++i) DeleteObject(platform::gdi::LoadImageFile(path));
  EXPECT_EQ(FramesDecoded(), frames_before + 3);
  Age(path);
  for (int i = 0; i < 3; ++i) DeleteObject(platform::gdi::LoadImageFile(path));
  EXPECT_EQ(FramesDecoded(), frames_before + 4);
}

// Where a decode stopped at its CPU budget tells the machine's pace at that moment, not what the
// file holds: such a decode is done again next time, and kept once it ends within its budget.
TEST_F(PictureFileCacheTest, ADecodeStoppedBeforeItsEndIsNotKept) {
  const std::string path = PathOf("frames.gif");
  WriteBytes(path, plinovo_test::LzwGif(64, 64, 8));
  Age(path);
  // The window thread's stops (the worker it hands the file to stops as well on this budget).
  const auto stops = [] { return platform::gdi::StoppedAtBudgetOnThisThread(); };
  const uint64_t stops_before = stops();
  {
    const plinovo_test::ScopedPictureBudgets tiny(1, 1);
    for (int i = 0; i < 2; ++i) {
      std::vector<platform::gdi::AnimationFrame> frames;
      platform::gdi::LoadAnimation(path, &frames);
      platform::gdi::FreeAnimation(&frames);
      ASSERT_TRUE(platform::gdi::WaitForPictureWorker(60'000));
    }
  }
  EXPECT_EQ(stops(), stops_before + 2);
  const plinovo_test::ScopedPictureBudgets ample(plinovo_test::kUnreachedBudgetNs,
                                                 plinovo_test::kUnreachedBudgetNs);
  const uint64_t frames_before = FramesDecoded();
  for (int i = 0; i < 3; ++i) {
    std::vector<platform::gdi::AnimationFrame> frames;
    EXPECT_TRUE(platform::gdi::LoadAnimation(path, &frames));
    EXPECT_EQ(frames.size(), 8u);
    platform::gdi::FreeAnimation(&frames);
  }
  EXPECT_EQ(FramesDecoded(), frames_before + 8);

  // A worker told to stop (the view that asked has gone) keeps nothing: the next one decodes.
  const std::string still = PathOf("still.png");
  WritePng(still, RGB(200, 40, 10));
  Age(still);
  platform::gdi::DecodedPicture picture;
  EXPECT_FALSE(platform::gdi::DecodePictureFileUnlessStopped(
      still, 1u << 20, [] { return true; }, &picture));
  EXPECT_TRUE(platform::gdi::DecodePictureFileUnlessStopped(
      still, 1u << 20, [] { return false; }, &picture));
  EXPECT_EQ(picture.width, 8);
}

// The memory kept stays within the bound: the entries used longest ago go first, and a
// picture larger than the whole bound is handed over but not kept.
TEST_F(PictureFileCacheTest, TheEntriesUsedLongestAgoGoFirst) {
  PictureFileCache cache(10'000);  // room for two pictures of 1,000 pixels
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(PathOf("f" + std::to_string(i)));
    WriteBytes(paths.back(), "x");
    Age(paths.back());
  }
  int decodes = 0;
  auto get = [&](int i, size_t pixels = 1000) {
    return cache.Get(paths[i], PictureRequest{}, [&] {
      ++decodes;
      KeptFrame frame;
      frame.width = static_cast<int>(pixels);
      frame.height = 1;
      frame.pixels.assign(pixels, static_cast<uint32_t>(i));
      return KeptPicture{frame};
    });
  };
  get(0);
  get(1);
  EXPECT_EQ(get(0)->front().pixels[0], 0u);  // used again: now the newest
  EXPECT_EQ(decodes, 2);
  get(2);  // pushes out f1, used longest ago
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_LE(cache.bytes(), 10'000u);
  get(0);
  get(2);
  EXPECT_EQ(decodes, 3);
  get(1);
  EXPECT_EQ(decodes, 4);
  // Too large to keep: handed over whole, and the others stay.
  EXPECT_EQ(get(3, 5000)->front().pixels.size(), 5000u);
  EXPECT_EQ(cache.entries(), 2u);
  get(3, 5000);
  EXPECT_EQ(decodes, 6);
  cache.Clear();
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
