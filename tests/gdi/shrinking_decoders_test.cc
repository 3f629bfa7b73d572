// A picture shown smaller than it is, or at its own size, is read a row at a time into the
// picture shown: the picture it gives is the one the whole decode shrunk afterwards gives, for
// every form of every format (a JPEG its library would hold whole: the library's own decode at
// the scale read, shrunk, but for rounding), and no decode of a large picture holds more than
// the shown picture and a few MB at any moment.
#include "platform/gdi/shrinking_decoders.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/jpeg_coefficient_reader.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_scale.h"
#include "tests/gdi/library_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"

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

// The largest difference of a channel between two pictures of one size, and the mean one.
struct Difference {
  int most = 0;
  double mean = 0;
};
Difference Between(const DecodedPicture& a, const DecodedPicture& b) {
  Difference d;
  long long total = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    for (int shift : {0, 8, 16, 24}) {
      const int one = std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                               static_cast<int>((b.pixels[i] >> shift) & 0xFF));
      d.most = std::max(d.most, one);
      total += one;
    }
  if (!a.pixels.empty()) d.mean = static_cast<double>(total) / (4.0 * a.pixels.size());
  return d;
}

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

// A JPEG of width x height, smooth with some detail (what a face is), `components` samples a
// pixel in `space`, stored as `set_up` says at quality 85.
template <typename SetUp>
std::string SmoothJpeg(unsigned w, unsigned h, int components, J_COLOR_SPACE space, SetUp set_up) {
  return plinovo_test::CompressedJpeg(
      w, h, components, space,
      [&](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, 85, TRUE);
        set_up(info);
      },
      [&](unsigned char* row, unsigned y) {
        for (unsigned x = 0; x < w; ++x)
          for (int c = 0; c < components; ++c) {
            const double wave = 30 * std::sin((x * (c + 2) + y * (4 - c)) * 0.07);
            row[x * static_cast<unsigned>(components) + static_cast<unsigned>(c)] =
                static_cast<unsigned char>(std::clamp(
                    static_cast<int>(40 + x * (c + 1) * 50 / w + y * (3 - c) * 30 / h + wave), 0,
                    255));
          }
      });
}

// Scans of one component each, sequential: the library holds such a file whole too.
void SequentialScans(jpeg_compress_struct& info, bool chroma_together) {
  static jpeg_scan_info apart[4], together[2];
  const int n = info.num_components;
  jpeg_scan_info* scans = chroma_together && n == 3 ? together : apart;
  int count = 0;
  if (chroma_together && n == 3) {
    scans[0] = {1, {0}, 0, 63, 0, 0};
    scans[1] = {2, {1, 2}, 0, 63, 0, 0};
    count = 2;
  } else {
    for (int c = n - 1; c >= 0; --c) scans[count++] = {1, {c}, 0, 63, 0, 0};
  }
  info.scan_info = scans;
  info.num_scans = count;
}

void Sampling(jpeg_compress_struct& info, int h, int v) {
  info.comp_info[0].h_samp_factor = h;
  info.comp_info[0].v_samp_factor = v;
}

