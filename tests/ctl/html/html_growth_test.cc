// The HTML view as a chat log grows: style blocks that lines carry, long unbroken words, and
// the fonts and pictures the view keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/image.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "tests/test_output.h"
#include "tests/test_patience.h"

namespace platform::ctl {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

class HtmlGrowthTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterHtmlViewClass(); }
  void TearDown() override {
    for (HWND hwnd : windows_) DestroyWindow(hwnd);
  }

  HtmlView* NewView() {
    HWND hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(hwnd);
    windows_.push_back(hwnd);
    return HtmlView::FromHandle(hwnd);
  }

  std::vector<uint32_t> Snapshot(HtmlView* view) {
    InvalidateRect(view->hwnd(), nullptr, FALSE);
    platform::wnd::PaintTree(view->hwnd());
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(view->hwnd()), &w, &h, &stride);
    std::vector<uint32_t> out;
    if (!px) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(px[static_cast<size_t>(y) * (stride / 4) + x]);
    return out;
  }

  int RedPixels(HtmlView* view) {
    int n = 0;
    for (uint32_t v : Snapshot(view))
      if ((v & 0xFFFFFF) == 0xFF0000) ++n;
    return n;
  }

  platform::wnd::Harness harness_;
  std::vector<HWND> windows_;
};

// The room's line template: the same <style> block in front of every line.
const char16_t kTemplateLine[] =
    u"<style type=\"text/css\">a {color:#0090FF}a:hover {color:#0090FF}</style>"
    u"<font style=\"font-size:13px\" color=\"#0090FF\">您 对 <a href=?userid=7&nick=x&>42</a> "
    u"说：</font>hello<br>";

struct GrowthCase {
  const char* name;
  std::vector<std::u16string> writes;
  bool no_full_restyle_after_first;  // after the first write that carries a style block
};

std::vector<GrowthCase> GrowthCases() {
  std::vector<GrowthCase> cases;
  GrowthCase repeated{"the same style block on 500 lines", {u"<body style=\"margin:2px\">"}, true};
  for (int i = 0; i < 500; ++i) repeated.writes.push_back(kTemplateLine);
  cases.push_back(repeated);

  GrowthCase competing{"two blocks that compete, alternately", {}, false};
  for (int i = 0; i < 20; ++i)
    competing.writes.push_back(
        i % 2 ? u"<style>.n{color:#0000ff}</style><font class=n>xx</font><br>"
              : u"<style>.n{color:#ff0000}</style><font class=n>xx</font><br>");
  cases.push_back(competing);

  GrowthCase own_class{"two blocks for links of their own class, alternately", {}, true};
  for (int i = 0; i < 20; ++i)
    own_class.writes.push_back(
        i % 2 ? u"<style>a.b1{color:#0000ff}</style><a class=b1 href=x>one</a> text<br>"
              : u"<style>a.b2{color:#ff0000}</style><a class=b2 href=y>two</a> text<br>");
  cases.push_back(own_class);

  GrowthCase unrelated{"blocks for other elements", {}, true};
  for (int i = 0; i < 20; ++i)
    unrelated.writes.push_back(u"<style>.c" + Utf8ToUtf16(std::to_string(i)) +
                               u"{color:#ff0000}</style><font class=c" +
                               Utf8ToUtf16(std::to_string(i)) + u">line</font><br>");
  cases.push_back(unrelated);

  GrowthCase later_rule{"a later rule for old links", {}, false};
  for (int i = 0; i < 30; ++i) later_rule.writes.push_back(u"<a href=x>link</a> text<br>");
  later_rule.writes.push_back(u"<style>a{color:#00a000;font-size:20px}</style>");
  later_rule.writes.push_back(u"<a href=y>last</a><br>");
  cases.push_back(later_rule);

  cases.push_back(
      {"a style element across writes",
       {u"<font class=q>a</font><br><style>.q{color:#ff",
        u"0000}</style><font class=q>b</font><br>", u"<style>.q{color:#0000ff}</style>"},
       false});
  return cases;
}

