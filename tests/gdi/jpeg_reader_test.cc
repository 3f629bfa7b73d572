// A JPEG is read by its own library at every size: shown smaller than it is, at the smallest M/8
// of its size that covers the shown size (the library's own scaled decode, exactly, then shrunk
// by the program's shrinker); held to a memory cap that refuses a picture whose coefficients do
// not fit, before they are taken, and says so in the log; damaged or cut, drawn as the library
// draws it, at every size alike.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/decode_clock.h"
#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_scale.h"
#include "tests/gdi/library_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_budgets.h"
#include "tests/resident_memory.h"

namespace platform::gdi {
namespace jpeg_reader {
namespace {

struct Form {
  std::string name;
  std::string bytes;
};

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

// Scans of one component each, sequential (or the two colour components together): the library
// holds such a file whole too.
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

auto Progressive(unsigned restart, int h, int v, bool arithmetic = false) {
  return [=](jpeg_compress_struct& info) {
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    jpeg_simple_progression(&info);
    info.restart_interval = restart;
    info.arith_code = arithmetic ? TRUE : FALSE;
  };
}

// Every form a JPEG takes: sequential in one scan and in several, progressive, Huffman- and
// arithmetic-coded, 1, 3 and 4 components, every sampling, restart intervals, sides that are no
// multiple of a block.
std::vector<Form> JpegForms() {
  using plinovo_test::JpegCoding;
  return {
      {"baseline 4:2:0", plinovo_test::EncodedJpeg(317, 233, JpegCoding::kBaseline)},
      {"baseline ycck", plinovo_test::EncodedYcckJpeg(190, 150)},
      {"arithmetic sequential",
       SmoothJpeg(200, 301, 3, JCS_RGB,
                  [](jpeg_compress_struct& info) { info.arith_code = TRUE; })},
      {"progressive 4:2:0", SmoothJpeg(317, 233, 3, JCS_RGB, Progressive(0, 2, 2))},
      {"progressive 4:2:0 restarts", SmoothJpeg(203, 141, 3, JCS_RGB, Progressive(7, 2, 2))},
      {"progressive 4:2:2", SmoothJpeg(250, 131, 3, JCS_RGB, Progressive(0, 2, 1))},
      {"progressive 4:4:4 restarts", SmoothJpeg(129, 200, 3, JCS_RGB, Progressive(3, 1, 1))},
      {"progressive 4:1:1", SmoothJpeg(161, 97, 3, JCS_RGB, Progressive(0, 4, 1))},
      {"progressive grey", SmoothJpeg(300, 257, 1, JCS_GRAYSCALE, Progressive(0, 1, 1))},
      {"progressive cmyk", plinovo_test::ProgressiveCmykJpeg(190, 150, false)},
      {"progressive ycck", plinovo_test::ProgressiveCmykJpeg(173, 121, true)},
      {"arithmetic progressive 4:2:0",
       SmoothJpeg(317, 233, 3, JCS_RGB, Progressive(0, 2, 2, true))},
      {"arithmetic progressive grey restarts",
       SmoothJpeg(150, 131, 1, JCS_GRAYSCALE, Progressive(6, 1, 1, true))},
      {"sequential scans",
       SmoothJpeg(301, 187, 3, JCS_RGB,
                  [](jpeg_compress_struct& info) { SequentialScans(info, false); })},
      {"sequential scans, chroma together, restarts", SmoothJpeg(157, 222, 3, JCS_RGB,
                                                                 [](jpeg_compress_struct& info) {
                                                                   SequentialScans(info, true);
                                                                   info.restart_interval = 4;
                                                                 })},
      {"arithmetic sequential scans, restarts", SmoothJpeg(203, 150, 3, JCS_RGB,
                                                           [](jpeg_compress_struct& info) {
                                                             SequentialScans(info, true);
                                                             info.restart_interval = 5;
                                                             info.arith_code = TRUE;
                                                           })},
  };
}

std::string SizeName(SIZE size) { return std::to_string(size.cx) + "x" + std::to_string(size.cy); }

// The program's reading of the bytes shown at `shown` (0 x 0: its own size).
bool ProgramDecode(const std::string& bytes, SIZE shown, DecodedPicture* out) {
  return DecodePictureUnlessStopped(
      bytes.data(), bytes.size(), out, [] { return false; }, kMaxPictureSide, shown);
}

// What the program is to show at `shown`: the library's decode at the covering scale, shrunk to
// `shown` by the program's shrinker. False where the library gives up.
bool Expected(const std::string& bytes, SIZE shown, DecodedPicture* out) {
  const bool own = shown.cx == 0;
  if (!plinovo_test::LibraryJpegDecodeAt(
          bytes, own ? 8 : plinovo_test::LibraryJpegCoveringEighths(bytes, shown), out))
    return false;
  if (!own) ScaleDownPicture(out, shown.cx, shown.cy);
  return true;
}

void ExpectLikeTheLibrary(const std::string& bytes, SIZE shown) {
  DecodedPicture expected, read;
  const bool library = Expected(bytes, shown, &expected);
  ASSERT_EQ(ProgramDecode(bytes, shown, &read), library);
  if (!library) return;
  ASSERT_EQ(read.width, expected.width);
  ASSERT_EQ(read.height, expected.height);
  EXPECT_TRUE(read.pixels == expected.pixels);
}

// At each M/8: shown at the library's own picture at that scale (the shrinker has nothing to
// do: the library's pixels, exactly) and one pixel smaller on a side (the same scale, then the
// shrinker), with the scale asked of the library itself; and at a face's 30 x 30 and the
// picture's own size.
TEST(JpegReader, EachScaleIsTheLibrarysOwnDecodeAtIt) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : JpegForms()) {
    int exact = 0;  // the scales at which the library's own pixels were compared exactly
    for (int m = 1; m <= 8; ++m) {
      const SIZE at = plinovo_test::LibraryJpegSizeAt(form.bytes, m);
      ASSERT_GT(at.cx, 0) << form.name;
      for (const SIZE shown : {at, SIZE{at.cx - 1, at.cy}, SIZE{at.cx, at.cy - 1}}) {
        SCOPED_TRACE(form.name + " at " + std::to_string(m) + "/8 shown " + SizeName(shown));
        // The case is about scale m: smaller than the scale below covers.
        if (m > 1 && plinovo_test::LibraryJpegCoveringEighths(form.bytes, shown) != m) continue;
        ExpectLikeTheLibrary(form.bytes, shown);
        if (shown.cx == at.cx && shown.cy == at.cy) {
          DecodedPicture library, read;
          ASSERT_TRUE(plinovo_test::LibraryJpegDecodeAt(form.bytes, m, &library));
          ASSERT_TRUE(ProgramDecode(form.bytes, shown, &read));
          EXPECT_TRUE(read.pixels == library.pixels) << "not the library's pixels unshrunk";
          ++exact;
        }
      }
    }
    EXPECT_EQ(exact, 8) << form.name << ": not every M/8 compared with the library's own";
    SCOPED_TRACE(form.name);
    ExpectLikeTheLibrary(form.bytes, SIZE{30, 30});
    ExpectLikeTheLibrary(form.bytes, SIZE{0, 0});
  }
}

// The scale chosen for a size, for sides the library rounds up.
TEST(JpegReader, TheScaleIsTheSmallestEighthThatCovers) {
  const struct {
    long long w, h;
    int to_w, to_h, eighths;
  } cases[] = {
      {800, 600, 100, 75, 1},  {800, 600, 101, 75, 2},  {800, 600, 600, 450, 6},
      {800, 600, 601, 450, 7}, {800, 600, 800, 600, 8}, {800, 600, 30, 500, 7},
      {317, 233, 40, 30, 1},   {317, 233, 41, 30, 2},   {317, 233, 238, 175, 6},
      {317, 233, 5000, 10, 8}, {1, 1, 1, 1, 1},         {9, 9, 2, 2, 1},
      {9, 9, 3, 2, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JpegScaleEighths(c.w, c.h, c.to_w, c.to_h), c.eighths)
        << c.w << "x" << c.h << " to " << c.to_w << "x" << c.to_h;
}

// Cut at places through the file and one byte changed at places through the coded data: the
// program shows it or not as the library does at its own size, and at every size alike what
// the library draws at that scale (it warns of a code its tables lack and draws on). Besides
// the small forms, larger pictures the library draws in many batches of rows, a progressive one
// in many scans, cut within a scan early, in the middle and near the end.
TEST(JpegReader, ADamagedOrCutFileIsDrawnAsTheLibraryDrawsItAtEverySize) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  std::vector<std::pair<Form, bool>> forms;  // and whether bytes are changed too
  for (Form& form : JpegForms()) forms.emplace_back(std::move(form), true);
  using plinovo_test::JpegCoding;
  forms.push_back(
      {{"large baseline", plinovo_test::EncodedJpeg(640, 480, JpegCoding::kBaseline)}, false});
  forms.push_back(
      {{"large progressive", plinovo_test::EncodedJpeg(640, 480, JpegCoding::kProgressive)},
       false});
  for (const auto& [form, change_bytes] : forms) {
    const std::string& b = form.bytes;
    const size_t first_scan = b.find("\xFF\xDA");
    ASSERT_NE(first_scan, std::string::npos) << form.name;
    std::vector<std::pair<std::string, std::string>> damaged;
    for (const size_t keep : {first_scan + 40, (first_scan + b.size()) / 2, b.size() - 40})
      damaged.push_back({"cut at " + std::to_string(keep), b.substr(0, keep)});
    for (size_t at = first_scan + 20; change_bytes && at + 2 < b.size(); at += b.size() / 11) {
      std::string changed = b;
      changed[at] = static_cast<char>(changed[at] ^ 0x5A);
      damaged.push_back({"byte " + std::to_string(at) + " changed", changed});
    }
    const SIZE own = plinovo_test::LibraryJpegSizeAt(b, 8);
    for (const auto& [what, bytes] : damaged) {
      DecodedPicture whole;
      const bool library_shows = plinovo_test::LibraryJpegDecodeAt(bytes, 8, &whole);
      for (const SIZE shown : {SIZE{30, 30}, SIZE{own.cx * 3 / 4, own.cy * 3 / 4}, SIZE{0, 0}}) {
        SCOPED_TRACE(form.name + ", " + what + ", at " + SizeName(shown));
        ExpectLikeTheLibrary(bytes, shown);
        DecodedPicture read;
        EXPECT_EQ(ProgramDecode(bytes, shown, &read), library_shows);
      }
    }
  }
}

// Every byte of the segments before the first scan and a few after it set to values that bound
// checks meet: refused or read, never a read out of bounds (the sanitizer build), never a
// picture larger than asked for.
TEST(JpegReader, HostileHeadersAreReadOrRefusedWithoutACrash) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : JpegForms()) {
    if (form.name != "progressive 4:2:0 restarts" && form.name != "progressive cmyk" &&
        form.name != "arithmetic sequential scans, restarts")
      continue;
    SCOPED_TRACE(form.name);
    const std::string& b = form.bytes;
    const size_t first_scan = b.find("\xFF\xDA");
    for (size_t at = 2; at < std::min(b.size(), first_scan + 24); ++at)
      for (int value : {0, 1, 5, 16, 64, 0xFF}) {
        std::string hostile = b;
        hostile[at] = static_cast<char>(value);
        DecodedPicture picture;
        if (ProgramDecode(hostile, SIZE{40, 30}, &picture)) {
          EXPECT_LE(picture.width, 40);
          EXPECT_LE(picture.height, 30);
        }
      }
  }
}

