#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/cut_text.h"
#include "platform/gdi/gdi.h"
#include "tests/gdi/gdi_test_util.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override { DeleteObject(font_); }
  SIZE Extent(HDC dc, const char16_t* text) {
    SIZE s{};
    EXPECT_TRUE(
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::u16string_view(text).size()), &s));
    return s;
  }
  HFONT font_ = nullptr;
};

TEST_F(TextTest, MetricsAndExtents) {
  Canvas cv(50, 20);
  SelectObject(cv.dc, font_);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(cv.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 12);
  EXPECT_LE(tm.tmHeight, 18);
  EXPECT_GT(tm.tmAveCharWidth, 2);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  SIZE a = Extent(cv.dc, u"a"), ab = Extent(cv.dc, u"ab"), han = Extent(cv.dc, u"宋体");
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(ab.cx, a.cx);
  EXPECT_EQ(ab.cy, tm.tmHeight);
  EXPECT_GE(han.cx, 20);  // two full-width characters of 12 pixels
  SIZE empty{};
  EXPECT_TRUE(GetTextExtentPoint32W(cv.dc, u"", 0, &empty));
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, tm.tmHeight);
  // A positive height is the cell height.
  HFONT cell = CreateFontW(16, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  HGDIOBJ old = SelectObject(cv.dc, cell);
  GetTextMetricsW(cv.dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 16, 1);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SelectObject(cv.dc, old);
  DeleteObject(cell);
}

// A positive height is a cell height: the size is the one a search over pango's own
// measurements finds (the cell at 100 pixels scaled, then stepped down while it overshoots),
// measured here through fonts given their size (negative heights). For the faces the client
// names (the CJK fallback) and an installed face with a bold of its own, in each style, over a
// span of heights.
TEST_F(TextTest, ACellHeightGetsTheSizeMeasuringEverySizeWouldFind) {
  Canvas cv(10, 10);
  struct Style {
    const char16_t* face;
    int weight;
    bool italic;
  };
  const auto metrics = [&](const Style& style, int height) {
    HFONT f =
        CreateFontW(height, 0, 0, 0, style.weight, style.italic, 0, 0, 0, 0, 0, 0, 0, style.face);
    HGDIOBJ old = SelectObject(cv.dc, f);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(cv.dc, &tm));
    SelectObject(cv.dc, old);
    DeleteObject(f);
    return tm;
  };
  for (const Style style :
       {Style{u"宋体", FW_BOLD, false}, Style{u"宋体", FW_NORMAL, false},
        Style{u"宋体", FW_NORMAL, true}, Style{u"DejaVu Sans", FW_NORMAL, false},
        Style{u"DejaVu Sans", FW_BOLD, false}}) {
    const int cell_at_100 = metrics(style, -100).tmHeight;
    for (int cell = 40; cell >= 4; --cell) {
      int em = std::max(1, (200 * cell + cell_at_100) / (2 * cell_at_100));
      for (int i = 0; i < 4 && em > 1; ++i) {
        if (metrics(style, -em).tmHeight <= cell) break;
        --em;
      }
      const TEXTMETRICW tm = metrics(style, cell);
      SCOPED_TRACE("cell " + std::to_string(cell) + " weight " + std::to_string(style.weight) +
                   (style.italic ? " italic" : "") + (style.face[0] == u'D' ? " DejaVu" : ""));
      EXPECT_EQ(tm.tmMaxCharWidth, em);  // the size in pixels
      EXPECT_EQ(tm.tmHeight, metrics(style, -em).tmHeight);
    }
  }
}

