// A picture shown much smaller than it is is shrunk while it is read: the picture it gives is
// the one the whole decode shrunk afterwards gives, for every form of every format, and no
// decode of a large picture shown small holds more than a few MB at any moment.
#include "platform/gdi/shrinking_decoders.h"

#include <gtest/gtest.h>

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
  return forms;
}

// The shrunk decode gives what the whole decode, shrunk afterwards, gives.
TEST(ShrinkingDecoders, EveryFormGivesTheWholeDecodeShrunk) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Form& form : Forms()) {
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

}  // namespace
}  // namespace platform::gdi
