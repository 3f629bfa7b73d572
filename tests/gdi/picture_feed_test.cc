// The guard in the feed, apart from the walk that plans it: given a plan that accounts for
// fewer frames or scans than its bytes hold (as a walk that misread the file would make), the
// decoder is stopped at the plan's count, counted by what the decoder really meets.
#include "platform/gdi/picture_feed.h"

#include <gtest/gtest.h>

#include "tests/decoder_watch.h"
#include "tests/picture_bombs.h"

namespace platform::gdi {
namespace {

// A plan that hands over the whole file and says it holds `frames` frames and `scans` scans.
DecodePlan BlindPlan(const std::string& bytes, size_t frames, size_t scans) {
  DecodePlan plan;
  plan.header = ReadPictureHeader(bytes.data(), bytes.size());
  plan.feed = reinterpret_cast<const unsigned char*>(bytes.data());
  plan.feed_length = bytes.size();
  plan.delays.assign(frames, 1);
  plan.scans = scans;
  return plan;
}

TEST(PictureFeed, TheDecoderIsStoppedAtThePlansFramesAndScansWhateverTheBytesHold) {
  const std::string gif = plinovo_test::WithStrayByte(plinovo_test::GifManyFrames(3000, 64));
  const std::string jpeg = plinovo_test::WithStrayByte(plinovo_test::JpegManyScans(256, 2112));
  const PictureBounds bounds;
  const struct {
    const char* name;
    const std::string* bytes;
    size_t frames, scans;
    uint64_t most_bytes, most_scans;
  } cases[] = {
      // The decoder reads on past the stray byte: its second frame is never handed over.
      {"gif", &gif, 1, 0, plinovo_test::kGifManyFramesFirstFrameEnd + 1 + 8, 0},
      {"gif of 3 frames", &gif, 3, 0, plinovo_test::kGifManyFramesFirstFrameEnd + 1 + 2 * 23 + 8,
       0},
      // The JPEG library's own count of scans stops it at the one after the plan's.
      {"jpeg", &jpeg, 1, 1, jpeg.size(), 2},
      {"jpeg of 8 scans", &jpeg, 1, 8, jpeg.size(), 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodePlan plan = BlindPlan(*c.bytes, c.frames, c.scans);
    const PictureWorkCounts before = PictureWorkSoFar();
    const plinovo_test::DecoderActivity decoders = plinovo_test::DecoderActivityOnThisThread();
    DecodedPicture picture;
    DecodeClock clock(PictureDecodeBudgets().worker_ns);
    EXPECT_FALSE(DecodePlanned(plan, bounds, nullptr, &clock, &picture)) << "cut short: refused";
    EXPECT_TRUE(picture.pixels.empty());
    const PictureWorkCounts after = PictureWorkSoFar();
    const plinovo_test::DecoderActivity done =
        plinovo_test::DecoderActivityOnThisThread() - decoders;
    EXPECT_EQ(done.started, 1);
    EXPECT_LE(done.bytes_fed, c.most_bytes);
    EXPECT_LE(done.jpeg_scans, c.most_scans);
    EXPECT_LE(after.scans_decoded - before.scans_decoded, c.most_scans);
    EXPECT_EQ(after.frames_decoded - before.frames_decoded, c.frames);
  }
}

// Where the GIF decoder would start a frame past the plan, read as the decoder reads: it
// passes over bytes that start no block, reads one more run of sub-blocks after an empty first
// one of a graphic control extension, and reads a label of 0 one way or another by how the
// bytes were split (the feed ends before it).
TEST(PictureFeed, TheGifGuardReadsTheBlocksAsTheDecoderDoes) {
  const std::string two = plinovo_test::GifManyFrames(2, 16);
  const size_t first = plinovo_test::kGifManyFramesFirstFrameEnd;
  auto with = [&](const std::string& what) { return std::string(two).insert(first, what); };
  const struct {
    const char* name;
    std::string bytes;
    size_t frames;
    size_t end;  // where the feed ends when one frame is allowed
  } cases[] = {
      {"plain", two, 1, first + 8},
      {"stray bytes", with(std::string("\0x\0", 3)), 1, first + 3 + 8},
      {"comment",
       with(std::string("\x21\xFE\x02"
                        "ab\x00",
                        6)),
       1, first + 6 + 8},
      // The next frame's extension and introducer are read as the second run of sub-blocks.
      {"empty control block", with(std::string("\x21\xF9\x00", 3)), 1, two.size() + 3},
      {"label 0",
       with(std::string("\x21\x00\x02"
                        "ab\x00",
                        6)),
       1, first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t frames = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(GifDecoderFeedEnd(p, c.bytes.size(), 1, &frames), c.end);
    EXPECT_EQ(frames, c.frames);
  }
}

}  // namespace
}  // namespace platform::gdi
