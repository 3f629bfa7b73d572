// The glyph preparer: text handed over has its glyphs made on the worker, where the window
// thread's drawing finds them; what waits stays within its bound; the program's end joins the
// worker whatever waits.
#include "platform/gdi/glyph_preparer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/base/worker_threads.h"
#include "platform/gdi/gdi.h"
#include "tests/gdi/gdi_test_util.h"
#include "tests/glyph_watch.h"

namespace platform::gdi {
namespace {

// `count` ideographs, from a place of their own for each `n`.
std::u16string Ideographs(size_t count, size_t n) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char16_t>(0x4E00 + (n * 7919 + i) % 20900);
  return text;
}

class GlyphPreparerTest : public ::testing::Test {
 protected:
  // A size of its own per test: none of its glyphs was drawn before.
  void Use(int size) {
    font_ = CreateFontW(-size, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
    ASSERT_NE(font_, nullptr);
    old_ = SelectObject(canvas_.dc, font_);
  }
  void TearDown() override {
    if (!font_) return;
    SelectObject(canvas_.dc, old_);
    DeleteObject(font_);
  }
  Canvas canvas_{600, 40};
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(GlyphPreparerTest, TextDrawnAfterItsGlyphsWerePreparedRendersNoGlyph) {
  Use(29);
  const std::u16string text = Ideographs(40, 1);
  const uint64_t here = plinovo_test::GlyphsRenderedOnThisThread();
  const uint64_t everywhere = plinovo_test::GlyphsRenderedEverywhere();
  ASSERT_TRUE(PrepareGlyphs(canvas_.dc, text));
  ASSERT_TRUE(WaitForGlyphPreparer(60'000));
  EXPECT_EQ(plinovo_test::GlyphsRenderedOnThisThread(), here);
  EXPECT_GE(plinovo_test::GlyphsRenderedEverywhere() - everywhere, text.size());
  // Drawn here, from the glyphs the worker made.
  ASSERT_TRUE(TextOutW(canvas_.dc, 0, 0, text.data(), static_cast<int>(text.size())));
  EXPECT_EQ(plinovo_test::GlyphsRenderedOnThisThread(), here);
  const RECT ink = canvas_.InkBox(RGB(255, 255, 255));
  EXPECT_GT(ink.right - ink.left, 29 * 15);
  // Text never handed over is rendered where it is drawn.
  const std::u16string fresh = Ideographs(40, 2);
  ASSERT_TRUE(TextOutW(canvas_.dc, 0, 0, fresh.data(), static_cast<int>(fresh.size())));
  EXPECT_GE(plinovo_test::GlyphsRenderedOnThisThread() - here, fresh.size());
}

TEST_F(GlyphPreparerTest, WhatWaitsStaysWithinItsBoundAndEveryTextIsDrawnOrDropped) {
  Use(31);
  const GlyphPreparerCounts before = GlyphPreparerCountsNow();
  constexpr size_t kTexts = 16;
  for (size_t n = 0; n < kTexts; ++n) {
    ASSERT_TRUE(PrepareGlyphs(canvas_.dc, Ideographs(8192, n)));
    EXPECT_LE(GlyphPreparerCountsNow().units_waiting, kMostWaitingUnits);
  }
  // A text longer than the bound keeps its end only.
  ASSERT_TRUE(PrepareGlyphs(canvas_.dc, Ideographs(4 * kMostWaitingUnits, 99)));
  EXPECT_LE(GlyphPreparerCountsNow().units_waiting, kMostWaitingUnits);
  ASSERT_TRUE(WaitForGlyphPreparer(300'000));
  const GlyphPreparerCounts after = GlyphPreparerCountsNow();
  EXPECT_EQ(after.units_waiting, 0u);
  EXPECT_GT(after.texts_dropped, before.texts_dropped);
  EXPECT_EQ(
      after.texts_prepared - before.texts_prepared + after.texts_dropped - before.texts_dropped,
      kTexts + 1);
}

// The end, asked with texts waiting, wakes the worker, which drops them and ends between two
// runs: it is joined, nothing is left waiting, and no text is taken after. A process of its own,
// since the end is the process's.
TEST_F(GlyphPreparerTest, TheProgramsEndJoinsTheWorkerWithTextsWaiting) {
  Use(33);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs in a new process
  EXPECT_EXIT(
      {
        constexpr size_t kTexts = 8;
        bool handed = true;
        for (size_t n = 0; n < kTexts; ++n)
          handed = PrepareGlyphs(canvas_.dc, Ideographs(8192, n)) && handed;
        const bool joined = EndWorkerThreads(std::chrono::seconds(30));
        const GlyphPreparerCounts c = GlyphPreparerCountsNow();
        const bool refused = !PrepareGlyphs(canvas_.dc, Ideographs(8, 5));
        const bool ok = handed && joined && RunningWorkerThreads() == 0 && !c.running &&
                        c.units_waiting == 0 && c.texts_dropped > 0 &&
                        c.texts_dropped + c.texts_prepared == kTexts && refused;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform::gdi
