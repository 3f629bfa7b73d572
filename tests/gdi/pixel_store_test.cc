/*
 * Checks that a large pixel block given back is kept as a spare and serves a later request,
 * refilled with the new colour. Reuse is recognised by the block's address or by SparePixelWords
 * falling to zero while the block is out. The tests go from direct takes and returns, through a
 * table of sizes for plain and scratch requests, to bitmaps and surfaces drawing on the same
 * spare.
 */
#include "platform/gdi/pixel_store.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

namespace {

constexpr size_t kBig = 1280 * 800;  // a window-sized block, well above what is kept

// The spare outlives a single test, so it is dropped on both sides of each one; a leftover block
// would change which requests reuse memory.
class PixelStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::gdi::ReleaseSparePixels(); }
  void TearDown() override { platform::gdi::ReleaseSparePixels(); }
};

TEST_F(PixelStoreTest, ABigBlockGivenBackServesTheNextBigRequestFilledAfresh) {
  platform::gdi::PixelWords first = platform::gdi::TakePixels(kBig, 0xFF000000u);
  first[12345] = 0xFFABCDEFu;
  // Noted before the block is given back, which leaves the vector empty.
  const uint32_t* memory = first.data();
  platform::gdi::GivePixelsBack(first);
  EXPECT_TRUE(first.empty());
  EXPECT_GE(platform::gdi::SparePixelWords(), kBig);

  platform::gdi::PixelWords second = platform::gdi::TakePixels(kBig - 1000, 0xFF102030u);
  EXPECT_EQ(second.data(), memory);
  EXPECT_EQ(platform::gdi::SparePixelWords(), 0u);
  // Stops the test on a wrong size, since the next lines index into the block.
  ASSERT_EQ(second.size(), kBig - 1000);
  EXPECT_EQ(second[12345], 0xFF102030u);  // nothing of the old picture shows through
  EXPECT_EQ(second.back(), 0xFF102030u);
  platform::gdi::GivePixelsBack(second);

  platform::gdi::ReleaseSparePixels();
  EXPECT_EQ(platform::gdi::SparePixelWords(), 0u);
}

TEST_F(PixelStoreTest, WhichRequestsTakeTheSpare) {
  struct Case {
    const char* what;
    size_t given_back;
    size_t asked;
    bool scratch;  // a double buffer's request
    bool reused;
  };
  // At 4 bytes a word this is 57,600 bytes, against 160,000 for kMapped.
  constexpr size_t kHeapBlock = 120 * 120;  // the heap's reused memory: never kept
  constexpr size_t kMapped = 200 * 200;     // the heap would map it afresh: kept
  const Case cases[] = {
      {"a heap-sized block is not kept", kHeapBlock, kHeapBlock, false, false},
      {"a mapped block is kept", kMapped, kMapped, false, true},
      {"a request under half the spare makes its own", kBig, kBig / 2 - 1, false, false},
      {"a request of half the spare takes it", kBig, kBig / 2, true, true},
      {"a request over the spare makes its own", kBig, kBig + 1, false, false},
      {"a double buffer takes a spare of any size", kBig, kMapped, true, true},
      {"a double buffer over the spare makes its own", kMapped, kMapped + 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::gdi::ReleaseSparePixels();
    platform::gdi::PixelWords back = platform::gdi::TakePixels(c.given_back, 0u);
    const uint32_t* memory = back.data();
    platform::gdi::GivePixelsBack(back);
    EXPECT_EQ(platform::gdi::SparePixelWords() != 0, c.given_back != kHeapBlock);
    platform::gdi::PixelWords taken = c.scratch ? platform::gdi::TakeScratchPixels(c.asked, 7u)
                                                : platform::gdi::TakePixels(c.asked, 7u);
    // For a heap-sized block the heap itself may hand out the same address again, so comparing
    // addresses would prove nothing.
    if (c.given_back != kHeapBlock) {
      EXPECT_EQ(taken.data() == memory, c.reused);
    }
    EXPECT_EQ(taken.size(), c.asked);
    EXPECT_EQ(taken.front(), 7u);
    EXPECT_EQ(taken.back(), 7u);
    platform::gdi::GivePixelsBack(taken);
  }
}

TEST_F(PixelStoreTest, BitmapsDoubleBuffersAndSurfacesShareTheSpareAndStartBlack) {
  HDC screen = CreateCompatibleDC(nullptr);
  platform::gdi::Surface* surface = platform::gdi::CreateSurface(1280, 800);
  HDC on_surface = platform::gdi::CreateSurfaceDC(surface, POINT{0, 0}, nullptr);
  HBITMAP painted = CreateCompatibleBitmap(on_surface, 1280, 800);
  HDC dc = CreateCompatibleDC(on_surface);
  HGDIOBJ old = SelectObject(dc, painted);
  SetPixel(dc, 10, 10, RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteObject(painted);
  EXPECT_GE(platform::gdi::SparePixelWords(), kBig);

  // The next double buffer of that size reuses the block, black again.
  HBITMAP next = CreateCompatibleBitmap(on_surface, 1270, 747);
  // 1270 × 747 is 948,690 words, more than half of the 1,024,000 given back, so an ordinary
  // request may take the spare.
  EXPECT_EQ(platform::gdi::SparePixelWords(), 0u);
  old = SelectObject(dc, next);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  SetPixel(dc, 10, 10, RGB(255, 255, 255));
  SelectObject(dc, old);
  DeleteObject(next);

  // A smaller window's double buffer takes it too (it comes back when the paint ends).
  HBITMAP small = platform::gdi::CreateScratchBitmap(on_surface, 404, 330);
  // 404 × 330 is 133,320 words, under half the spare: only a scratch request takes a block this
  // much larger.
  EXPECT_EQ(platform::gdi::SparePixelWords(), 0u);
  old = SelectObject(dc, small);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  // The bitmap leaves the DC before it is deleted, as GDI requires.
  SelectObject(dc, old);
  DeleteObject(small);
  EXPECT_GE(platform::gdi::SparePixelWords(), kBig);

  // A surface going gives its block back too; resizing one takes and gives back.
  DeleteDC(on_surface);
  platform::gdi::ReleaseSparePixels();
  // The new size needs 786,432 words, fewer than kBig, and the spare was just emptied, so the
  // count below can only come from the old 1280 × 800 block.
  platform::gdi::ResizeSurface(surface, 1024, 768);
  EXPECT_GE(platform::gdi::SparePixelWords(), kBig);
  platform::gdi::DestroySurface(surface);
  DeleteDC(dc);
  DeleteDC(screen);
}

}  // namespace
