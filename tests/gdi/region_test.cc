#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/gdi/gdi.h"

namespace {

struct RegionDeleter {
  void operator()(GdiObject* r) const { DeleteObject(r); }
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Checks the banded form: sorted by top then left, bands with equal top/bottom, no touching
// rectangles inside a band, no band that could merge with the one above it.
void ExpectBanded(HRGN rgn) {
  std::vector<RECT> rects = platform::gdi::RegionRects(rgn);
  for (size_t i = 0; i < rects.size(); ++i) {
    ASSERT_LT(rects[i].left, rects[i].right);
    ASSERT_LT(rects[i].top, rects[i].bottom);
    if (i == 0) continue;
    const RECT& p = rects[i - 1];
    const RECT& r = rects[i];
    if (p.top == r.top) {
      ASSERT_EQ(p.bottom, r.bottom);
      ASSERT_LT(p.right, r.left) << "touching rectangles in one band";
    } else {
      ASSERT_GE(r.top, p.bottom);
    }
  }
}

TEST(RegionTest, CombineTable) {
  struct Case {
    int mode;
    int type;
    RECT box;
    std::vector<std::pair<POINT, bool>> points;
  };
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {{{5, 5}, true}, {{9, 9}, true}, {{10, 9}, false}}},
      {RGN_OR,
       COMPLEXREGION,
       {0, 0, 15, 15},
       {{{0, 0}, true}, {{14, 14}, true}, {{12, 2}, false}, {{2, 12}, false}}},
      {RGN_XOR,
       COMPLEXREGION,
       {0, 0, 15, 15},
       {{{7, 7}, false}, {{2, 2}, true}, {{12, 12}, true}, {{12, 2}, false}}},
      {RGN_DIFF,
       COMPLEXREGION,
       {0, 0, 10, 10},
       {{{7, 7}, false}, {{2, 2}, true}, {{9, 4}, true}, {{12, 12}, false}}},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {{{9, 9}, true}, {{10, 10}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.type);
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), c.type);
    EXPECT_TRUE(SameRect(box, c.box));
    for (auto& [p, inside] : c.points)
      EXPECT_EQ(PtInRegion(d, p.x, p.y) != 0, inside) << p.x << "," << p.y;
    ExpectBanded(d);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
}

TEST(RegionTest, MergesAndReportsTypes) {
  HRGN a = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(10, 0, 20, 10);  // side by side: one rectangle
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
  SetRectRgn(b, 0, 10, 20, 30);  // below with the same span: still one
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), SIMPLEREGION);
  RECT box;
  GetRgnBox(a, &box);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 20, 30}));
  SetRectRgn(b, 100, 100, 110, 110);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), NULLREGION);
  EXPECT_EQ(GetRgnBox(d, &box), NULLREGION);
  // Taking a piece out and putting it back gives an equal region.
  SetRectRgn(b, 3, 3, 7, 7);
  CombineRgn(d, a, b, RGN_DIFF);
  EXPECT_FALSE(EqualRgn(d, a));
  CombineRgn(d, d, b, RGN_OR);
  EXPECT_TRUE(EqualRgn(d, a));
  EXPECT_EQ(platform::gdi::RegionRects(d).size(), 1u);
  // Offsets move the area; the right and bottom edges stay outside.
  EXPECT_EQ(OffsetRgn(d, 5, -5), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(d, 5, -5));
  EXPECT_FALSE(PtInRegion(d, 25, 0));
  EXPECT_FALSE(PtInRegion(d, 5, 25));
  RECT probe{24, 24, 30, 30};
  EXPECT_TRUE(RectInRegion(d, &probe));
  probe = RECT{25, 0, 30, 5};
  EXPECT_FALSE(RectInRegion(d, &probe));
  DeleteObject(a);
  DeleteObject(b);
  DeleteObject(d);
}

TEST(RegionTest, RandomCombinationsMatchAPixelModel) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coord(0, 40);
  std::uniform_int_distribution<int> mode(RGN_AND, RGN_DIFF);
  using Pixels = std::set<std::pair<int, int>>;
  HRGN acc = CreateRectRgn(0, 0, 0, 0);
  Pixels model;
  for (int step = 0; step < 150; ++step) {
    int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
    HRGN piece = (step % 3 == 0) ? CreateEllipticRgn(l, t, r, b) : CreateRectRgn(l, t, r, b);
    Pixels p;
    for (int y = -1; y <= 41; ++y)
      for (int x = -1; x <= 41; ++x)
        if (PtInRegion(piece, x, y)) p.insert({x, y});
    int m = step < 5 ? RGN_OR : mode(rng);
    CombineRgn(acc, acc, piece, m);
    Pixels next;
    for (int y = -1; y <= 41; ++y)
      for (int x = -1; x <= 41; ++x) {
        bool ia = model.count({x, y}) != 0, ib = p.count({x, y}) != 0;
        bool in = m == RGN_AND   ? (ia && ib)
                  : m == RGN_OR  ? (ia || ib)
                  : m == RGN_XOR ? ia != ib
                                 : (ia && !ib);
        if (in) next.insert({x, y});
      }
    model.swap(next);
    DeleteObject(piece);
    ASSERT_NO_FATAL_FAILURE(ExpectBanded(acc));
    for (int y = -1; y <= 41; ++y)
      for (int x = -1; x <= 41; ++x)
        ASSERT_EQ(PtInRegion(acc, x, y) != 0, model.count({x, y}) != 0) << "step " << step;
  }
  DeleteObject(acc);
}