TEST_F(TextTest, ExtentsPerCharacter) {
  Canvas cv(10, 10);
  SelectObject(cv.dc, font_);
  const char16_t* text = u"ab你好";
  INT dx[4] = {};
  INT fit = -1;
  SIZE total{};
  ASSERT_TRUE(GetTextExtentExPointW(cv.dc, text, 4, Extent(cv.dc, u"ab你").cx, &fit, dx, &total));
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[0], Extent(cv.dc, u"a").cx);
  EXPECT_EQ(dx[1], Extent(cv.dc, u"ab").cx);
  EXPECT_EQ(dx[3], total.cx);
  EXPECT_EQ(total.cx, Extent(cv.dc, text).cx);
  // Edges of a long line with pairs of surrogates, and of one running right to left: each edge
  // is where the text up to it ends (to a pixel's rounding), the count alone (no edges asked
  // for) is the same, and a pair's first half ends where the pair begins.
  for (const std::u16string& line : {[] {
                                       std::u16string l;
                                       for (int i = 0; i < 300; ++i) l += u"ab你\U0001F600";
                                       return l;
                                     }(),
                                     std::u16string(u"ab \u05E9\u05DC\u05D5\u05DD c")}) {
    const bool long_line = line.size() > 100;
    std::vector<INT> edges(line.size());
    INT fit_with_edges = -1, fit_alone = -1;
    const size_t half = long_line ? 600 : 5;
    const int room = Extent(cv.dc, line.substr(0, half).c_str()).cx;
    ASSERT_TRUE(GetTextExtentExPointW(cv.dc, line.data(), static_cast<int>(line.size()), room,
                                      &fit_with_edges, edges.data(), &total));
    ASSERT_TRUE(GetTextExtentExPointW(cv.dc, line.data(), static_cast<int>(line.size()), room,
                                      &fit_alone, nullptr, nullptr));
    EXPECT_EQ(fit_alone, fit_with_edges);
    EXPECT_EQ(edges.back(), total.cx);
    if (!long_line) continue;
    EXPECT_NEAR(fit_alone, 600, 5);
    for (const size_t i : {size_t{0}, size_t{2}, size_t{4}, size_t{599}, size_t{1199}})
      EXPECT_NEAR(edges[i], Extent(cv.dc, line.substr(0, i + 1).c_str()).cx, 1) << i;
    EXPECT_EQ(edges[2], edges[3]);  // before the pair
    for (size_t i = 1; i < edges.size(); ++i) EXPECT_GE(edges[i], edges[i - 1]) << i;
  }
}

TEST_F(TextTest, WindowsFacesFallBackToTheSameFont) {
  Canvas cv(10, 10);
  int widths[3];
  const char16_t* faces[3] = {u"Arial", u"微软雅黑", u"NoSuchFace"};
  for (int i = 0; i < 3; ++i) {
    HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, faces[i]);
    HGDIOBJ old = SelectObject(cv.dc, f);
    widths[i] = Extent(cv.dc, u"Hello 你好").cx;
    SelectObject(cv.dc, old);
    DeleteObject(f);
  }
  SelectObject(cv.dc, font_);
  EXPECT_EQ(widths[0], Extent(cv.dc, u"Hello 你好").cx);
  EXPECT_EQ(widths[1], widths[0]);
  EXPECT_EQ(widths[2], widths[0]);
}

TEST_F(TextTest, DrawTextAlignment) {
  struct Case {
    UINT format;
    bool centred_x, right_x, centred_y, bottom_y;
  };
  const Case cases[] = {
      {DT_LEFT | DT_SINGLELINE, false, false, false, false},
      {DT_CENTER | DT_SINGLELINE, true, false, false, false},
      {DT_RIGHT | DT_SINGLELINE, false, true, false, false},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, true, false, true, false},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Canvas cv(100, 40);
    SelectObject(cv.dc, font_);
    SetBkMode(cv.dc, TRANSPARENT);
    RECT r{10, 5, 90, 35};
    int h = DrawTextW(cv.dc, u"MMMM", -1, &r, c.format);
    EXPECT_GT(h, 0);
    RECT ink = cv.InkBox(kWhite);
    ASSERT_GT(ink.right, 0);
    int mid_x = (ink.left + ink.right) / 2, mid_y = (ink.top + ink.bottom) / 2;
    if (c.centred_x)
      EXPECT_NEAR(mid_x, 50, 2);
    else if (c.right_x)
      EXPECT_NEAR(ink.right, 90, 2);
    else
      EXPECT_NEAR(ink.left, 10, 2);
    if (c.centred_y)
      EXPECT_NEAR(mid_y, 20, 3);
    else if (c.bottom_y)
      EXPECT_NEAR(ink.bottom, 35, 4);
    else
      EXPECT_LE(ink.top, 5 + 5);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 90);
  }
}