std::vector<Form> CoefficientForms() {
  const auto progressive = [](unsigned restart, int h, int v) {
    return [=](jpeg_compress_struct& info) {
      Sampling(info, h, v);
      jpeg_simple_progression(&info);
      info.restart_interval = restart;
    };
  };
  return {
      {"progressive 4:2:0", SmoothJpeg(317, 233, 3, JCS_RGB, progressive(0, 2, 2))},
      {"progressive 4:2:0 restarts", SmoothJpeg(203, 141, 3, JCS_RGB, progressive(7, 2, 2))},
      {"progressive 4:2:2", SmoothJpeg(250, 131, 3, JCS_RGB, progressive(0, 2, 1))},
      {"progressive 4:4:4 restarts", SmoothJpeg(129, 200, 3, JCS_RGB, progressive(3, 1, 1))},
      {"progressive 4:1:1", SmoothJpeg(161, 97, 3, JCS_RGB, progressive(0, 4, 1))},
      {"progressive grey", SmoothJpeg(300, 257, 1, JCS_GRAYSCALE, progressive(0, 1, 1))},
      {"progressive grey restarts", SmoothJpeg(111, 93, 1, JCS_GRAYSCALE, progressive(5, 1, 1))},
      {"progressive rgb", SmoothJpeg(190, 150, 3, JCS_RGB,
                                     [](jpeg_compress_struct& info) {
                                       jpeg_set_colorspace(&info, JCS_RGB);
                                       jpeg_simple_progression(&info);
                                     })},
      {"progressive cmyk", plinovo_test::ProgressiveCmykJpeg(190, 150, false)},
      {"progressive ycck", plinovo_test::ProgressiveCmykJpeg(173, 121, true)},
      {"sequential scans",
       SmoothJpeg(301, 187, 3, JCS_RGB,
                  [](jpeg_compress_struct& info) { SequentialScans(info, false); })},
      {"arithmetic progressive 4:2:0", SmoothJpeg(317, 233, 3, JCS_RGB,
                                                  [&](jpeg_compress_struct& info) {
                                                    progressive(0, 2, 2)(info);
                                                    info.arith_code = TRUE;
                                                  })},
      {"arithmetic progressive grey restarts", SmoothJpeg(150, 131, 1, JCS_GRAYSCALE,
                                                          [&](jpeg_compress_struct& info) {
                                                            progressive(6, 1, 1)(info);
                                                            info.arith_code = TRUE;
                                                          })},
      {"arithmetic progressive ycck", plinovo_test::CompressedJpeg(
                                          173, 121, 4, JCS_CMYK,
                                          [](jpeg_compress_struct& info) {
                                            jpeg_set_colorspace(&info, JCS_YCCK);
                                            jpeg_simple_progression(&info);
                                            info.arith_code = TRUE;
                                          },
                                          [](unsigned char* row, unsigned y) {
                                            for (unsigned x = 0; x < 173; ++x)
                                              for (unsigned c = 0; c < 4; ++c)
                                                row[4 * x + c] = static_cast<unsigned char>(
                                                    40 + (x * (c + 1) + y * (4 - c)) / 4);
                                          })},
      {"arithmetic sequential scans, restarts", SmoothJpeg(203, 150, 3, JCS_RGB,
                                                           [](jpeg_compress_struct& info) {
                                                             SequentialScans(info, true);
                                                             info.restart_interval = 5;
                                                             info.arith_code = TRUE;
                                                           })},
      {"sequential scans, chroma together, restarts", SmoothJpeg(157, 222, 3, JCS_RGB,
                                                                 [](jpeg_compress_struct& info) {
                                                                   SequentialScans(info, true);
                                                                   info.restart_interval = 4;
                                                                 })},
  };
}

// A JPEG its library reads a row at a time (sequential in one scan), or one the coefficient
// reader leaves to it (arithmetic coding), and any JPEG shown at its own size, goes a row at a
// time through its library into the picture shown: what the whole decode, shrunk afterwards,
// gives.
TEST(ShrinkingDecoders, AJpegThroughItsLibraryIsItsWholeDecodeShrunk) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  using plinovo_test::JpegCoding;
  const Form forms[] = {
      {"baseline", plinovo_test::EncodedJpeg(317, 233, JpegCoding::kBaseline)},
      {"arithmetic", SmoothJpeg(200, 301, 3, JCS_RGB,
                                [](jpeg_compress_struct& info) { info.arith_code = TRUE; })},
      {"ycck", plinovo_test::EncodedYcckJpeg(190, 150)},
  };
  for (const Form& form : forms) {
    SIZE natural{};
    ASSERT_TRUE(PictureSizeOf(form.bytes.data(), form.bytes.size(), &natural)) << form.name;
    const int w = static_cast<int>(natural.cx), h = static_cast<int>(natural.cy);
    for (const SIZE shown : {SIZE{w * 3 / 4, h * 2 / 3}, SIZE{w, h / 2 + 1}, SIZE{0, 0}}) {
      SCOPED_TRACE(form.name + " at " + SizeName(shown));
      ExpectTheWholeDecodeShrunk(form.bytes, shown);
    }
  }
  const std::string progressive = plinovo_test::EncodedJpeg(317, 233, JpegCoding::kProgressive);
  ExpectTheWholeDecodeShrunk(progressive, SIZE{0, 0});
  ExpectTheWholeDecodeShrunk(progressive, SIZE{400, 300});
}

