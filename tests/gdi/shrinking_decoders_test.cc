// A picture shown much smaller than it is is shrunk while it is read: the picture it gives is
// the one the whole decode shrunk afterwards gives, for every form of every format, and no
// decode of a large picture shown small holds more than a few MB at any moment.
#include "platform/gdi/shrinking_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/picture_scale.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"

namespace platform::gdi {
namespace {

void PutBe32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A PNG of width × height in the colour type and depth asked, each sample from `sample(x, y, c)`
// (its low `depth` bits), interlaced (Adam7) or not; a palette picture gets a palette of 256
// colours and a transparency table.
template <typename Sample>
std::string Png(uint32_t width, uint32_t height, int colour, int depth, bool interlaced,
                Sample sample) {
  const int channels = colour == 0 || colour == 3 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : 4;
  std::string header;
  PutBe32(header, width);
  PutBe32(header, height);
  header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0,
             static_cast<char>(interlaced ? 1 : 0)};
  std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + plinovo_test::PngChunk("IHDR", header);
  if (colour == 3) {
    std::string palette, alpha;
    for (int i = 0; i < 256; ++i) {
      palette += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 3)};
      alpha.push_back(static_cast<char>(i * 7));
    }
    png += plinovo_test::PngChunk("PLTE", palette) + plinovo_test::PngChunk("tRNS", alpha);
  }
  std::string rows;
  auto put_row = [&](uint32_t y, uint32_t x0, uint32_t step) {
    rows.push_back('\0');
    uint32_t acc = 0;
    int bits = 0;
    for (uint32_t x = x0; x < width; x += step)
      for (int c = 0; c < channels; ++c) {
        const uint32_t v = sample(x, y, c) & ((1u << depth) - 1);
        if (depth == 16) {
          rows += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
          continue;
        }
        acc = acc << depth | v;
        bits += depth;
        if (bits == 8) {
          rows.push_back(static_cast<char>(acc));
          acc = 0;
          bits = 0;
        }
      }
    if (bits > 0) rows.push_back(static_cast<char>(acc << (8 - bits)));
  };
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) put_row(y, 0, 1);
  } else {
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                   {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
    for (const auto& [y0, x0, ystep, xstep] : passes)
      if (x0 < width)
        for (uint32_t y = y0; y < height; y += ystep) put_row(y, x0, xstep);
  }
  return png + plinovo_test::PngChunk("IDAT", plinovo_test::Deflated(rows)) +
         plinovo_test::PngChunk("IEND", "");
}

uint32_t Grain(uint32_t x, uint32_t y, int c) {
  return (x * 7 + y * 13 + static_cast<uint32_t>(c) * 29 + ((x ^ y) & 5) * 41) * 2654435761u >> 13;
}

// A BMP of width × height stored plainly at `bits` a pixel (bottom-up unless top_down), its
// palette of 2^bits colours (up to 256) drawn from Grain.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, bool top_down = false) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  std::string b = plinovo_test::BmpHeaders(width, top_down ? -height : height, bits, 0, colours);
  for (uint32_t i = 0; i < colours; ++i)
    for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = static_cast<char>(Grain(i, i * 3, c));
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  for (int32_t stored = 0; stored < height; ++stored) {
    std::string row(stride, '\0');
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = Grain(static_cast<uint32_t>(x), static_cast<uint32_t>(stored), 0);
      if (bits >= 24) {
        for (int c = 0; c < bits / 8; ++c)
          row[static_cast<size_t>(x) * bits / 8 + c] = static_cast<char>(Grain(x, stored, c));
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        row[bit / 8] =
            static_cast<char>(row[bit / 8] | (v & ((1u << bits) - 1)) << (8 - bits - bit % 8));
      }
    }
    b += row;
  }
  return b;
}

// A run-length BMP (8 or 4 bits) drawn with runs, pixels stored as they are, skips and rows
// ended early: every form the runs take.
std::string BmpRuns(int32_t width, int32_t height, bool four) {
  std::string b = plinovo_test::BmpHeaders(width, height, four ? 4 : 8, four ? 2 : 1, 16);
  for (uint32_t i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = static_cast<char>(Grain(i, 7, c));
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
          const int v = static_cast<int>(Grain(x + i, y, 1) % 16);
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
        const int v = static_cast<int>(Grain(x, y, 2) % 16);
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
    forms.push_back({("rgb 8" + i), Png(301, 203, 2, 8, interlaced, Grain)});
    forms.push_back({("rgba 16" + i), Png(150, 97, 6, 16, interlaced, Grain)});
    forms.push_back({("grey 1" + i), Png(133, 77, 0, 1, interlaced, Grain)});
    forms.push_back({("grey alpha 8" + i), Png(90, 120, 4, 8, interlaced, Grain)});
    forms.push_back({("palette 8" + i), Png(211, 64, 3, 8, interlaced, Grain)});
  }
  for (bool interlaced : {false, true}) {
    const std::string i = interlaced ? " interlaced" : "";
    forms.push_back({"gif" + i, plinovo_test::LzwGif(257, 190, 1, 0, interlaced)});
    forms.push_back({"gif of 3 frames" + i, plinovo_test::LzwGif(120, 90, 3, 0, interlaced)});
  }
  forms.push_back({"gif frame on a larger screen", plinovo_test::LzwGif(64, 48, 1, 150)});
  for (uint16_t bits : {1, 4, 8, 24, 32}) {
    forms.push_back({"bmp " + std::to_string(bits), Bmp(147, 99, bits)});
    forms.push_back({"bmp top-down " + std::to_string(bits), Bmp(61, 85, bits, true)});
  }
  forms.push_back({"bmp runs 8", BmpRuns(173, 88, false)});
  forms.push_back({"bmp runs 4", BmpRuns(150, 71, true)});
  return forms;
}