// Told to stop, or over its budget, a JPEG the library holds whole ends with nothing.
TEST(JpegReader, StopsWhenToldAndAtItsBudget) {
  const std::string b =
      plinovo_test::EncodedJpeg(640, 480, plinovo_test::JpegCoding::kProgressive, true);
  DecodedPicture picture;
  {
    const plinovo_test::ScopedPictureBudgets ample(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
    ASSERT_TRUE(ProgramDecode(b, SIZE{320, 240}, &picture));
    // Told to stop once the library has begun: it asks between rows of blocks.
    int asked = 0;
    EXPECT_FALSE(DecodePictureUnlessStopped(
        b.data(), b.size(), &picture, [&asked] { return ++asked > 1; }, kMaxPictureSide,
        SIZE{320, 240}));
    EXPECT_GT(asked, 1);
  }
  const plinovo_test::ScopedPictureBudgets tiny(1, 1);
  EXPECT_FALSE(ProgramDecode(b, SIZE{320, 240}, &picture));
  EXPECT_TRUE(picture.pixels.empty());
}

// The plan's picture decoded with the given cap on the JPEG library's memory, the log caught.
bool DecodeWithCap(const std::string& bytes, size_t cap, SIZE shown, std::string* log) {
  PictureBounds bounds;
  bounds.jpeg_memory_cap = cap;
  bounds.scale_width = static_cast<int>(shown.cx);
  bounds.scale_height = static_cast<int>(shown.cy);
  DecodePlan plan;
  if (!PlanDecode(bytes.data(), bytes.size(), bounds, &plan)) return false;
  DecodeClock clock(plinovo_test::kUnreachedBudgetNs);
  DecodedPicture picture;
  testing::internal::CaptureStderr();
  const bool ok = DecodePlanned(plan, bounds, nullptr, &clock, &picture);
  *log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, !picture.pixels.empty());
  return ok;
}