// The JPEG library's own decode of the bytes at k / 8 of their size (its scaled transforms),
// CMYK taken as inverted as the feed takes it, shrunk afterwards to `shown`.
DecodedPicture LibraryDecodeAt(const std::string& bytes, int k, SIZE shown) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  const bool four = info.num_components == 4;
  info.out_color_space = four ? JCS_CMYK : JCS_EXT_BGRA;
  info.scale_num = static_cast<unsigned>(k);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  DecodedPicture picture;
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  std::vector<unsigned char> row(static_cast<size_t>(picture.width) * 4);
  while (info.output_scanline < info.output_height) {
    uint32_t* words =
        picture.pixels.data() + static_cast<size_t>(info.output_scanline) * picture.width;
    JSAMPROW p = four ? row.data() : reinterpret_cast<JSAMPROW>(words);
    jpeg_read_scanlines(&info, &p, 1);
    for (int x = 0; four && x < picture.width; ++x) {
      const uint32_t key = row[4 * x + 3];
      words[x] = 0xFF000000u | (key * row[4 * x] / 255) << 16 | (key * row[4 * x + 1] / 255) << 8 |
                 key * row[4 * x + 2] / 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  ScaleDownPicture(&picture, shown.cx, shown.cy);
  return picture;
}

// A JPEG its library would hold whole is read from the coefficients the shown size needs: at an
// eighth of its size its blocks' means, at a quarter, a half, three quarters and with one side
// at its own size 2, 4, 6 and 8 of each block's rows and columns (8: the whole decode). The
// picture is the library's own decode at that scale, shrunk afterwards, but for rounding and
// colour: its transforms at a quarter and an eighth are approximations, and it spreads colour
// kept at half resolution otherwise than we do where it cannot draw it from more coefficients
// (at most 13 of a channel and 2.6 on average, in 4:2:2 at an eighth; within 3 and 0.1 at 8/8,
// the whole decode). A fault in reading the coefficients costs far more than the bounds allow.
TEST(ShrinkingDecoders, AJpegHeldWholeByItsLibraryIsReadAtTheShownSize) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : CoefficientForms()) {
    SIZE natural{};
    ASSERT_TRUE(PictureSizeOf(form.bytes.data(), form.bytes.size(), &natural)) << form.name;
    const int w = static_cast<int>(natural.cx), h = static_cast<int>(natural.cy);
    DecodePlan plan;
    ASSERT_TRUE(PlanDecode(form.bytes.data(), form.bytes.size(), PictureBounds(), &plan));
    PictureBounds half;
    half.scale_width = w / 2;
    half.scale_height = h / 2;
    EXPECT_TRUE(ShrinksWhileReading(plan, half)) << form.name;
    const SIZE sizes[] = {{w / 8, h / 8},         {w / 4, h / 4}, {w / 2, h / 3},
                          {w * 3 / 4, h * 3 / 4}, {w, h / 2},     {30, 30}};
    for (const SIZE shown : sizes) {
      SCOPED_TRACE(form.name + " at " + SizeName(shown));
      const DecodedPicture library = LibraryDecodeAt(
          form.bytes, JpegBlockSide(w, h, static_cast<int>(shown.cx), static_cast<int>(shown.cy)),
          shown);
      DecodedPicture read;
      ASSERT_TRUE(DecodePictureUnlessStopped(
          form.bytes.data(), form.bytes.size(), &read, [] { return false; }, kMaxPictureSide,
          shown));
      ASSERT_EQ(read.width, library.width);
      ASSERT_EQ(read.height, library.height);
      const Difference d = Between(read, library);
      std::printf("%-44s at %-8s most %2d mean %.2f\n", form.name.c_str(), SizeName(shown).c_str(),
                  d.most, d.mean);
      EXPECT_LE(d.most, 16);
      EXPECT_LE(d.mean, 3.0);
    }
  }
}

// A cut file, coded data changed and headers with values out of bounds: refused or read, never
// a read out of bounds (the sanitizer build), never a picture of another size; a cut file as its
// library takes it.
TEST(ShrinkingDecoders, AJpegHeldWholeThatIsDamagedIsRefusedWithoutACrash) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  const auto read = [](const std::string& bytes, SIZE shown) {
    DecodedPicture picture;
    const bool ok = DecodePictureUnlessStopped(
        bytes.data(), bytes.size(), &picture, [] { return false; }, kMaxPictureSide, shown);
    if (ok) {
      EXPECT_LE(picture.width, shown.cx);
      EXPECT_LE(picture.height, shown.cy);
    }
    return ok;
  };
  const std::vector<Form> forms = CoefficientForms();
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string& b = form.bytes;
    SIZE natural{};
    ASSERT_TRUE(PictureSizeOf(b.data(), b.size(), &natural));
    // Cut within its last scan's data, shown at a size that needs every coefficient, and within
    // its first scan (a sequential file cut there is of one scan: its library's to read): taken
    // or refused as the library takes or refuses it at its own size, the blocks the file no
    // longer reaches left as the scans before gave them.
    const size_t first_scan = b.find("\xFF\xDA");
    ASSERT_NE(first_scan, std::string::npos);
    const auto library_takes = [](const std::string& bytes) {
      DecodedPicture whole;
      return plinovo_test::LibraryDecode(bytes, &whole);
    };
    const std::string last_scan_cut = b.substr(0, b.size() - 40);
    EXPECT_EQ(read(last_scan_cut, SIZE{natural.cx, natural.cy / 2}), library_takes(last_scan_cut));
    if (form.name.find("progressive") != std::string::npos) {
      const std::string first_scan_cut = b.substr(0, first_scan + 40);
      EXPECT_EQ(read(first_scan_cut, SIZE{40, 30}), library_takes(first_scan_cut));
    }
    // The coded data changed at places through the file.
    for (size_t at = first_scan + 20; at + 2 < b.size(); at += b.size() / 23) {
      std::string damaged = b;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
      read(damaged, SIZE{natural.cx * 3 / 4, natural.cy * 3 / 4});
    }
  }
  // Every byte of the segments before the first scan, and a few after it, set to values that
  // bound checks meet, in four forms.
  for (const Form& form : forms) {
    if (form.name != "progressive 4:2:0 restarts" && form.name != "progressive cmyk" &&
        form.name != "sequential scans, chroma together, restarts" &&
        form.name != "arithmetic sequential scans, restarts")
      continue;
    SCOPED_TRACE(form.name);
    const std::string& b = form.bytes;
    const size_t first_scan = b.find("\xFF\xDA");
    for (size_t at = 2; at < std::min(b.size(), first_scan + 24); ++at)
      for (int value : {0, 1, 5, 16, 64, 0xFF}) {
        std::string hostile = b;
        hostile[at] = static_cast<char>(value);
        read(hostile, SIZE{40, 30});
      }
  }
}

