// BMPs and GIFs built to break their readers (masks that say nothing, indices past their
// palettes, runs past their rows, codes past their tables, frames off their screens, sizes far
// past the limits): each is refused or drawn at its own size and at every shown size, by the
// first-frame readers and the animation reader alike, and none ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/cancellable_decode.h"
#include "platform/gdi/image.h"
#include "platform/gdi/uncached_picture_readers.h"
#include "tests/large_faces.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"

namespace platform::gdi {
namespace {

void Put32(std::string* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An 8-bit run-length BMP of width × height with `entries` palette colours and the runs given.
std::string BmpRle8(int32_t width, int32_t height, const std::string& runs, uint32_t entries = 4) {
  return plinovo_test::BmpHeaders(width, height, 8, 1, entries) + runs;
}

// A plain BMP whose pixel bytes are `fill` throughout.
std::string BmpFilled(int32_t width, int32_t height, uint16_t bits, uint32_t entries, char fill) {
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  return plinovo_test::BmpHeaders(width, height, bits, 0, entries) +
         std::string(stride * static_cast<size_t>(height), fill);
}

// LZW codes of `width` bits each, packed as a GIF packs them (low bits first).
std::string PackedCodes(const std::vector<int>& codes, int width) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (const int code : codes) {
    acc |= static_cast<uint32_t>(code) << bits;
    for (bits += width; bits >= 8; bits -= 8, acc >>= 8)
      out.push_back(static_cast<char>(acc & 0xFF));
  }
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

// A GIF of a screen of `screen_w` × `screen_h` with a four-colour table and one frame at
// (left, top) of w × h whose data is `data` (already in sub-blocks) after `min_code_size`.
std::string Gif(unsigned screen_w, unsigned screen_h, unsigned left, unsigned top, unsigned w,
                unsigned h, int min_code_size, const std::string& data, bool palette = true) {
  std::string g = "GIF89a";
  plinovo_test::PutLe16(g, screen_w);
  plinovo_test::PutLe16(g, screen_h);
  g += palette ? std::string("\x81\x00\x00", 3) : std::string("\x00\x00\x00", 3);
  if (palette) g += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
  g.push_back('\x2C');
  for (const unsigned v : {left, top, w, h}) plinovo_test::PutLe16(g, v);
  g.push_back('\0');
  g.push_back(static_cast<char>(min_code_size));
  g += data;
  g.push_back('\x3B');
  return g;
}

// Codes of 3 bits (minimum code size 2: clear 4, end 5, the table from 6).
std::string Codes3(const std::vector<int>& codes) {
  return plinovo_test::SubBlocks(PackedCodes(codes, 3));
}

// kEither: refused or drawn, alike on every path and at every size.
enum class Expect { kRefused, kDrawn, kEither };

struct Hostile {
  const char* name;
  std::string bytes;
  Expect expect;
  int width = 0, height = 0;  // the picture's own size, when drawn
};

std::vector<Hostile> HostileBmps() {
  using plinovo_test::WideBmp;
  std::string no_palette_room = plinovo_test::BmpHeaders(4, 4, 8, 0, 0);
  Put32(&no_palette_room, 10, 54);  // the pixels start where 256 colours would be
  no_palette_room += std::string(16, '\x07');
  std::string huge = plinovo_test::BmpHeaders(100000, 100000, 8, 0, 2) + std::string(64, '\0');
  std::string most_negative = plinovo_test::BmpHeaders(4, 4, 24, 0, 0) + std::string(64, '\0');
  Put32(&most_negative, 22, 0x80000000u);
  std::string longer_header = WideBmp(4, 4, 24, 0);
  Put32(&longer_header, 14, 64);
  return {
      // 82 bytes: bit fields of 16 bits with no red bits.
      {"fields with a zero red mask", WideBmp(4, 2, 16, 3, {0, 0x03E0, 0x001F, 0}),
       Expect::kRefused},
      {"fields with zero masks", WideBmp(4, 2, 32, 3, {0, 0, 0, 0}), Expect::kRefused},
      {"fields overlapping", WideBmp(4, 2, 16, 3, {0xF800, 0xFFE0, 0x001F, 0}), Expect::kRefused},
      {"fields past 16 bits", WideBmp(4, 2, 16, 3, {0x7C0000, 0x03E0, 0x001F, 0}),
       Expect::kRefused},
      {"a field with a gap", WideBmp(4, 2, 32, 3, {0xFF00FF, 0xFF00, 0xFF000000, 0}),
       Expect::kRefused},
      {"alpha over a colour", WideBmp(4, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF}, 108),
       Expect::kRefused},
      {"fields at 24 bits", WideBmp(4, 2, 24, 3, {0xFF0000, 0xFF00, 0xFF, 0}), Expect::kRefused},
      {"0 bits a pixel", BmpFilled(4, 4, 0, 0, 0) + std::string(16, '\0'), Expect::kRefused},
      {"2 bits a pixel", BmpFilled(4, 4, 2, 4, 0), Expect::kRefused},
      {"64 bits a pixel", BmpFilled(4, 4, 64, 0, 0), Expect::kRefused},
      {"runs at 24 bits",
       plinovo_test::BmpHeaders(4, 4, 24, 1, 0) + std::string("\x04\x01\0\x01", 4),
       Expect::kRefused},
      {"compression 4", plinovo_test::BmpHeaders(4, 4, 24, 4, 0) + std::string(64, '\0'),
       Expect::kRefused},
      {"a header of 64 bytes", longer_header, Expect::kRefused},
      {"100000 x 100000", huge, Expect::kRefused},
      {"the most negative height", most_negative, Expect::kRefused},
      {"pixels cut short", BmpFilled(64, 64, 24, 0, 0).substr(0, 54 + 100), Expect::kRefused},
      {"palette indices past its 2 colours", BmpFilled(8, 8, 8, 2, '\xC8'), Expect::kDrawn, 8, 8},
      {"no room for the palette", no_palette_room, Expect::kRefused},
      {"a run past its row", BmpRle8(4, 3, std::string("\xFF\x01\0\0\xFF\x02\0\x01", 8)),
       Expect::kDrawn, 4, 3},
      {"stored pixels past their row",
       BmpRle8(4, 2, std::string("\0\x08\1\1\1\1\1\1\1\1\0\0\0\x01", 14)), Expect::kDrawn, 4, 2},
      {"a skip past the picture",
       BmpRle8(4, 3, std::string("\x02\x01\0\x02\xFF\xFF\x02\x01\0\0\x02\x01\0\x01", 14)),
       Expect::kDrawn, 4, 3},
      {"rows past the picture",
       BmpRle8(2, 2, std::string("\x02\x01\0\0\x02\x01\0\0\x02\x01\0\0\x02\x01\0\x01", 16)),
       Expect::kDrawn, 2, 2},
      {"runs with no end", BmpRle8(4, 4, std::string("\x02\x01\x02\x02", 4)), Expect::kDrawn, 4, 4},
      {"a cut inside stored pixels", BmpRle8(6, 2, std::string("\x03\x01\0\x06\1\2", 6)),
       Expect::kDrawn, 6, 2},
      {"a cut inside a skip", BmpRle8(6, 2, std::string("\x03\x01\0\x02\x01", 5)), Expect::kDrawn,
       6, 2},
  };
}

std::vector<Hostile> HostileGifs() {
  // Four pixels of 4 × 1 drawn by literals (clear, 1, 2, 3, 0, end).
  const std::string good = Codes3({4, 1, 2, 3, 0, 5});
  return {
      {"a code above the table", Gif(4, 2, 0, 0, 4, 2, 2, Codes3({4, 1, 7, 5})), Expect::kDrawn, 4,
       2},
      {"a first code that is no colour", Gif(4, 2, 0, 0, 4, 2, 2, Codes3({4, 6, 5})),
       Expect::kDrawn, 4, 2},
      {"palette indices past its 4 colours",
       Gif(4, 1, 0, 0, 4, 1, 3, plinovo_test::SubBlocks(PackedCodes({8, 7, 6, 5, 7, 9}, 4))),
       Expect::kDrawn, 4, 1},
      {"no palette at all", Gif(4, 1, 0, 0, 4, 1, 2, good, false), Expect::kDrawn, 4, 1},
      {"a frame reaching past its screen", Gif(2, 1, 1, 0, 4, 1, 2, good), Expect::kDrawn, 5, 1},
      {"a frame far off its screen", Gif(4, 1, 60000, 60000, 4, 1, 2, good), Expect::kRefused},
      {"a screen of 65535 x 65535", Gif(65535, 65535, 0, 0, 4, 1, 2, good), Expect::kRefused},
      {"a frame of 65535 x 65535", Gif(4, 1, 0, 0, 65535, 65535, 2, good), Expect::kRefused},
      {"a minimum code size of 12", Gif(4, 1, 0, 0, 4, 1, 12, good), Expect::kRefused},
      {"a minimum code size of 0", Gif(4, 1, 0, 0, 4, 1, 0, good), Expect::kEither, 4, 1},
      {"data cut inside its codes", Gif(4, 4, 0, 0, 4, 4, 2, std::string("\x05\x0C\x53", 3)),
       Expect::kDrawn, 4, 4},
      {"more codes than pixels", Gif(2, 1, 0, 0, 2, 1, 2, Codes3({4, 1, 1, 1, 1, 1, 1, 5})),
       Expect::kDrawn, 2, 1},
  };
}

// Every reader a picture from outside reaches: a page's picture at its own size and shown at
// three quarters, an eighth and 30 px, and a gift's animation read from a file.
void ExpectRefusedOrDrawn(const Hostile& h) {
  SCOPED_TRACE(h.name);
  DecodedPicture own;
  const bool drawn = DecodePicture(h.bytes.data(), h.bytes.size(), &own);
  if (h.expect != Expect::kEither) {
    EXPECT_EQ(drawn, h.expect == Expect::kDrawn);
  }
  if (drawn) {
    EXPECT_EQ(own.width, h.width);
    EXPECT_EQ(own.height, h.height);
  }
  const int w = std::max(h.width, 8), hh = std::max(h.height, 8);
  for (const SIZE shown : {SIZE{w * 3 / 4, hh * 3 / 4}, SIZE{w / 8, hh / 8}, SIZE{30, 30}}) {
    DecodedPicture smaller;
    EXPECT_EQ(
        DecodePictureUnlessStopped(
            h.bytes.data(), h.bytes.size(), &smaller, [] { return false; }, kMaxPictureSide, shown),
        drawn)
        << "shown at " << shown.cx << " x " << shown.cy;
  }
  char path[] = "/tmp/hostile-picture-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, h.bytes.data(), h.bytes.size()), static_cast<ssize_t>(h.bytes.size()));
  close(fd);
  ReaderPlace worker;
  worker.window_thread = false;
  const ReaderResult animation =
      ReadAnimationUncached(path, 100, kMaxPictureSide, kMaxPictureFileBytes, worker);
  std::remove(path);
  EXPECT_EQ(animation.outcome == ReaderResult::Outcome::kDecoded, drawn);
  if (drawn && !animation.frames.empty()) {
    EXPECT_EQ(animation.frames[0].width, h.width);
    EXPECT_EQ(animation.frames[0].height, h.height);
  }
}

TEST(HostilePictures, EveryHostileBmpIsRefusedOrDrawnAtEverySize) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Hostile& h : HostileBmps()) ExpectRefusedOrDrawn(h);
}