// A JPEG the library holds whole (progressive, or its components in separate scans) whose
// coefficients do not fit in the cap is refused, at every size, and the log says so; within the
// cap it is shown, and a JPEG of one scan, which holds a few rows, is shown under any cap.
TEST(JpegReader, APictureWhoseCoefficientsDoNotFitTheCapIsRefusedAndLogged) {
  using plinovo_test::JpegCoding;
  const struct {
    const char* name;
    std::string bytes;
    bool held_whole;
  } cases[] = {
      // 1024 x 768 in 4:2:0: 1.5 MiB of coefficients.
      {"progressive", plinovo_test::EncodedJpeg(1024, 768, JpegCoding::kProgressive), true},
      {"arithmetic progressive", plinovo_test::EncodedJpeg(1024, 768, JpegCoding::kArithmetic),
       true},
      {"sequential scans",
       SmoothJpeg(1024, 768, 3, JCS_RGB,
                  [](jpeg_compress_struct& info) { SequentialScans(info, false); }),
       true},
      {"baseline", plinovo_test::EncodedJpeg(1024, 768, JpegCoding::kBaseline), false},
  };
  for (const auto& c : cases) {
    for (const SIZE shown : {SIZE{30, 30}, SIZE{700, 500}, SIZE{0, 0}}) {
      SCOPED_TRACE(std::string(c.name) + " at " + SizeName(shown));
      std::string log;
      for (const size_t cap : {size_t{0}, size_t{512} << 10}) {
        EXPECT_EQ(DecodeWithCap(c.bytes, cap, shown, &log), !c.held_whole) << "cap " << cap;
        EXPECT_EQ(log.find("pictures: a JPEG of 1024 x 768") != std::string::npos, c.held_whole)
            << log;
        EXPECT_EQ(log.find("not shown") != std::string::npos, c.held_whole) << log;
      }
      EXPECT_TRUE(DecodeWithCap(c.bytes, size_t{4} << 20, shown, &log));
      EXPECT_EQ(log, "");
    }
  }
}

