// <marquee> in the HTML view: offsets per tick of the virtual clock by direction, amount and
// delay, loops, and repainting only the marquee's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/tick_clock.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"

namespace platform::ctl {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kBoxWidth = kWidth - HtmlView::kScrollBarWidth;

class HtmlMarqueeTest : public ::testing::Test {
 protected:
  HtmlView* NewView(const std::u16string& marquee) {
    RegisterHtmlViewClass();
    HWND hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    HtmlView* view = HtmlView::FromHandle(hwnd);
    view->Write(CString(u"<body style=\"margin:0\"><dt style=\"height:30px\">above</dt>" + marquee +
                        u"<dt>below</dt>"));
    harness_.RunUntilIdle();
    return view;
  }
  int Offset(HtmlView* view) {
    const auto marquees = view->Marquees();
    EXPECT_EQ(marquees.size(), 1u);
    return marquees.empty() ? 0 : marquees[0].offset;
  }
  int Extent(HtmlView* view) {
    const html::HtmlLayout& layout = view->layout();
    for (size_t b : layout.MarqueeBlocks()) return layout.block_marquees(b).at(0).extent;
    return 0;
  }

  platform::wnd::Harness harness_;
};

TEST_F(HtmlMarqueeTest, ContentMovesByItsAmountEveryDelayInItsDirection) {
  struct Case {
    const char* name;
    std::u16string marquee;
    bool starts_right;  // else it starts left of the box, as far as its content reaches
    int ms_per_step;
    int step;  // pixels, signed
  };
  const Case cases[] = {
      {"the defaults: left, 6 pixels every 85 ms", u"<marquee>some moving words</marquee>", true,
       85, -6},
      {"right, 2 pixels every 100 ms",
       u"<marquee direction=right scrollamount=2 "
       u"scrolldelay=100>words</marquee>",
       false, 100, 2},
      {"a delay below 60 ms is 60 ms", u"<marquee scrollamount=2 scrolldelay=1>words</marquee>",
       true, 60, -2},
      {"... unless truespeed", u"<marquee scrollamount=1 scrolldelay=20 truespeed>w</marquee>",
       true, 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlView* view = NewView(c.marquee);
    const int start = c.starts_right ? kBoxWidth : -Extent(view);
    EXPECT_GT(Extent(view), 0);
    EXPECT_EQ(Offset(view), start);
    harness_.Advance(c.ms_per_step - 1);
    EXPECT_EQ(Offset(view), start);
    harness_.Advance(1);
    EXPECT_EQ(Offset(view), start + c.step);
    harness_.Advance(10 * c.ms_per_step);
    EXPECT_EQ(Offset(view), start + 11 * c.step);
    DestroyWindow(view->hwnd());
  }
}

TEST_F(HtmlMarqueeTest, ItComesRoundUntilItsLoopsAreDoneAndRepaintsOnlyItsBox) {
  HtmlView* view = NewView(
      u"<marquee loop=2 scrollamount=50 scrolldelay=100 "
      u"height=20>round</marquee>");
  const int extent = Extent(view);
  // Out at the left after this many steps, then in again from the right.
  const int steps_per_round = (kBoxWidth + extent + 49) / 50;
  harness_.Advance(100 * steps_per_round);
  EXPECT_EQ(Offset(view), kBoxWidth);
  EXPECT_TRUE(view->Marquees()[0].running);
  harness_.Advance(100 * steps_per_round);
  EXPECT_FALSE(view->Marquees()[0].running);
  const int stopped = Offset(view);
  harness_.Advance(1000);
  EXPECT_EQ(Offset(view), stopped);

  // A short text in a long box: only where it was and where it is now is painted again.
  HtmlView* moving = NewView(u"<marquee scrolldelay=100 height=20>on</marquee>");
  platform::wnd::PaintTree(moving->hwnd());
  const int before = Offset(moving);
  platform::VirtualClock::Advance(100);
  SendMessageW(moving->hwnd(), WM_TIMER, HtmlView::kMarqueeTimer, 0);
  const int after = Offset(moving);
  RECT dirty{};
  ASSERT_TRUE(GetUpdateRect(moving->hwnd(), &dirty, FALSE));
  const int on = Extent(moving);
  EXPECT_LE(dirty.left, std::max(0, after));
  EXPECT_GE(dirty.right, std::min(kBoxWidth, before + on));
  EXPECT_LT(dirty.right - dirty.left, kBoxWidth / 2);
  EXPECT_EQ(dirty.top, 30);
  EXPECT_EQ(dirty.bottom, 50);
}

// Painting only the moved part leaves the picture a whole repaint gives, step after step and
// when the content comes round again, in every direction. Across, plain content over the
// background is copied from one drawing of it; what else shows in the box is drawn each step.
TEST_F(HtmlMarqueeTest, RepaintingWhatMovedLeavesNoTrace) {
  struct Case {
    const char* direction;
    std::u16string content;
    std::u16string around;  // an element the marquee is put in, if any
    bool copied;
  };
  const std::u16string text = u"<i>Wf</i> <b>moving</b> text";
  const Case cases[] = {
      {"left", text, u"", true},
      {"right", text, u"", true},
      {"up", text, u"", false},
      {"down", text, u"", false},
      {"left", u"<span style=\"background-color:#00ff00\">on green</span> and not", u"", true},
      {"left", text + u" <img src=\"missing.png\" width=8 height=8>", u"", false},
      {"left", text, u"div style=\"background-color:#ff0000\"", false},
  };
  for (const Case& c : cases) {
    const std::u16string direction(c.direction,
                                   c.direction + std::char_traits<char>::length(c.direction));
    SCOPED_TRACE(std::string(c.direction) + (c.copied ? ", copied: " : ", drawn: ") +
                 std::string(c.content.begin(), c.content.end()).substr(0, 40));
    const std::u16string marquee = u"<marquee scrollamount=7 scrolldelay=60 height=40 direction=" +
                                   direction + u">" + c.content + u"</marquee>";
    HtmlView* view =
        NewView(c.around.empty() ? marquee : u"<" + c.around + u">" + marquee + u"</div>");
    HWND hwnd = view->hwnd();
    platform::wnd::PaintTree(hwnd);
    for (int step = 0; step < 70; ++step) {
      harness_.Advance(60);
      platform::wnd::PaintTree(hwnd);
      if (step % 10 != 9) continue;
      int width = 0, height = 0, stride = 0;
      const uint32_t* pixels = platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd),
                                                            &width, &height, &stride);
      ASSERT_NE(pixels, nullptr);
      const std::vector<uint32_t> stepped(pixels, pixels + height * stride / 4);
      InvalidateRect(hwnd, nullptr, FALSE);
      platform::wnd::PaintTree(hwnd);
      const std::vector<uint32_t> whole(pixels, pixels + height * stride / 4);
      ASSERT_TRUE(stepped == whole) << "step " << step;
    }
    EXPECT_EQ(view->marquee_paints_copied() >= 70, c.copied) << view->marquee_paints_copied();
    // A selection is drawn over the text: the steps are drawn again while there is one.
    if (c.copied) {
      view->SelectAll();
      const size_t copied = view->marquee_paints_copied();
      harness_.Advance(60 * 5);
      platform::wnd::PaintTree(hwnd);
      EXPECT_EQ(view->marquee_paints_copied(), copied);
    }
    DestroyWindow(hwnd);
  }
}

