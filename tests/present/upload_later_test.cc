// Rectangles waiting for room on their way to the display: what is drawn meanwhile joins them,
// a part drawn again goes once, and the list stays short.
#include "platform/present/upload_later.h"

#include <gtest/gtest.h>

namespace {

using platform::present::AddWaitingRects;
using platform::present::ClipWaitingRects;
using platform::present::kMostWaiting;

bool EqualRects(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(UploadLater, WhatIsDrawnAgainJoinsWhatWaits) {
  struct Case {
    const char* what;
    std::vector<SDL_Rect> waiting, more, expected;
  };
  const Case cases[] = {
      {"a new part is added", {{0, 0, 10, 10}}, {{20, 0, 5, 5}}, {{0, 0, 10, 10}, {20, 0, 5, 5}}},
      {"a part inside one waiting adds nothing",
       {{0, 0, 10, 10}},
       {{2, 2, 3, 3}},
       {{0, 0, 10, 10}}},
      {"the same part twice goes once", {{4, 4, 8, 8}}, {{4, 4, 8, 8}}, {{4, 4, 8, 8}}},
      {"a larger part replaces those inside it",
       {{2, 2, 3, 3}, {6, 6, 2, 2}, {50, 50, 1, 1}},
       {{0, 0, 10, 10}},
       {{50, 50, 1, 1}, {0, 0, 10, 10}}},
      {"empty parts are left out", {}, {{0, 0, 0, 5}, {1, 1, 2, 2}}, {{1, 1, 2, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<SDL_Rect> waiting = c.waiting;
    AddWaitingRects(&waiting, c.more);
    ASSERT_EQ(waiting.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < waiting.size(); ++i)
      EXPECT_TRUE(EqualRects(waiting[i], c.expected[i])) << c.what;
  }
}

TEST(UploadLater, ManyPartsBecomeTheirBoundingBox) {
  // A line drawn at a time, each below the last, while the display is behind.
  std::vector<SDL_Rect> waiting;
  for (int line = 0; line <= static_cast<int>(kMostWaiting); ++line)
    AddWaitingRects(&waiting, {{10, 100 + 20 * line, 300, 18}});
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_TRUE(
      EqualRects(waiting[0], SDL_Rect{10, 100, 300, 20 * static_cast<int>(kMostWaiting) + 18}));
}

TEST(UploadLater, AWindowThatShrankCutsWhatWaits) {
  std::vector<SDL_Rect> waiting = {{0, 0, 100, 100}, {150, 10, 20, 20}, {-5, 90, 30, 30}};
  ClipWaitingRects(&waiting, 120, 100);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_TRUE(EqualRects(waiting[0], SDL_Rect{0, 0, 100, 100}));
  EXPECT_TRUE(EqualRects(waiting[1], SDL_Rect{0, 90, 25, 10}));
}

}  // namespace