// A progressive face of 4096 x 4096 (48 MiB of coefficients) under the default cap, shown as a
// chat line or a page shows it: refused before the library takes its coefficients, the
// process's peak growing by a few MB at most; one of 2048 x 2048 (12 MiB) is shown.
TEST(JpegReader, AProgressiveFaceOverTheDefaultCapCostsAFewMegabytes) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  const std::string large =
      plinovo_test::EncodedJpeg(4096, 4096, plinovo_test::JpegCoding::kProgressive);
  for (const SIZE shown : {SIZE{30, 30}, SIZE{3072, 3072}, SIZE{0, 0}}) {
    SCOPED_TRACE(SizeName(shown));
    malloc_trim(0);
    ASSERT_TRUE(plinovo_test::ResetPeakResident());
    const long before = plinovo_test::PeakResidentKb();
    DecodedPicture picture;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ProgramDecode(large, shown, &picture));
    const std::string log = testing::internal::GetCapturedStderr();
    const long growth = plinovo_test::PeakResidentKb() - before;
    // Shown large, the picture itself is over the budget of decoded pictures, which refuses it
    // first; shown small, the library's cap does.
    const bool over_cap =
        log.find("a JPEG of 4096 x 4096 in progressive scans needs more than its 24576 KiB") !=
        std::string::npos;
    const bool over_budget = log.find("the budget of decoded pictures has room for") !=
                             std::string::npos;
    EXPECT_TRUE(shown.cx == 30 ? over_cap : over_cap || over_budget) << log;
    EXPECT_LE(growth, 6 * 1024);
    EXPECT_TRUE(picture.pixels.empty());
  }
  const std::string within =
      plinovo_test::EncodedJpeg(2048, 2048, plinovo_test::JpegCoding::kProgressive);
  DecodedPicture picture;
  EXPECT_TRUE(ProgramDecode(within, SIZE{30, 30}, &picture));
}

}  // namespace
}  // namespace jpeg_reader
}  // namespace platform::gdi
