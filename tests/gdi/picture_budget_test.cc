// The budget of decoded pictures: the least recently shown go first, a picture shown just now
// is never let go (a charge that would need it is refused), a charge from a worker never lets
// go of the window thread's pictures, and a decode asks for room out of what is not held.
#include "platform/gdi/picture_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/tick_clock.h"
#include "platform/gdi/cancellable_decode.h"
#include "tests/large_faces.h"
#include "tests/picture_encoders.h"
#include "tests/resident_memory.h"

namespace {

using platform::gdi::PictureBudget;
using Holder = PictureBudget::Holder;

class PictureBudgetTest : public ::testing::Test {
 protected:
  // A picture of `bytes` charged for a holder, recording its let-go by name.
  PictureBudget::Id Keep(const std::string& name, size_t bytes,
                         Holder holder = Holder::kWindowThread) {
    return budget_.Charge(bytes, holder, [this, name] { let_go_.push_back(name); });
  }
  // Past the time a picture shown counts as shown now.
  void Later() { platform::VirtualClock::Advance(PictureBudget::kPinnedMs); }

  platform::VirtualClock clock_;
  PictureBudget budget_{300};
  std::vector<std::string> let_go_;
};

TEST_F(PictureBudgetTest, TheLeastRecentlyShownGoFirstAndAShownPictureStays) {
  const auto a = Keep("a", 100);
  Keep("b", 100);
  Keep("c", 100);
  Later();
  budget_.Shown(a);  // a is now the most recently shown: b goes before it
  Later();
  ASSERT_NE(Keep("d", 150), 0u);
  EXPECT_EQ(let_go_, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(budget_.charged(), 250u);
  EXPECT_EQ(budget_.pictures(), 2u);
  // Released by its holder: no let-go is called and its bytes come back.
  budget_.Release(a);
  EXPECT_EQ(budget_.charged(), 150u);
  EXPECT_EQ(let_go_.size(), 2u);
  budget_.Release(a);  // twice, or after a let-go: nothing
  EXPECT_EQ(budget_.charged(), 150u);
}

TEST_F(PictureBudgetTest, PicturesShownNowAreNotLetGoAndAChargeNeedingThemIsRefused) {
  Keep("a", 200);
  Keep("b", 100);
  // Both were shown (charged) just now: nothing may go, so the newcomer is refused whole and
  // nothing is let go for it.
  EXPECT_EQ(Keep("c", 50), 0u);
  EXPECT_TRUE(let_go_.empty());
  EXPECT_EQ(budget_.refusals(), 1u);
  EXPECT_EQ(budget_.RoomForDecode(), 0u);
  // A moment later they may go, the oldest first and no more than needed.
  Later();
  EXPECT_EQ(budget_.RoomForDecode(), 300u);
  EXPECT_NE(Keep("c", 50), 0u);
  EXPECT_EQ(let_go_, std::vector<std::string>{"a"});
  // A picture larger than the whole budget is never kept.
  Later();
  EXPECT_EQ(Keep("huge", 301), 0u);
  EXPECT_EQ(let_go_.size(), 1u);
  EXPECT_FALSE(budget_.DecodeFits(301, "a test picture"));
  EXPECT_TRUE(budget_.DecodeFits(300, "a test picture"));
}

TEST_F(PictureBudgetTest, AWorkersChargeLetsGoOnlyOfOtherWorkersPictures) {
  Keep("window", 150, Holder::kWindowThread);
  Keep("cache", 100, Holder::kAnyThread);
  Later();
  // The window thread's picture is the older, but a worker cannot touch it.
  EXPECT_NE(Keep("cache 2", 100, Holder::kAnyThread), 0u);
  EXPECT_EQ(let_go_, std::vector<std::string>{"cache"});
  Later();
  EXPECT_EQ(Keep("cache 3", 200, Holder::kAnyThread), 0u) << "only the window's picture could go";
  // The window thread's charge may let go of either kind, the copies no window draws first.
  EXPECT_NE(Keep("window 2", 100, Holder::kWindowThread), 0u);
  EXPECT_EQ(let_go_, (std::vector<std::string>{"cache", "cache 2"}));
  Later();
  EXPECT_NE(Keep("window 3", 100, Holder::kWindowThread), 0u);
  EXPECT_EQ(let_go_, (std::vector<std::string>{"cache", "cache 2", "window"}));
  // A worker's pictures are never held as shown now: a decode has room beside them.
  EXPECT_NE(Keep("cache 4", 50, Holder::kAnyThread), 0u);
  EXPECT_EQ(budget_.RoomForDecode(), 200u);
}

// A let-go runs outside the budget's lock: it may release and charge others, as a holder freeing
// a picture does.
TEST_F(PictureBudgetTest, ALetGoMayChargeAndReleaseAndThreadsShareTheBudget) {
  PictureBudget::Id other = Keep("other", 100, Holder::kAnyThread);
  const auto first = budget_.Charge(200, Holder::kAnyThread, [&] {
    budget_.Release(other);
    other = 0;
  });
  ASSERT_NE(first, 0u);
  EXPECT_NE(budget_.Charge(250, Holder::kAnyThread, nullptr), 0u);
  EXPECT_EQ(other, 0u);
  EXPECT_LE(budget_.charged(), 300u);

  PictureBudget shared(1000);
  std::atomic<int> let_go{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const auto id = shared.Charge(10 + i % 90, Holder::kAnyThread, [&] { ++let_go; });
        if (i % 3 == 0) shared.Release(id);
        shared.Shown(id);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_LE(shared.charged(), 1000u);
  EXPECT_GT(let_go.load(), 0);
}

}  // namespace

namespace {

// A decode asks the budget for room before it allocates. An interlaced PNG of a few bytes that
// declares 8192 x 2048 and is shown a pixel narrower would be shrunk through sums of every
// pixel shown (its passes come in any order): its shown pixels three times over, far more than
// the budget holds. It is refused before any of that is allocated.
TEST(DecodeRoomTest, AnInterlacedPngShownNearItsOwnSizeIsRefusedBeforeItsSumsAreMade) {
  std::string header;
  plinovo_test::PutBe32(header, 8192);
  plinovo_test::PutBe32(header, 2048);
  header += {8, 6, 0, 0, 1};  // 8 bits, RGBA, interlaced
  const std::string png =
      std::string("\x89PNG\r\n\x1A\n", 8) + plinovo_test::PngChunk("IHDR", header) +
      plinovo_test::PngChunk("IDAT", plinovo_test::Deflated(std::string(8, '\0'))) +
      plinovo_test::PngChunk("IEND", "");
  ASSERT_LT(png.size(), 100u);
  plinovo_test::ResetPeakResident();
  const long before = plinovo_test::ResidentKb();
  platform::gdi::DecodedPicture out;
  EXPECT_FALSE(platform::gdi::DecodePictureUnlessStopped(
      png.data(), png.size(), &out, [] { return false; }, platform::gdi::kMaxPictureSide,
      SIZE{8191, 2048}));
  const long peak = plinovo_test::PeakResidentKb() - before;
  std::printf("interlaced 8192 x 2048 PNG shown at 8191 x 2048: peak +%ld KB\n", peak);
  EXPECT_LT(peak, 8 * 1024);
  EXPECT_EQ(out.width, 0);
}

}  // namespace