TEST_F(HtmlGrowthTest, StyledLinesRenderAsAFreshDocumentAndRestyleOnlyWhatTheyMust) {
  for (const GrowthCase& c : GrowthCases()) {
    SCOPED_TRACE(c.name);
    HtmlView* grown = NewView();
    HtmlView* fresh = NewView();
    std::u16string whole;
    size_t full_after_first = 0;
    bool styled = false;
    for (const std::u16string& w : c.writes) {
      const size_t laid_out = grown->layout().layouts_done();
      grown->Write(CString(w));
      whole += w;
      const bool carries_style = w.find(u"<style") != std::u16string::npos;
      if (styled && c.no_full_restyle_after_first) {
        EXPECT_EQ(grown->document().full_restyles(), full_after_first);
        // A line that ends with <br> is a block of its own: only it is laid out.
        EXPECT_EQ(grown->layout().layouts_done(), laid_out + 1);
      }
      if (carries_style && !styled) {
        grown->layout();
        styled = true;
        full_after_first = grown->document().full_restyles();
      }
    }
    fresh->Write(CString(whole));
    EXPECT_EQ(grown->layout().height(), fresh->layout().height());
    EXPECT_EQ(grown->layout().block_count(), fresh->layout().block_count());
    EXPECT_EQ(Snapshot(grown), Snapshot(fresh)) << "top";
    grown->ScrollToEnd();
    fresh->ScrollToEnd();
    EXPECT_EQ(Snapshot(grown), Snapshot(fresh)) << "end";
  }
}

TEST_F(HtmlGrowthTest, AMovedRuleLaysOutAgainOnlyTheLinesItReachesAndMeasuresNoWordAgain) {
  HtmlView* view = NewView();
  for (int i = 0; i < 40; ++i)
    view->Write(CString(i % 4 ? u"<font>plain words here</font><br>"
                              : u"<style>.n{color:#ff0000}</style><font class=n>red "
                                u"words</font><br>"));
  view->Write(u"<style>.n{color:#0000ff;font-size:20px}</style><font class=n>big</font><br>");
  html::HtmlLayout& layout = view->layout();
  const size_t full = view->document().full_restyles();
  const size_t laid_out = layout.layouts_done();
  const size_t measured = layout.words_measured();
  const int height = layout.height();
  // The first block again, out of order: the eleven lines of class n (ten old, one new) change,
  // the thirty plain ones do not.
  view->Write(u"<style>.n{color:#ff0000}</style><font class=n>red words</font><br>");
  EXPECT_EQ(view->layout().layouts_done(), laid_out + 12);
  EXPECT_EQ(view->document().full_restyles(), full);
  EXPECT_EQ(layout.words_measured(), measured) << "every word was measured before";
  EXPECT_GT(layout.height(), height);
  EXPECT_GT(RedPixels(view), 0);
}

