// The guard in the feed, apart from the walk that plans it: given a plan that accounts for
// fewer frames or scans than its bytes hold (as a walk that misread the file would make), the
// decoder reads no more than the plan's count, counted by what the decoder really meets.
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
    bool drawn;
    uint64_t frames_started;
  } cases[] = {
      // The first frame's reader reads the first frame and no byte past its data, whatever the
      // plan says follows it.
      {"gif", &gif, 1, 0, plinovo_test::kGifManyFramesFirstFrameEnd + 1, 0, true, 1},
      {"gif of 3 frames", &gif, 3, 0, plinovo_test::kGifManyFramesFirstFrameEnd + 1, 0, true, 1},
      // The JPEG library's own count of scans stops it at the one after the plan's.
      {"jpeg", &jpeg, 1, 1, jpeg.size(), 2, false, 1},
      {"jpeg of 8 scans", &jpeg, 1, 8, jpeg.size(), 9, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodePlan plan = BlindPlan(*c.bytes, c.frames, c.scans);
    const PictureWorkCounts before = PictureWorkSoFar();
    const plinovo_test::DecoderActivity decoders = plinovo_test::DecoderActivityOnThisThread();
    DecodedPicture picture;
    DecodeClock clock(PictureDecodeBudgets().worker_ns);
    EXPECT_EQ(DecodePlanned(plan, bounds, nullptr, &clock, &picture), c.drawn);
    EXPECT_EQ(picture.pixels.empty(), !c.drawn);
    const PictureWorkCounts after = PictureWorkSoFar();
    const plinovo_test::DecoderActivity done =
        plinovo_test::DecoderActivityOnThisThread() - decoders;
    EXPECT_EQ(done.started, 1);
    EXPECT_LE(done.bytes_fed, c.most_bytes);
    EXPECT_LE(done.jpeg_scans, c.most_scans);
    EXPECT_LE(after.scans_decoded - before.scans_decoded, c.most_scans);
    EXPECT_EQ(after.frames_decoded - before.frames_decoded, c.frames_started);
  }
}

}  // namespace
}  // namespace platform::gdi