TEST(HostilePictures, EveryHostileGifIsRefusedOrDrawnAtEverySize) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  for (const Hostile& h : HostileGifs()) ExpectRefusedOrDrawn(h);
}

// What a fuzzer found ending the program or holding it for seconds, kept in the picture fuzz
// corpus (crash_, oom_, timeout_ and found_ files): each is read alike at every size and as an
// animation, within the budget.
std::vector<std::string> PicturesAFuzzerFound() {
  std::vector<std::string> found;
  const std::filesystem::path corpus =
      std::filesystem::path(PLINOVO_SOURCE_DIR) / "tests/fuzz/corpus/picture";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    const bool found_by_fuzzer = name.starts_with("crash_") || name.starts_with("oom_") ||
                                 name.starts_with("timeout_") || name.starts_with("found_") ||
                                 name == "bmp_bitfields_zero_red_mask";
    if (!found_by_fuzzer) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return found;
}

TEST(HostilePictures, EveryPictureAFuzzerFoundIsReadAlikeWithoutACrash) {
  const std::vector<std::string> found = PicturesAFuzzerFound();
  ASSERT_GE(found.size(), 20u);
  for (const std::string& bytes : found) {
    Hostile h{"found", bytes, Expect::kEither};
    DecodedPicture own;
    if (DecodePicture(bytes.data(), bytes.size(), &own)) {
      h.width = own.width;
      h.height = own.height;
    }
    ExpectRefusedOrDrawn(h);
  }
}

}  // namespace
}  // namespace platform::gdi