TEST_F(HtmlGrowthTest, ALongUnbrokenWordIsBrokenInLinearTimeAndKeptWhole) {
  struct Case {
    const char* name;
    std::u16string word;
  };
  const Case cases[] = {
      {"5,000 letters", std::u16string(5000, u'x')},
      {"1,500 pictographs outside the basic plane",
       [] {
         std::u16string w;
         for (int i = 0; i < 1500; ++i) w += u"\U0001F600";
         return w;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlView* view = NewView();
    view->Write(CString(u"<body style=\"margin:0\">a " + c.word + u" b"));
    const auto start = std::chrono::steady_clock::now();
    const html::HtmlLayout& layout = view->layout();
    // Breaking by re-measuring the rest took minutes; what it takes now is for the eye only (a
    // busy machine stretches it), and a return to minutes ends the program at its time limit.
    std::printf("%s broken in %.1f ms\n", c.name,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    std::u16string drawn;
    for (size_t b = 0; b < layout.block_count(); ++b) {
      for (const html::Fragment& f : layout.block_fragments(b)) {
        if (f.kind != html::Fragment::Kind::kText) continue;
        EXPECT_LE(f.rect.right, kWidth - HtmlView::kScrollBarWidth);
        ASSERT_FALSE(f.text.empty());
        EXPECT_FALSE(f.text.back() >= 0xD800 && f.text.back() <= 0xDBFF) << "a pair split";
        drawn += f.text;
      }
    }
    // Spaces where a line ends are not drawn; every other unit is, once and in order.
    std::u16string expected = u"a" + c.word + u"b";
    drawn.erase(std::remove(drawn.begin(), drawn.end(), u' '), drawn.end());
    EXPECT_TRUE(drawn == expected) << drawn.size() << " units drawn of " << expected.size();
  }
}

TEST_F(HtmlGrowthTest, FontsAndPicturesStayWithinTheirBounds) {
  const std::string folder = plinovo_test::MakeTestFolder("html_growth");
  ASSERT_FALSE(folder.empty());
  HBITMAP red = CreateBitmap(2, 2, 1, 32, nullptr);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, red);
    RECT all{0, 0, 2, 2};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  HtmlView* view = NewView();
  view->Write(u"<body style=\"margin:0\">");
  const int pictures = static_cast<int>(HtmlView::kMaxImages) + 60;
  for (int i = 0; i < pictures; ++i) {
    const std::string path = folder + "/p" + std::to_string(i) + ".png";
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(red, path));
    view->Write(CString(
        Utf8ToUtf16("<img src=\"file://" + path + "\" width=20 height=20><font style=\"font-size:" +
                    std::to_string(8 + i % 40) + "px" + (i / 40 % 2 ? ";font-weight:bold" : "") +
                    (i / 80 % 2 ? ";font-style:italic" : "") + "\">x</font><br>")));
    view->layout();
  }
  DeleteObject(red);
  // The pictures are read on the view's worker: the view is laid out and painted until none is
  // on its way (a picture on its way is kept until it arrives).
  auto settle = [&] {
    for (int round = 0; round < 20; ++round) {
      view->layout();
      RedPixels(view);
      if (view->pictures_pending() == 0) return true;
      harness_.RunUntil([&] { return view->pictures_pending() == 0; },
                        plinovo_test::PatientMs(10000));
    }
    return false;
  };
  ASSERT_TRUE(settle());
  EXPECT_LE(view->layout().font_count(), html::HtmlLayout::kMaxFonts);
  EXPECT_LE(view->image_count(), HtmlView::kMaxImages);
  EXPECT_LE(view->image_bytes(), platform::gdi::kPictureBudgetBytes);
  // Pictures and fonts that were let go come back when they are shown again.
  view->ScrollTo(0);
  ASSERT_TRUE(settle());
  EXPECT_GT(RedPixels(view), 20 * 20);
  view->ScrollToEnd();
  ASSERT_TRUE(settle());
  EXPECT_GT(RedPixels(view), 20 * 20);
  EXPECT_LE(view->layout().font_count(), html::HtmlLayout::kMaxFonts);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace platform::ctl

namespace platform::ctl {
namespace {

// A chat line of about `length` characters of words (or of one unbroken word) with `faces`
// pictures of a given size among them.
std::u16string ChatLine(int n, size_t length, int faces, bool words) {
  std::u16string line = u"<dt><font color=\"#0090FF\">bot(" + Utf8ToUtf16(std::to_string(n)) +
                        u") 说：</font><font face=\"SimSun\" color=\"#000000\">";
  std::u16string text;
  while (text.size() < length) text += words ? u"lorem 你好 ipsum " : u"abcdefghij";
  text.resize(length);
  for (int f = 0; f < faces; ++f) {
    const size_t at = text.size() * static_cast<size_t>(f) / static_cast<size_t>(faces);
    text.insert(at, u"<img src=\"face/" + Utf8ToUtf16(std::to_string(f % 10)) +
                        u".gif\" width=24 height=24>");
  }
  return line + text + u"</font></dt>";
}

TEST_F(HtmlGrowthTest, DroppedLinesGoInPlaceAndTheKeptOnesAreNeitherParsedNorLaidOutAgain) {
  struct Line {
    const char* name;
    size_t length;
    int faces;
    bool words;
  };
  const Line lines[] = {
      {"short", 40, 0, true},
      {"4,000 characters of words", 4000, 0, true},
      {"4,000 characters unbroken", 4000, 0, false},
      {"4,000 characters with 40 faces", 4000, 40, true},
  };
  const int limits[] = {20, 80};
  for (const Line& l : lines) {
    for (const int limit : limits) {
      SCOPED_TRACE(std::string(l.name) + ", limit " + std::to_string(limit));
      HtmlView* log = NewView();
      const std::u16string header = u"<body style=\"margin:0;padding:5px\">";
      log->Write(CString(header));
      for (int i = 0; i < limit; ++i)
        log->WriteLine(CString(ChatLine(i, l.length, l.faces, l.words)));
      log->ScrollToEnd();
      ASSERT_EQ(log->line_count(), static_cast<size_t>(limit));
      const int drop = limit / 4;
      const size_t laid_out = log->layout().layouts_done();
      const uint64_t parsed = html::HtmlDocument::BytesParsedOnThisThread();
      const uint64_t copied = log->document().source().bytes_copied();
      const html::HtmlNode* kept_node =
          log->document().body().children.at(log->document().body().children.size() - 1).get();
      // A view keeps hundreds of such lines: their boxes keep no room to grow.
      for (size_t b = 0; b < log->layout().block_count(); ++b) {
        const std::vector<html::Fragment>& fragments = log->layout().block_fragments(b);
        ASSERT_EQ(fragments.capacity(), fragments.size()) << "block " << b;
        for (const html::Fragment& f : fragments)
          ASSERT_LE(f.text.capacity(), std::max(f.text.size(), std::u16string().capacity()));
      }
      ASSERT_TRUE(log->DropOldestLines(static_cast<size_t>(drop)));
      EXPECT_EQ(log->line_count(), static_cast<size_t>(limit - drop));
      // Each kept line can be had back as written (to write it again).
      for (int i = 0; i < limit - drop; ++i)
        ASSERT_EQ(log->LineSource(static_cast<size_t>(i)),
                  CString(ChatLine(drop + i, l.length, l.faces, l.words)))
            << "line " << i;
      EXPECT_EQ(log->LineSource(static_cast<size_t>(limit - drop)), CString());
      EXPECT_EQ(log->layout().layouts_done(), laid_out) << "a kept line was laid out again";
      EXPECT_EQ(html::HtmlDocument::BytesParsedOnThisThread(), parsed) << "parsed again";
      EXPECT_EQ(log->document().source().bytes_copied(), copied) << "a kept line's text copied";
      EXPECT_EQ(log->document().body().children.back().get(), kept_node);
      // The next line is the only one parsed and laid out.
      const std::u16string next = ChatLine(limit, l.length, l.faces, l.words);
      log->WriteLine(CString(next));
      log->ScrollToEnd();
      EXPECT_EQ(html::HtmlDocument::BytesParsedOnThisThread() - parsed, Utf16ToUtf8(next).size());
      EXPECT_EQ(log->document().source().bytes_copied() - copied, Utf16ToUtf8(next).size());
      EXPECT_EQ(log->layout().layouts_done(), laid_out + 1);

      // As if the kept lines had been written afresh: the same source, boxes and pixels.
      HtmlView* fresh = NewView();
      std::u16string whole = header;
      for (int i = drop; i <= limit; ++i) whole += ChatLine(i, l.length, l.faces, l.words);
      fresh->Write(CString(whole));
      fresh->ScrollToEnd();
      EXPECT_EQ(log->Source(), CString(whole));
      ASSERT_EQ(log->layout().block_count(), fresh->layout().block_count());
      for (size_t b = 0; b < fresh->layout().block_count(); ++b) {
        ASSERT_EQ(log->layout().block_top(b), fresh->layout().block_top(b)) << "block " << b;
        ASSERT_EQ(log->layout().block_height(b), fresh->layout().block_height(b));
      }
      EXPECT_EQ(log->layout().height(), fresh->layout().height());
      EXPECT_EQ(log->ScrollY(), fresh->ScrollY());
      EXPECT_EQ(Snapshot(log), Snapshot(fresh));
      DestroyWindow(log->hwnd());
      DestroyWindow(fresh->hwnd());
      windows_.resize(windows_.size() - 2);
    }
  }
}

TEST_F(HtmlGrowthTest, LinesAreDroppedOnlyBetweenClosedElementsAndTheReaderKeepsHisPlace) {
  // An element left open across a line start: those lines cannot be cut off.
  HtmlView* open = NewView();
  open->WriteLine(u"<font color=red>one<br>");
  open->WriteLine(u"two</font><br>");
  open->WriteLine(u"three<br>");
  EXPECT_FALSE(open->DropOldestLines(1));
  EXPECT_EQ(open->line_count(), 3u);
  // What the owner writes again then: each line as written, open element or not.
  EXPECT_EQ(open->LineSource(0), CString(u"<font color=red>one<br>"));
  EXPECT_EQ(open->LineSource(1), CString(u"two</font><br>"));
  // Both lines go together: the second closed what the first opened.
  EXPECT_TRUE(open->DropOldestLines(2));
  EXPECT_EQ(open->Source(), CString(u"three<br>"));
  EXPECT_EQ(open->LineSource(0), CString(u"three<br>"));

  // A reader scrolled up keeps looking at the same line; a selection in a kept line stays on it.
  HtmlView* log = NewView();
  for (int i = 0; i < 40; ++i)
    log->WriteLine(CString(u"<dt>w" + Utf8ToUtf16(std::to_string(i)) + u" line</dt>"));
  const int line_height = log->layout().block_height(0);
  ASSERT_GT(line_height, 0);
  log->ScrollTo(20 * line_height);
  // A double click on the line shown at the top selects its first word.
  const LPARAM at = MAKELPARAM(log->layout().block_fragments(20).at(0).rect.left + 2,
                               log->layout().block_top(20) - log->ScrollY() + line_height / 2);
  SendMessageW(log->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(log->hwnd(), WM_LBUTTONUP, 0, at);
  ASSERT_EQ(log->SelectedText(), u"w20");
  const int top = log->layout().block_top(20) - log->ScrollY();
  ASSERT_TRUE(log->DropOldestLines(10));
  EXPECT_EQ(log->layout().block_top(10) - log->ScrollY(), top);
  EXPECT_EQ(log->SelectedText(), u"w20");
}

}  // namespace
}  // namespace platform::ctl
