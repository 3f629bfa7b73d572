// Decoding a picture that may stop being wanted: it decodes what DecodePicture decodes, stops
// feeding the decoder as soon as it is told to, and refuses progressive JPEGs whose scans would
// make the decoder draw the picture over and over.
#include "platform/gdi/cancellable_decode.h"

#include <gtest/gtest.h>

#include "platform/gdi/picture_feed.h"
#include "platform/gdi/picture_header.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/slow_pictures.h"

namespace platform::gdi {
namespace {

TEST(CancellableDecode, DecodesAsDecodePictureDoesAndStopsWhenTold) {
  // Pictures larger than the program keeps decoded: what the reader does with them is tested.
  const plinovo_test::ScopedDecodedPictureRoom room;
  // What is compared is the pictures, not how long a loaded machine takes to decode them.
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  const std::string png = plinovo_test::PngBomb(3072);  // 3072 x 3072 in about a kilobyte
  const std::string jpeg = plinovo_test::ManyScanJpeg(256, 8);
  for (const std::string* bytes : {&png, &jpeg}) {
    DecodedPicture plain, picture;
    ASSERT_TRUE(DecodePicture(bytes->data(), bytes->size(), &plain));
    int asked = 0;
    ASSERT_TRUE(DecodePictureUnlessStopped(bytes->data(), bytes->size(), &picture, [&] {
      ++asked;
      return false;
    }));
    EXPECT_GE(asked, 3) << "not piece by piece";
    EXPECT_EQ(picture.width, plain.width);
    EXPECT_EQ(picture.height, plain.height);
    EXPECT_TRUE(picture.pixels == plain.pixels);
    // Told to stop at the third question: nothing more is fed, nothing is given.
    asked = 0;
    EXPECT_FALSE(DecodePictureUnlessStopped(bytes->data(), bytes->size(), &picture,
                                            [&] { return ++asked >= 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.pixels.empty());
  }
}

TEST(CancellableDecode, ProgressiveJpegsWithTooManyScansAreRefusedFromTheirMarkers) {
  const struct {
    uint16_t side;
    int ac_scans;
    bool decoded;
  } cases[] = {
      {4096, 15, true},     // 16 scans of the largest picture: the most allowed
      {4096, 16, false},    // one more
      {1024, 63, true},     // 64 scans of a picture 16 times smaller: the most scans allowed
      {1024, 64, false},    // one more
      {1024, 2111, false},  // thousands of scans in a file of 60 KB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " with " + std::to_string(c.ac_scans) + " AC scans");
    const std::string jpeg = plinovo_test::ManyScanJpeg(c.side, c.ac_scans);
    const PictureStructure s = ReadPictureStructure(jpeg.data(), jpeg.size(), PictureFormat::kJpeg);
    EXPECT_TRUE(s.well_formed);
    EXPECT_TRUE(s.progressive);
    EXPECT_EQ(s.scans, static_cast<size_t>(c.ac_scans + 1));
    if (c.decoded) continue;  // decoding the allowed ones takes seconds: the bench does
    DecodedPicture picture;
    int asked = 0;
    EXPECT_FALSE(DecodePictureUnlessStopped(jpeg.data(), jpeg.size(), &picture, [&] {
      ++asked;
      return false;
    }));
    EXPECT_EQ(asked, 0) << "the decoder was started";
  }
  // A baseline JPEG is no progressive one.
  const std::string baseline = plinovo_test::JpegHeaderBomb(64);
  const PictureStructure s =
      ReadPictureStructure(baseline.data(), baseline.size(), PictureFormat::kJpeg);
  EXPECT_FALSE(s.progressive);
  EXPECT_EQ(s.scans, 1u);
}

}  // namespace
}  // namespace platform::gdi