// The shrunk decode gives what the whole decode, shrunk afterwards, gives.
TEST(ShrinkingDecoders, EveryFormGivesTheWholeDecodeShrunk) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : Forms()) {
    DecodePlan plan;
    ASSERT_TRUE(PlanDecode(form.bytes.data(), form.bytes.size(), PictureBounds(), &plan));
    EXPECT_TRUE(ShrinksWhileReading(plan)) << form.name;
    for (const SIZE shown : {SIZE{30, 30}, SIZE{7, 19}, SIZE{1, 1}}) {
      SCOPED_TRACE(form.name + " at " + std::to_string(shown.cx) + "x" + std::to_string(shown.cy));
      DecodedPicture whole, shrunk;
      ASSERT_TRUE(DecodePicture(form.bytes.data(), form.bytes.size(), &whole));
      ScaleDownPicture(&whole, shown.cx, shown.cy);
      ASSERT_TRUE(DecodePictureUnlessStopped(
          form.bytes.data(), form.bytes.size(), &shrunk, [] { return false; }, kMaxPictureSide,
          shown));
      EXPECT_EQ(shrunk.width, whole.width);
      EXPECT_EQ(shrunk.height, whole.height);
      EXPECT_TRUE(shrunk.pixels == whole.pixels);
    }
  }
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

// A GIF of side × side in 16 colours of broad bands (a few hundred KB), of `frames` frames.
std::string BandedGif(unsigned side, unsigned frames) {
  std::string g = "GIF89a";
  plinovo_test::PutLe16(g, side);
  plinovo_test::PutLe16(g, side);
  g += std::string("\xF3\x00\x00", 3);
  for (int i = 0; i < 16; ++i)
    g += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), static_cast<char>(i * 7)};
  std::vector<uint8_t> indices(static_cast<size_t>(side) * side);
  for (unsigned y = 0; y < side; ++y)
    for (unsigned x = 0; x < side; ++x)
      indices[static_cast<size_t>(y) * side + x] = (x / 64 + y / 64) % 16;
  const std::string data = plinovo_test::SubBlocks(plinovo_test::LzwCodes(indices, 4));
  for (unsigned f = 0; f < frames; ++f) {
    if (frames > 1) g += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    g += std::string("\x2C\x00\x00\x00\x00", 5);
    plinovo_test::PutLe16(g, side);
    plinovo_test::PutLe16(g, side);
    g += std::string("\x00\x04", 2);
    g += data;
  }
  return g + "\x3B";
}

// A run-length BMP of side × side in runs of 255 pixels (about 150 KB at 4096).
std::string LongRunsBmp(int32_t side) {
  std::string b = plinovo_test::BmpHeaders(side, side, 8, 1, 2);
  std::string runs;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; x += 255)
      runs += {static_cast<char>(std::min(255, side - x)), static_cast<char>((y / 64) & 1)};
    runs += std::string("\x00\x00", 2);
  }
  return b + runs + std::string("\x00\x01", 2);
}

// Faces of 4096 × 4096 in every format, shown at 30 px as a chat line shows a face (the path of
// the view's local pictures): the process's resident peak grows by a few MB at most, where a
// whole decode takes 64 MB for the picture and as much again for its copy.
TEST(ShrinkingDecoders, ALargeFaceShownSmallCostsAFewMegabytes) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  constexpr unsigned kSide = 4096;
  constexpr long kMostGrowthKib = 6 * 1024;
  const auto smooth = [](uint32_t x, uint32_t y, int c) {
    return (x / 32 + y / 32 * 3 + static_cast<uint32_t>(c) * 50) & 0xFF;
  };
  const std::vector<Form> faces = {
      {"png", Png(kSide, kSide, 2, 8, false, smooth)},
      {"png interlaced", Png(kSide, kSide, 6, 8, true, smooth)},
      {"gif", BandedGif(kSide, 1)},
      {"animated gif", BandedGif(kSide, 3)},
      {"bmp runs", LongRunsBmp(kSide)},
      {"bmp 8 bits", Bmp(kSide, kSide / 4, 8)},
      {"jpeg", plinovo_test::EncodedJpeg(kSide, kSide, plinovo_test::JpegCoding::kBaseline)},
  };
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

}  // namespace
}  // namespace platform::gdi