// Floated blocks sit side by side in rows as wide as their content; what follows them, and the
// box around them, start below them. A strip of a fixed height (a banner of 60 pixels) shows
// its floated picture and text on one line, every line of the text inside the strip.
TEST_F(HtmlMarqueeTest, FloatsSitSideBySideAndABannerShowsItsTextWhole) {
  RegisterHtmlViewClass();
  struct Piece {
    const char16_t* text;
    int left, right;  // where the text's first fragment may start (inclusive bounds)
    int top_from, bottom_to;
  };
  struct Case {
    const char* name;
    int width, height;
    std::u16string page;
    std::vector<Piece> pieces;
  };
  // The banner's page as the site's gift broadcast writes it: a float of 60 pixels with a
  // padding of 1, a marquee, a floated picture of 48 x 40 and a floated text with a padding of
  // 20 (its style attribute, unquoted, ends at the first space).
  const std::u16string banner =
      u"<head><style>body {margin:0;padding:0;font-size:16px;color:#ff0072}.bar{float:left;"
      u"margin:0;padding:1px;height:60px;background:#fff8e0}</style></head><body scroll=no>"
      u"<div class=bar><div overflow:hidden><marquee scrollamount=2 scrolldelay=1><div "
      u"style=\"float:left\"><img width=48 height=40 src=gift.gif></div><div "
      u"style=float:left;padding:20px 0 0 15px;vertical-align:middle;\"><b>someone sent a "
      u"gift</b><font color=#000000>(02:00)</font></div></marquee></div></div></body>";
  const Case cases[] = {
      {"the gift banner",
       495,
       60,
       banner,
       {{u"someone", 1 + 48 + 20, 1 + 48 + 20, 1, 60}, {u"(02:00)", 1 + 48 + 20, 100000, 1, 60}}},
      {"left and right floats, a float too wide for the row, then a block",
       300,
       200,
       u"<body style=\"margin:0\"><div><div style=\"float:left\">one</div><div "
       u"style=\"float:left;padding:0 0 0 10px\">two</div><div style=\"float:right\">three</div>"
       u"<div style=\"float:left;width:250px\">four</div></div><div>below</div></body>",
       {{u"one", 0, 0, 0, 20},
        {u"two", 20, 60, 0, 20},
        {u"three", 150, 300, 0, 20},
        {u"four", 0, 0, 12, 40},
        {u"below", 0, 0, 24, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, c.width,
                                c.height, nullptr, nullptr, nullptr, nullptr);
    HtmlView* view = HtmlView::FromHandle(hwnd);
    view->Write(CString(c.page));
    harness_.RunUntilIdle();
    const html::HtmlLayout& layout = view->layout();
    for (const Piece& piece : c.pieces) {
      SCOPED_TRACE(Utf16ToUtf8(piece.text));
      bool found = false;
      for (size_t b = 0; b < layout.block_count() && !found; ++b)
        for (const html::Fragment& f : layout.block_fragments(b)) {
          if (f.kind != html::Fragment::Kind::kText || f.text.find(piece.text) != 0) continue;
          found = true;
          const int top = layout.block_top(b) + f.rect.top;
          const int bottom = layout.block_top(b) + f.rect.bottom;
          EXPECT_GE(f.rect.left, piece.left);
          EXPECT_LE(f.rect.left, piece.right);
          EXPECT_GE(top, piece.top_from);
          EXPECT_LE(bottom, piece.bottom_to);
          break;
        }
      EXPECT_TRUE(found);
    }
    DestroyWindow(hwnd);
  }
}

}  // namespace
}  // namespace platform::ctl