TEST_F(TextTest, CalcRectPrefixAndWordBreak) {
  Canvas cv(10, 10);
  SelectObject(cv.dc, font_);
  TEXTMETRICW tm;
  GetTextMetricsW(cv.dc, &tm);
  RECT r{5, 5, 6, 6};
  EXPECT_EQ(DrawTextW(cv.dc, u"Ab", -1, &r, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
  EXPECT_EQ(r.right - r.left, Extent(cv.dc, u"Ab").cx);
  EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
  // "&A" is "A" underlined; "&&" is "&"; DT_NOPREFIX keeps them as they are.
  RECT p{0, 0, 0, 0};
  DrawTextW(cv.dc, u"&Ab", -1, &p, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(p.right, Extent(cv.dc, u"Ab").cx);
  p = RECT{0, 0, 0, 0};
  DrawTextW(cv.dc, u"a&&b", -1, &p, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(p.right, Extent(cv.dc, u"a&b").cx);
  p = RECT{0, 0, 0, 0};
  DrawTextW(cv.dc, u"a&&b", -1, &p, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(p.right, Extent(cv.dc, u"a&&b").cx);
  // Word breaks: several lines, none wider than the rectangle.
  RECT w{0, 0, 60, 0};
  int h = DrawTextW(cv.dc, u"one two three four five six", -1, &w, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 3 * tm.tmHeight);
  EXPECT_EQ(h % tm.tmHeight, 0);
  EXPECT_EQ(w.bottom, h);
  EXPECT_LE(w.right, 60);
  // Explicit line breaks count without DT_WORDBREAK.
  RECT lines{0, 0, 200, 0};
  EXPECT_EQ(DrawTextW(cv.dc, u"a\r\nb\nc", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
}

TEST_F(TextTest, PrefixUnderlines) {
  Canvas plain(40, 20), marked(40, 20);
  for (Canvas* c : {&plain, &marked}) {
    SelectObject(c->dc, font_);
    SetBkMode(c->dc, TRANSPARENT);
  }
  RECT r{0, 0, 40, 20};
  DrawTextW(plain.dc, u"x", -1, &r, DT_SINGLELINE);
  DrawTextW(marked.dc, u"&x", -1, &r, DT_SINGLELINE);
  RECT a = plain.InkBox(kWhite), b = marked.InkBox(kWhite);
  EXPECT_GT(b.bottom, a.bottom);  // the underline lies below the letter
  EXPECT_EQ(b.left, a.left);
}

TEST_F(TextTest, EllipsisAndClipping) {
  Canvas cv(200, 20);
  SelectObject(cv.dc, font_);
  SetBkMode(cv.dc, TRANSPARENT);
  const char16_t* text = u"a long caption that does not fit at all";
  RECT r{0, 0, 60, 20};
  DrawTextW(cv.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  RECT ink = cv.InkBox(kWhite);
  EXPECT_GT(ink.right, 30);
  EXPECT_LE(ink.right, 60);
  cv.Fill(kWhite);
  DrawTextW(cv.dc, text, -1, &r, DT_SINGLELINE);  // clipped to the rectangle
  EXPECT_LE(cv.InkBox(kWhite).right, 60);
  cv.Fill(kWhite);
  DrawTextW(cv.dc, text, -1, &r, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(cv.InkBox(kWhite).right, 100);
}

// Texts are laid out once and kept per font; one laid out again, after more texts than are
// kept or after the same text cut to a width, measures as it did the first time.
TEST_F(TextTest, TextsLaidOutAgainMeasureTheSame) {
  Canvas cv(200, 20);
  SelectObject(cv.dc, font_);
  const std::u16string notice = u"公告：欢迎光临 welcome";
  const SIZE first = Extent(cv.dc, notice.c_str());
  std::vector<std::u16string> words;
  std::vector<SIZE> sizes;
  for (int i = 0; i < 40; ++i) {
    words.push_back(u"word" + std::u16string(static_cast<size_t>(i % 7 + 1), u'w'));
    sizes.push_back(Extent(cv.dc, words.back().c_str()));
  }
  for (size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(Extent(cv.dc, words[i].c_str()).cx, sizes[i].cx) << i;
  EXPECT_EQ(Extent(cv.dc, notice.c_str()).cx, first.cx);
  RECT cut{0, 0, 40, 20};
  DrawTextW(cv.dc, notice.c_str(), -1, &cut, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  EXPECT_LE(cv.InkBox(kWhite).right, 40);
  EXPECT_EQ(Extent(cv.dc, notice.c_str()).cx, first.cx);
}

TEST_F(TextTest, TextOutColoursAndBackground) {
  Canvas cv(60, 20);
  SelectObject(cv.dc, font_);
  SetTextColor(cv.dc, RGB(255, 0, 0));
  SetBkColor(cv.dc, RGB(0, 255, 0));
  SIZE s = Extent(cv.dc, u"Hi");
  EXPECT_TRUE(TextOutW(cv.dc, 5, 2, u"Hi", 2));
  EXPECT_EQ(cv.At(5, 2), RGB(0, 255, 0));  // opaque background over the extent
  EXPECT_EQ(cv.At(5 + s.cx - 1, 2 + s.cy - 1), RGB(0, 255, 0));
  EXPECT_EQ(cv.At(5 + s.cx, 2), kWhite);
  bool red = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (GetRValue(cv.At(x, y)) > 200 && GetGValue(cv.At(x, y)) < 80) red = true;
  EXPECT_TRUE(red);
  // ETO_OPAQUE with a reversed rectangle fills it too.
  RECT rr{50, 10, 45, 5};
  ExtTextOutW(cv.dc, 0, 0, ETO_OPAQUE, &rr, nullptr, 0, nullptr);
  EXPECT_EQ(cv.At(47, 7), RGB(0, 255, 0));
}

// A line drawn again is composited from what was rasterised the first time: it looks the same
// wherever it is drawn and however it is clipped, and a text that later takes its place in the
// font's cache draws as itself, not with the old line's pixels.
TEST_F(TextTest, LinesDrawnAgainLookTheSame) {
  const std::u16string notice = u"公告：欢迎光临 welcome";
  auto draw = [&](Canvas& cv, const std::u16string& text, int x, const RECT* clip) {
    SelectObject(cv.dc, font_);
    SetBkMode(cv.dc, TRANSPARENT);
    SetTextColor(cv.dc, RGB(200, 0, 0));
    ExtTextOutW(cv.dc, x, 2, clip ? ETO_CLIPPED : 0, clip, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
  };
  constexpr int kW = 240, kH = 20, kShift = 32;
  Canvas first(kW, kH), again(kW, kH), moved(kW, kH), clipped(kW, kH);
  draw(first, notice, 5, nullptr);
  const RECT drawn = first.InkBox(kWhite);
  ASSERT_FALSE(IsRectEmpty(&drawn));
  draw(again, notice, 5, nullptr);
  draw(moved, notice, 5 + kShift, nullptr);
  const RECT clip{40, 0, 90, kH};
  draw(clipped, notice, 5, &clip);
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      differing += again.At(x, y) != first.At(x, y);
      if (x + kShift < kW) differing += moved.At(x + kShift, y) != first.At(x, y);
      const bool inside = x >= clip.left && x < clip.right;
      differing += clipped.At(x, y) != (inside ? first.At(x, y) : kWhite);
    }
  EXPECT_EQ(differing, 0);

  for (int i = 0; i < 40; ++i) Extent(first.dc, (u"filler" + std::u16string(i + 1, u'x')).c_str());
  Canvas other(kW, kH);
  draw(other, u"ab", 5, nullptr);
  const RECT ink = other.InkBox(kWhite);
  EXPECT_LE(ink.right - ink.left, Extent(other.dc, u"ab").cx + 2);
  Canvas later(kW, kH);
  draw(later, notice, 5, nullptr);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differing += later.At(x, y) != first.At(x, y);
  EXPECT_EQ(differing, 0);
}

// Text that fits is not reported; text shortened to its rectangle, drawn past it or past the
// target's edge is, whichever call drew it; a line wholly outside the target is not.
TEST_F(TextTest, CutTextIsReportedToTheObserver) {
  Canvas cv(60, 40);
  SelectObject(cv.dc, font_);
  std::vector<platform::gdi::CutText> cuts;
  platform::gdi::SetCutTextObserver([&](const platform::gdi::CutText& c) { cuts.push_back(c); });
  RECT wide{0, 0, 60, 20}, narrow{0, 0, 20, 20};
  DrawTextW(cv.dc, u"生日", -1, &wide, DT_SINGLELINE);
  TextOutW(cv.dc, 0, 20, u"ab", 2);
  EXPECT_TRUE(cuts.empty());
  DrawTextW(cv.dc, u"生日快乐", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_TRUE(cuts[0].ellipsized);
  DrawTextW(cv.dc, u"生日快乐", -1, &narrow, DT_SINGLELINE);
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_FALSE(cuts[1].ellipsized);
  EXPECT_EQ(cuts[1].text, "生日快乐");
  EXPECT_GT(cuts[1].ink.right, cuts[1].shown.right);
  TextOutW(cv.dc, 40, 20, u"未找到声音", 5);
  EXPECT_EQ(cuts.size(), 3u);
  TextOutW(cv.dc, 0, 100, u"未找到声音", 5);  // below the target: not drawn at all
  EXPECT_EQ(cuts.size(), 3u);
  platform::gdi::SetCutTextObserver({});
  TextOutW(cv.dc, 40, 20, u"未找到声音", 5);
  EXPECT_EQ(cuts.size(), 3u);
}

}  // namespace