// Told to stop, or over its budget, the reader ends with nothing.
TEST(ShrinkingDecoders, AJpegHeldWholeStopsWhenToldAndAtItsBudget) {
  const std::string b =
      plinovo_test::EncodedJpeg(640, 480, plinovo_test::JpegCoding::kProgressive, true);
  DecodedPicture picture;
  {
    const plinovo_test::ScopedPictureBudgets ample(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
    ASSERT_TRUE(DecodePictureUnlessStopped(
        b.data(), b.size(), &picture, [] { return false; }, kMaxPictureSide, SIZE{320, 240}));
    // Told to stop once the reader has begun: its first question comes after a band of a scan.
    int asked = 0;
    EXPECT_FALSE(DecodePictureUnlessStopped(
        b.data(), b.size(), &picture, [&asked] { return ++asked > 1; }, kMaxPictureSide,
        SIZE{320, 240}));
    EXPECT_GT(asked, 1);
  }
  const plinovo_test::ScopedPictureBudgets tiny(1, 1);
  EXPECT_FALSE(DecodePictureUnlessStopped(
      b.data(), b.size(), &picture, [] { return false; }, kMaxPictureSide, SIZE{320, 240}));
  EXPECT_TRUE(picture.pixels.empty());
}

// The process's resident peak in KiB, and a new peak from now on.
long PeakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
bool StartNewPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// Faces of 4096 × 4096 in every format, shown at 30 px as a chat line shows a face (the path of
// the view's local pictures): the process's resident peak grows by a few MB at most, where a
// whole decode takes 64 MB for the picture and as much again for its copy.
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
    ASSERT_TRUE(StartNewPeak());
    const long before = PeakKib();
    DecodedPicture shown;
    ASSERT_TRUE(DecodePictureFileUnlessStopped(
        path, kMaxPictureFileBytes, [] { return false; }, &shown, SIZE{30, 30}));
    const long growth = PeakKib() - before;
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
// last pass (8 bytes a pixel), and a progressive JPEG shown at its own size its library's
// coefficients until its last scan (3 bytes a pixel of the file, in 4:2:0 colour); shown
// smaller, it keeps a band's coefficients alone.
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
      long long held = shown_pixels * 4;
      if (name == "png interlaced" && shown.cx > 0) held += shown_pixels * 8;
      if (name == "jpeg progressive" && shown.cx == 0) held += static_cast<long long>(w) * h * 3;
      const long most_kib = static_cast<long>(held * kSanitizerShare / 1024) + kMostOverKib;
      PictureFiles().Clear();
      malloc_trim(0);
      ASSERT_TRUE(StartNewPeak());
      const long before = PeakKib();
      DecodedPicture picture;
      ASSERT_TRUE(DecodePictureUnlessStopped(
          bytes.data(), bytes.size(), &picture, [] { return false; }, kMaxPictureSide, shown));
      const long growth = PeakKib() - before;
      std::printf("%-16s at %-10s peak +%ld KiB (at most %ld)\n", name.c_str(),
                  SizeName(shown).c_str(), growth, most_kib);
      EXPECT_EQ(static_cast<long long>(picture.width) * picture.height, shown_pixels);
      EXPECT_LE(growth, most_kib);
    }
  }
}

}  // namespace
}  // namespace platform::gdi
