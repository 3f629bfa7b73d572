#include "platform/gdi/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/picture_worker.h"
#include "tests/gdi/gdi_test_util.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"

namespace {

namespace fs = std::filesystem;

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("gdi_image_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const char* name) { return (dir_ / name).string(); }
  void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static COLORREF PixelOf(HBITMAP bm, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }
  fs::path dir_;
};

// A GIF of 2 x 2 pixels with one frame per colour index, written with an LZW stream that
// sends a clear code before every pixel, so that the code width stays 3 bits.
std::vector<unsigned char> TinyGif(const std::vector<std::pair<int, int>>& frames) {
  std::vector<unsigned char> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0};
  const unsigned char palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  g.insert(g.end(), palette, palette + 12);
  for (auto [index, delay_cs] : frames) {
    const unsigned char gce[8] = {0x21, 0xF9, 4, 0, static_cast<unsigned char>(delay_cs), 0, 0, 0};
    g.insert(g.end(), gce, gce + 8);
    const unsigned char desc[10] = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
    g.insert(g.end(), desc, desc + 10);
    g.push_back(2);  // minimum code size
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) {
      codes.push_back(4);  // clear
      codes.push_back(index);
    }
    codes.push_back(5);  // end of information
    std::vector<unsigned char> packed;
    unsigned acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= static_cast<unsigned>(c) << bits;
      bits += 3;
      while (bits >= 8) {
        packed.push_back(static_cast<unsigned char>(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits) packed.push_back(static_cast<unsigned char>(acc));
    g.push_back(static_cast<unsigned char>(packed.size()));
    g.insert(g.end(), packed.begin(), packed.end());
    g.push_back(0);
  }
  g.push_back(0x3B);
  return g;
}

TEST_F(ImageTest, GifFramesAndDelays) {
  std::string path = PathOf("anim.gif");
  Write(path, TinyGif({{0, 10}, {1, 20}, {2, 30}}));
  std::vector<platform::gdi::AnimationFrame> frames;
  ASSERT_TRUE(platform::gdi::LoadAnimation(path, &frames));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].delay_ms, 100);
  EXPECT_EQ(frames[1].delay_ms, 200);
  EXPECT_EQ(frames[2].delay_ms, 300);
  EXPECT_EQ(PixelOf(frames[0].bitmap, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(frames[1].bitmap, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(PixelOf(frames[2].bitmap, 1, 0), RGB(0, 0, 255));
  platform::gdi::FreeAnimation(&frames);
  EXPECT_TRUE(frames.empty());
  // The first frame alone through the still-picture loader.
  HBITMAP first = platform::gdi::LoadImageFile(path);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PixelOf(first, 1, 1), RGB(255, 0, 0));
  DeleteObject(first);
}

TEST_F(ImageTest, PngRoundTripAndStillAnimation) {
  Canvas c(3, 2, RGB(1, 2, 3));
  SetPixel(c.dc, 2, 1, RGB(255, 0, 255));
  SetPixel(c.dc, 0, 1, RGB(200, 100, 50));
  std::string path = PathOf("out.png");
  SelectObject(c.dc, c.old);  // saving does not need it selected, but nothing may draw meanwhile
  ASSERT_TRUE(platform::gdi::SaveBitmapPng(c.bitmap, path));
  c.old = SelectObject(c.dc, c.bitmap);
  HBITMAP back = platform::gdi::LoadImageFile(path);
  ASSERT_NE(back, nullptr);
  BITMAP bm{};
  GetObject(back, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(PixelOf(back, 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(PixelOf(back, 2, 1), RGB(255, 0, 255));
  EXPECT_EQ(PixelOf(back, 0, 1), RGB(200, 100, 50));
  DeleteObject(back);
  std::vector<platform::gdi::AnimationFrame> frames;
  ASSERT_TRUE(platform::gdi::LoadAnimation(path, &frames));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].delay_ms, 0);
  platform::gdi::FreeAnimation(&frames);
}

TEST_F(ImageTest, BmpThroughLoadImage) {
  // 2 x 2, 24 bits, bottom-up rows padded to 4 bytes.
  std::vector<unsigned char> bmp = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // bottom row: blue, green; then the top row: red, magenta (B, G, R order)
      255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 0, 255, 0, 0};
  std::string path = PathOf("Skin.bmp");
  Write(path, bmp);
  // A Windows-form path with another letter case resolves.
  std::u16string win = platform::WindowsPath((dir_ / "SKIN.BMP").string());
  HBITMAP h = static_cast<HBITMAP>(
      LoadImageW(nullptr, win.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PixelOf(h, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(h, 1, 0), RGB(255, 0, 255));
  EXPECT_EQ(PixelOf(h, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(h, 1, 1), RGB(0, 255, 0));
  DeleteObject(h);
}

// A BMP file of `width` x `height` pixels with `bits` bits a pixel (24, or 8 with a grey
// palette), rows padded to four bytes, bottom-up unless `top_down`; pixel bytes from a seed.
std::vector<unsigned char> BmpFile(int width, int height, int bits, bool top_down, unsigned seed) {
  const int palette = bits == 8 ? 256 * 4 : 0;
  const size_t row = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  const uint32_t offset = 54 + palette;
  const uint32_t size = offset + static_cast<uint32_t>(row * height);
  std::vector<unsigned char> b(size, 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(top_down ? -height : height));
  b[26] = 1;
  b[28] = static_cast<unsigned char>(bits);
  for (int i = 0; i < palette / 4; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = i;
  for (size_t i = offset; i < size; ++i)
    b[i] = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

// Skin pictures (plain 24-bit BMPs) are read without the picture library: the pixels are those
// the library gives for the same file, in both row orders and with every row padding; any
// other BMP, a cut-off one or one over the limits, is left to the library.
TEST_F(ImageTest, PlainBmpsReadDirectlyGiveThePictureLibrarysPixels) {
  const struct Case {
    int width, height, bits;
    bool top_down, direct;
  } cases[] = {
      {1, 1, 24, false, true}, {2, 3, 24, false, true},   {3, 2, 24, true, true},
      {5, 4, 24, false, true}, {6, 130, 24, false, true}, {7, 3, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits << " bits"
                                    << (c.top_down ? ", top-down" : ""));
    const std::vector<unsigned char> bytes = BmpFile(
        c.width, c.height, c.bits, c.top_down, static_cast<unsigned>(c.width * 31 + c.height));
    const std::string path = PathOf("picture.bmp");
    Write(path, bytes);
    platform::gdi::DecodedPicture direct, library;
    EXPECT_EQ(platform::gdi::ReadPlainBmp(bytes.data(), bytes.size(), &direct), c.direct);
    ASSERT_TRUE(platform::gdi::DecodePicture(bytes.data(), bytes.size(), &library));
    if (c.direct) {
      ASSERT_EQ(direct.width, library.width);
      ASSERT_EQ(direct.height, library.height);
      EXPECT_TRUE(direct.pixels == library.pixels);
    }
    // Through the file loader: the same colours, whichever way the file was read.
    HBITMAP loaded = platform::gdi::LoadImageFile(path);
    ASSERT_NE(loaded, nullptr);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t p = library.pixels[static_cast<size_t>(y) * c.width + x];
        ASSERT_EQ(PixelOf(loaded, x, y), RGB((p >> 16) & 255, (p >> 8) & 255, p & 255));
      }
    }
    DeleteObject(loaded);
  }

  std::vector<unsigned char> cut = BmpFile(4, 4, 24, false, 1);
  cut.resize(cut.size() - 1);
  std::vector<unsigned char> huge = BmpFile(1, 1, 24, false, 1);
  huge[18 + 2] = 0x01;  // 65,537 pixels wide
  huge[22 + 2] = 0x01;  // and as many high
  for (const auto& bytes : {cut, huge}) {
    const std::string path = PathOf("odd.bmp");
    Write(path, bytes);
    platform::gdi::DecodedPicture picture;
    EXPECT_FALSE(platform::gdi::ReadPlainBmp(bytes.data(), bytes.size(), &picture));
    EXPECT_TRUE(picture.pixels.empty());
  }
  EXPECT_EQ(platform::gdi::LoadImageFile(PathOf("odd.bmp")), nullptr)
      << "the library refuses it too";
}

TEST_F(ImageTest, MissingOrBrokenFiles) {
  EXPECT_EQ(platform::gdi::LoadImageFile(PathOf("none.png")), nullptr);
  std::string junk = PathOf("junk.gif");
  Write(junk, {'G', 'I', 'F', '8', '9', 'a', 1});
  EXPECT_EQ(platform::gdi::LoadImageFile(junk), nullptr);
  std::vector<platform::gdi::AnimationFrame> frames;
  EXPECT_FALSE(platform::gdi::LoadAnimation(junk, &frames));
  EXPECT_EQ(LoadImageW(nullptr, u"/no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE),
            nullptr);
  EXPECT_FALSE(platform::gdi::SaveBitmapPng(nullptr, PathOf("x.png")));
}

// A picture whose header declares more pixels than allowed is refused from its header, by
// every way in, before a pixel is decoded: quickly and without the memory it declares.
TEST_F(ImageTest, PicturesDeclaringTooManyPixelsAreRefusedFromTheirHeader) {
  // The builder makes real pictures: a small one of the same kind decodes.
  const std::string small = plinovo_test::PngBomb(64);
  platform::gdi::DecodedPicture picture;
  ASSERT_TRUE(platform::gdi::DecodePicture(small.data(), small.size(), &picture));
  EXPECT_EQ(picture.width, 64);
  HBITMAP bitmap = platform::gdi::BitmapFromPicture(std::move(picture));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(PixelOf(bitmap, 63, 63), RGB(0, 0, 0));
  DeleteObject(bitmap);
  const std::string tiny_gif = plinovo_test::GifBomb(1);
  bitmap = platform::gdi::LoadImageBytes(tiny_gif.data(), tiny_gif.size());
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);

  struct Bomb {
    const char* name;
    std::string bytes;
  } bombs[] = {{"gif.gif", plinovo_test::GifBomb()}, {"png.png", plinovo_test::PngBomb()}};
  for (const Bomb& bomb : bombs) {
    const std::string path = PathOf(bomb.name);
    Write(path, std::vector<unsigned char>(bomb.bytes.begin(), bomb.bytes.end()));
    const struct Way {
      const char* name;
      std::function<bool()> refused;
    } ways[] = {
        {"bytes",
         [&] {
           return platform::gdi::LoadImageBytes(bomb.bytes.data(), bomb.bytes.size()) == nullptr;
         }},
        {"decode",
         [&] {
           platform::gdi::DecodedPicture p;
           return !platform::gdi::DecodePicture(bomb.bytes.data(), bomb.bytes.size(), &p);
         }},
        {"file", [&] { return platform::gdi::LoadImageFile(path) == nullptr; }},
        {"animation",
         [&] {
           std::vector<platform::gdi::AnimationFrame> frames;
           return !platform::gdi::LoadAnimation(path, &frames);
         }},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(bomb.name) + " through " + way.name);
      bool refused = false;
      const plinovo_test::RefusalCost cost =
          plinovo_test::MeasureRefusal([&] { refused = way.refused(); });
      EXPECT_TRUE(refused);
      EXPECT_EQ(cost.decoders.started, 0) << "refused from the header, before any decoder";
      EXPECT_LT(cost.peak_growth_kb, 10 * 1024);
      std::printf("refused %s through %s: %.1f ms CPU, peak +%ld KB\n", bomb.name, way.name,
                  cost.cpu_ms, cost.peak_growth_kb);
    }
  }
  EXPECT_TRUE(platform::gdi::PictureWithinLimits(8192, 2048));
  EXPECT_FALSE(platform::gdi::PictureWithinLimits(8193, 1));
  EXPECT_FALSE(platform::gdi::PictureWithinLimits(8192, 2049));
  EXPECT_FALSE(platform::gdi::PictureWithinLimits(0, 5));
}

// Every reader meets files from outside in every form: paths that are no regular file (a read
// of them waits for ever), a file larger than any picture for the window thread, formats the
// program never uses (decoded for minutes, or whole before their size is told) and small files
// declaring pictures at or near the limits. The window thread's readers (LoadImageFile,
// LoadAnimation) refuse them all at once, without reading the pipe's byte; DecodePicture, for
// workers, refuses the foreign formats and the cut-off file and decodes the others (with a
// budget a sanitizer build does not reach: what is asserted is the refusal from the header).
TEST_F(ImageTest, HostileFilesAreRefusedByTheWindowThreadReadersAtOnce) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  const plinovo_test::ScopedPictureBudgets budgets(platform::gdi::PictureBudgets().window_thread_ns,
                                                   plinovo_test::kUnreachedBudgetNs);
  plinovo_test::HostilePaths special(dir_.string());
  struct File {
    std::string name, path, bytes;
    bool fits;
  };
  std::vector<File> files;
  for (const auto& [name, path] : special.All()) files.push_back({name, path, "", false});
  // A PNG signature in front of more bytes than a picture for the window thread can need (a
  // sparse file: the size is all there is to it).
  const std::string oversized = PathOf("oversized.png");
  Write(oversized, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  fs::resize_file(oversized, platform::gdi::kMaxWindowThreadFileBytes + 1);
  files.push_back({"oversized.png", oversized, "", false});
  for (plinovo_test::HostilePicture& p : plinovo_test::HostilePictures()) {
    const std::string path = PathOf(p.name);
    Write(path, std::vector<unsigned char>(p.bytes.begin(), p.bytes.end()));
    files.push_back({p.name, path, std::move(p.bytes), p.fits});
  }
  // The decoders are loaded before anything is measured.
  DeleteObject(platform::gdi::LoadImageBytes(plinovo_test::PngBomb(8).data(),
                                             plinovo_test::PngBomb(8).size()));

  std::printf("%-20s %-10s %-8s %9s %9s\n", "file", "reader", "result", "decoders", "cpu ms");
  for (const File& file : files) {
    const struct Reader {
      const char* name;
      bool window_thread;
      std::function<bool()> accepted;
    } readers[] = {
        {"file", true,
         [&] {
           HBITMAP b = platform::gdi::LoadImageFile(file.path);
           DeleteObject(b);
           return b != nullptr;
         }},
        {"animation", true,
         [&] {
           std::vector<platform::gdi::AnimationFrame> frames;
           const bool ok = platform::gdi::LoadAnimation(file.path, &frames);
           platform::gdi::FreeAnimation(&frames);
           return ok;
         }},
        {"decode", false,
         [&] {
           platform::gdi::DecodedPicture p;
           return platform::gdi::DecodePicture(file.bytes.data(), file.bytes.size(), &p);
         }},
    };
    for (const Reader& reader : readers) {
      if (file.bytes.empty() && !reader.window_thread) continue;  // no bytes to hand over
      SCOPED_TRACE(file.name + " through " + reader.name);
      bool accepted = true;
      const plinovo_test::RefusalCost cost =
          plinovo_test::MeasureRefusal([&] { accepted = reader.accepted(); });
      std::printf("%-20s %-10s %-8s %9lld %9.1f\n", file.name.c_str(), reader.name,
                  accepted ? "decoded" : "refused", static_cast<long long>(cost.decoders.started),
                  cost.cpu_ms);
      EXPECT_EQ(accepted, !reader.window_thread && file.fits);
      // The window thread's readers tell every one of these from the path or the header: no
      // decoder starts (a fifo or a device is never opened for reading, the pipe keeps its byte).
      if (reader.window_thread) {
        EXPECT_EQ(cost.decoders.started, 0);
        EXPECT_EQ(cost.decoders.bytes_fed, 0u);
      }
    }
  }
  EXPECT_TRUE(special.PipeKeptItsByte());
}

}  // namespace

// Files within every size limit whose decoding is long work: a GIF of thousands of frames, a
// progressive JPEG of thousands of scans, a PNG of more empty chunks than a picture has, a
// foreign format in a large file. Each reader bounds the work from the file's blocks before a
// decoder runs: it refuses the file without starting a decoder, or gives the decoder only the
// frames it shows; the window thread's readers read no more than the head of a file they
// refuse by its signature. Ordinary files of each kind still decode. (The window thread's budget
// is one a sanitizer build on a busy machine does not reach for a first frame of 256 x 256:
// what is asserted is what the blocks let through, not where the clock stopped a decode.)
TEST_F(ImageTest, FilesThatAskForLongDecodingAreBoundedBeforeTheDecoderRuns) {
  namespace gdi = platform::gdi;
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   gdi::PictureDecodeBudgets().worker_ns);
  const size_t window_frames = static_cast<size_t>(gdi::kMaxWindowThreadWork / (256 * 256));
  struct Case {
    const char* name;
    std::string bytes;
    // What each reader does: -1 refused without a decoder, else the most frames it may decode.
    long long file, animation, decode;
  } cases[] = {
      // As an animation: its first frame on the window thread, all of them on the worker.
      {"frames.gif", plinovo_test::GifManyFrames(5000, 256), 1,
       static_cast<long long>(window_frames) + 1, 1},
      {"scans.jpg", plinovo_test::JpegManyScans(64, 2112), -1, -1, -1},
      {"chunks.png", plinovo_test::PngEmptyChunks(gdi::kMaxPngChunks), -1, -1, -1},
      {"wide.xpm", plinovo_test::XpmWide(4000, 200), -1, -1, -1},
      // Ordinary files of the same kinds.
      {"ten-frames.gif", plinovo_test::GifManyFrames(10, 256), 1, 10 + 1, 1},
      {"ten-scans.jpg", plinovo_test::JpegManyScans(64, 10), 1, 1, 1},
      {"some-chunks.png", plinovo_test::PngEmptyChunks(100), 1, 1, 1},
  };
  for (const Case& c : cases) {
    const std::string path = PathOf(c.name);
    Write(path, std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
    const struct Reader {
      const char* name;
      long long expected;
      bool window_thread;
      std::function<bool()> accepted;
    } readers[] = {
        {"file", c.file, true,
         [&] {
           HBITMAP b = gdi::LoadImageFile(path);
           DeleteObject(b);
           return b != nullptr;
         }},
        {"animation", c.animation, true,
         [&] {
           std::vector<gdi::AnimationFrame> frames;
           const bool ok = gdi::LoadAnimation(path, &frames);
           const size_t n = frames.size();
           gdi::FreeAnimation(&frames);
           return ok && n >= 1;
         }},
        {"decode", c.decode, false,
         [&] {
           gdi::DecodedPicture p;
           return gdi::DecodePicture(c.bytes.data(), c.bytes.size(), &p);
         }},
    };
    for (const Reader& reader : readers) {
      SCOPED_TRACE(std::string(c.name) + " through " + reader.name);
      const gdi::PictureWorkCounts before = gdi::PictureWorkSoFar();
      const auto decoders_before = plinovo_test::DecoderActivityEverywhere();
      const bool accepted = reader.accepted();
      ASSERT_TRUE(gdi::WaitForPictureWorker(60'000));
      const gdi::PictureWorkCounts after = gdi::PictureWorkSoFar();
      const auto started = static_cast<uint64_t>(
          (plinovo_test::DecoderActivityEverywhere() - decoders_before).started);
      const uint64_t frames = after.frames_decoded - before.frames_decoded;
      if (reader.expected < 0) {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(started, 0u);
      } else {
        EXPECT_TRUE(accepted);
        EXPECT_GE(started, 1u);
        EXPECT_LE(started, reader.window_thread ? 2u : 1u);
        EXPECT_GE(frames, 1u);
        EXPECT_LE(frames, static_cast<uint64_t>(reader.expected));
      }
      // A foreign file is refused from its head: the rest of it is never read.
      if (reader.window_thread && std::string(c.name) == "wide.xpm") {
        EXPECT_LE(after.file_bytes_read - before.file_bytes_read, gdi::kPictureHeadBytes);
      }
    }
  }
}

// The fit check reads a file's head, not its pixels: it tells the size of a large picture
// without decoding it.
TEST_F(ImageTest, TheFitCheckReadsTheHeaderOnly) {
  namespace gdi = platform::gdi;
  const std::string gif = PathOf("frames.gif"), png = PathOf("big.png");
  const std::string frames = plinovo_test::GifManyFrames(20000, 256);
  const std::string big = plinovo_test::PngBomb(1024);
  Write(gif, std::vector<unsigned char>(frames.begin(), frames.end()));
  Write(png, std::vector<unsigned char>(big.begin(), big.end()));
  const gdi::PictureWorkCounts before = gdi::PictureWorkSoFar();
  const auto decoders_before = plinovo_test::DecoderActivityEverywhere();
  EXPECT_TRUE(gdi::PictureFileFits(gif, 256, 1u << 20));
  EXPECT_FALSE(gdi::PictureFileFits(gif, 255, 1u << 20));
  EXPECT_FALSE(gdi::PictureFileFits(gif, 256, frames.size() - 1));
  EXPECT_TRUE(gdi::PictureFileFits(png, 1024, 1u << 20));
  EXPECT_FALSE(gdi::PictureFileFits(png, 1000, 1u << 20));
  const gdi::PictureWorkCounts after = gdi::PictureWorkSoFar();
  EXPECT_EQ((plinovo_test::DecoderActivityEverywhere() - decoders_before).started, 0);
  EXPECT_LE(after.file_bytes_read - before.file_bytes_read, 4 * gdi::kPictureHeadBytes);
}