// Two rectangles, and a region against a rectangle: inside, around, apart, touching, crossing.
TEST(RegionTest, RectanglesAgainstRegionsMatchAPixelModel) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> coord(0, 12);
  auto random_rect = [&] {
    int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
    return CreateRectRgn(std::min(l, r), std::min(t, b), std::max(l, r) + 1, std::max(t, b) + 1);
  };
  for (int step = 0; step < 400; ++step) {
    HRGN a = random_rect();
    // Two of three left sides are two or three rectangles: a region of several bands.
    for (int more_rects = 0; more_rects < step % 3; ++more_rects) {
      HRGN more = random_rect();
      CombineRgn(a, a, more, RGN_OR);
      DeleteObject(more);
    }
    HRGN b = random_rect();
    for (int m = RGN_AND; m <= RGN_DIFF; ++m) {
      for (bool swapped : {false, true}) {
        HRGN first = swapped ? b : a, second = swapped ? a : b;
        HRGN out = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(out, first, second, m);
        ASSERT_NO_FATAL_FAILURE(ExpectBanded(out));
        for (int y = -1; y <= 14; ++y)
          for (int x = -1; x <= 14; ++x) {
            const bool ia = PtInRegion(first, x, y) != 0, ib = PtInRegion(second, x, y) != 0;
            const bool in = m == RGN_AND   ? (ia && ib)
                            : m == RGN_OR  ? (ia || ib)
                            : m == RGN_XOR ? ia != ib
                                           : (ia && !ib);
            ASSERT_EQ(PtInRegion(out, x, y) != 0, in) << "step " << step << " mode " << m;
          }
        DeleteObject(out);
      }
    }
    DeleteObject(a);
    DeleteObject(b);
  }
}

TEST(RegionTest, EllipseAndRoundRectShapes) {
  HRGN e = CreateEllipticRgn(0, 0, 20, 10);
  RECT box;
  EXPECT_EQ(GetRgnBox(e, &box), COMPLEXREGION);
  EXPECT_TRUE(SameRect(box, RECT{0, 0, 20, 10}));
  EXPECT_TRUE(PtInRegion(e, 10, 5));
  EXPECT_TRUE(PtInRegion(e, 0, 5));
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_FALSE(PtInRegion(e, 19, 9));
  // Symmetric about both axes.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 19 - x, y));
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, x, 9 - y));
    }
  HRGN rr = CreateRoundRectRgn(0, 0, 30, 30, 8, 8);
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  EXPECT_FALSE(PtInRegion(rr, 29, 29));
  EXPECT_TRUE(PtInRegion(rr, 4, 0));
  EXPECT_TRUE(PtInRegion(rr, 0, 15));
  EXPECT_TRUE(PtInRegion(rr, 15, 15));
  DeleteObject(e);
  DeleteObject(rr);
}

TEST(RegionTest, BadHandlesFail) {
  HRGN a = CreateRectRgn(0, 0, 5, 5);
  HRGN d = CreateRectRgn(0, 0, 1, 1);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_FALSE(DeleteObject(a));
  EXPECT_EQ(CombineRgn(d, a, d, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(d, d, d, 99), ERROR);
  EXPECT_FALSE(PtInRegion(a, 1, 1));
  RECT box;
  EXPECT_EQ(GetRgnBox(nullptr, &box), ERROR);
  // A pen is not a region.
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(OffsetRgn(pen, 1, 1), ERROR);
  DeleteObject(pen);
  DeleteObject(d);

  // A thread that used a region sees it dead once another thread deleted it.
  HRGN shared = CreateRectRgn(0, 0, 4, 4);
  std::promise<bool> used;
  std::promise<void> gone;
  int after = 0;
  std::thread user([&] {
    RECT b;
    used.set_value(GetRgnBox(shared, &b) != ERROR && GetRgnBox(shared, &b) != ERROR);
    gone.get_future().wait();
    after = GetRgnBox(shared, &b);
  });
  EXPECT_TRUE(used.get_future().get());
  EXPECT_TRUE(DeleteObject(shared));
  gone.set_value();
  user.join();
  EXPECT_EQ(after, ERROR);
}

// The handle table grows, and keeps telling live handles from deleted ones, through thousands of
// handles made and deleted in turn (as every paint makes and deletes regions and DCs).
TEST(RegionTest, ManyHandlesStayTold) {
  std::vector<HRGN> live, gone;
  auto make = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(live.size() + gone.size());
      live.push_back(CreateRectRgn(n, 0, n + 1, 1));
    }
  };
  auto expect_told = [&] {
    RECT box;
    for (HRGN r : live) ASSERT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
    for (HRGN r : gone) ASSERT_EQ(GetRgnBox(r, &box), ERROR);
  };
  make(3000);
  std::vector<HRGN> kept;
  for (size_t i = 0; i < live.size(); ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(DeleteObject(live[i]));
      gone.push_back(live[i]);
    } else {
      kept.push_back(live[i]);
    }
  }
  live = kept;
  expect_told();
  // New handles take the places the deleted ones left in the table, and more. A new region may
  // sit at a deleted one's address, so only the live ones are looked at now.
  gone.clear();
  make(3000);
  expect_told();
  for (HRGN r : live) ASSERT_TRUE(DeleteObject(r));
  gone.insert(gone.end(), live.begin(), live.end());
  live.clear();
  expect_told();
}

}  // namespace
