// A very long line of text the program never met costs the window thread at most a bounded slice
// of work per message: the view lays it out over several of its own messages, shows it whole and
// in order, and whatever needs the whole layout at once still gets it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/ctl/html/html_selection.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"

namespace platform::ctl::slicing_test {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// Words no layout of the process has measured yet: each call gives words of its own.
std::u16string NewWords(size_t count) {
  static size_t next = 0;
  std::u16string text;
  for (size_t i = 0; i < count; ++i, ++next) {
    if (!text.empty()) text += u' ';
    text += u"q";
    for (size_t n = next; n; n /= 26) text += static_cast<char16_t>(u'a' + n % 26);
  }
  return text;
}

std::u16string AllText(const html::HtmlLayout& layout) {
  return html::TextBetween(layout, html::DocumentStart(), html::DocumentEnd(layout));
}

class HtmlSlicingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHtmlViewClass();
    HWND hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    view_ = HtmlView::FromHandle(hwnd);
    // Lines enough to scroll, measured before: they cost the slices nothing.
    for (int i = 0; i < 30; ++i) view_->WriteLine(u"an older line<br>");
    view_->ScrollToEnd();
    harness_.RunUntilIdle();
    before_ = AllText(view_->layout()).size();
  }
  void TearDown() override { DestroyWindow(view_->hwnd()); }

  // Runs the view's messages one at a time until none is left, after each checking that it
  // measured at most `most_words` and keeping what the view shows. Returns how many messages
  // measured words.
  int RunSlices(size_t most_words = HtmlView::kNewWordsPerMessage) {
    int measuring = 0;
    size_t measured = view_->laid_out().words_measured();
    for (int i = 0; i < 1000 && harness_.RunUntilIdle(1) == 1; ++i) {
      const size_t now = view_->laid_out().words_measured();
      EXPECT_LE(now - measured, most_words) << "message " << i;
      if (now != measured) ++measuring;
      measured = now;
      shown_.push_back(AllText(view_->laid_out()));
    }
    EXPECT_FALSE(view_->laying_out());
    return measuring;
  }

  // Every text the view showed is the text it ends with cut after a whole line: after one of
  // `ends` (each line's last word), or what was there before.
  void ExpectWholeLinesInOrder(const std::vector<std::u16string>& ends) {
    const std::u16string all = AllText(view_->layout());
    for (const std::u16string& text : shown_) {
      ASSERT_EQ(all.substr(0, text.size()), text) << "not in the order written";
      std::u16string_view shown(text);
      while (!shown.empty() && (shown.back() == u'\r' || shown.back() == u'\n'))
        shown.remove_suffix(1);
      bool whole = shown.size() <= before_;
      for (const std::u16string& end : ends) whole = whole || shown.ends_with(end);
      EXPECT_TRUE(whole) << "a line shown in part: ..."
                         << Utf16ToUtf8(
                                shown.substr(shown.size() - std::min<size_t>(shown.size(), 40)));
    }
    shown_.clear();
  }

  bool AtTheEnd() {
    return view_->ScrollY() > 0 && view_->ScrollY() == view_->ScrollHeight() - kHeight;
  }

  platform::wnd::Harness harness_;
  HtmlView* view_ = nullptr;
  size_t before_ = 0;  // characters of text shown before the test's lines
  std::vector<std::u16string> shown_;
};

// A line written as the room writes it: a font around the text, a line break after it.
CString Line(const std::u16string& words) {
  return CString(u"<font color=#000080>" + words + u"</font><br>");
}

TEST_F(HtmlSlicingTest, ALineOfThousandsOfNewWordsIsLaidOutOverSeveralMessagesAndEndsAtTheEnd) {
  // With no time to spend, a message takes one step (a batch of words measured, or a block
  // built) and a paint lays nothing out: what a message does stops with its time, not with a
  // count of words.
  view_->set_layout_budget_ns(0);
  const std::u16string last = NewWords(1);
  const size_t before = view_->laid_out().words_measured();
  view_->WriteLine(Line(NewWords(3000) + u" " + last));
  view_->ScrollToEnd();
  EXPECT_LE(view_->laid_out().words_measured() - before, html::HtmlLayout::kMeasureBatch);
  EXPECT_TRUE(view_->laying_out());
  // A paint meanwhile shows what is laid out, and lays out nothing it has no time for.
  const size_t painted = view_->laid_out().words_measured();
  platform::wnd::PaintTree(view_->hwnd());
  EXPECT_EQ(view_->laid_out().words_measured(), painted);
  const int slices = RunSlices(html::HtmlLayout::kMeasureBatch);
  EXPECT_GE(slices, static_cast<int>(3000 / html::HtmlLayout::kMeasureBatch) - 2);
  EXPECT_GE(view_->laid_out().words_measured() - before, 3001u);
  EXPECT_TRUE(AtTheEnd());
  ExpectWholeLinesInOrder({last});
  EXPECT_TRUE(AllText(view_->layout()).find(last) != std::u16string::npos);
}

TEST_F(HtmlSlicingTest, LinesWrittenQuicklyComeOutWholeInOrderAndTheReaderKeepsHisPlace) {
  // Written one after the other before the view ran a message, each asked to the end.
  std::vector<std::u16string> ends;
  for (int i = 0; i < 3; ++i) {
    ends.push_back(NewWords(1));
    view_->WriteLine(Line(NewWords(700) + u" " + ends.back()));
    view_->ScrollToEnd();
  }
  RunSlices();
  ExpectWholeLinesInOrder(ends);
  EXPECT_TRUE(AtTheEnd());
  const std::u16string all = AllText(view_->layout());
  EXPECT_LT(all.find(ends[0]), all.find(ends[1]));
  EXPECT_LT(all.find(ends[1]), all.find(ends[2]));

  // Old lines dropped while a line waits: the line still comes out whole, at the end.
  ends.push_back(NewWords(1));
  view_->WriteLine(Line(NewWords(700) + u" " + ends.back()));
  view_->ScrollToEnd();
  ASSERT_TRUE(view_->laying_out());
  ASSERT_TRUE(view_->DropOldestLines(10));
  before_ = 0;  // the older lines left are no longer all that was there before
  RunSlices();
  ExpectWholeLinesInOrder(ends);
  EXPECT_TRUE(AtTheEnd());

  // A reader who scrolled up stays where he is while a line is laid out below, and what he
  // selected stays selected.
  view_->ScrollTo(40);
  view_->SelectAll();
  const std::u16string selected = view_->SelectedText();
  view_->WriteLine(Line(NewWords(700)));
  RunSlices();
  EXPECT_EQ(view_->ScrollY(), 40);
  EXPECT_EQ(view_->SelectedText(), selected);
}

TEST_F(HtmlSlicingTest, WhatNeedsTheLayoutAtOnceGetsItWholeInTheMiddleOfALine) {
  struct Request {
    const char* name;
    std::function<void(HtmlView*)> ask;
  } requests[] = {
      {"layout", [](HtmlView* v) { v->layout(); }},
      {"scroll height", [](HtmlView* v) { v->ScrollHeight(); }},
      {"links", [](HtmlView* v) { v->Links(); }},
      {"select all", [](HtmlView* v) { v->SelectAll(); }},
      {"hit test",
       [](HtmlView* v) {
         v->ElementAt(POINT{10, 10});
       }},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    const std::u16string last = NewWords(1);
    view_->WriteLine(Line(NewWords(1500) + u" " + last));
    view_->ScrollToEnd();
    harness_.RunUntilIdle(1);
    ASSERT_TRUE(view_->laying_out());
    request.ask(view_);
    EXPECT_FALSE(view_->laying_out());
    const std::u16string all = AllText(view_->laid_out());
    EXPECT_NE(all.find(last), std::u16string::npos);
    // Asked to the end, the view is there when the line is laid out, however it was finished.
    EXPECT_TRUE(AtTheEnd());
    harness_.RunUntilIdle();
    view_->ClearSelection();
  }
  // Copy takes the whole line as well.
  const std::u16string last = NewWords(1);
  view_->WriteLine(Line(NewWords(1500) + u" " + last));
  view_->ScrollToEnd();
  view_->SelectAll();
  EXPECT_NE(view_->SelectedText().find(last), std::u16string::npos);
}

TEST_F(HtmlSlicingTest, ALineOfKnownWordsIsLaidOutWithoutMeasuringAgain) {
  const std::u16string words = NewWords(3000);
  view_->WriteLine(Line(words));
  view_->ScrollToEnd();
  RunSlices();
  // Written again, its words are all known: it is laid out at once, or by the view's next
  // message when building it would take the writer past its budget, measuring nothing.
  const size_t before = view_->laid_out().words_measured();
  view_->WriteLine(Line(words));
  view_->ScrollToEnd();
  harness_.RunUntilIdle();
  EXPECT_FALSE(view_->laying_out());
  EXPECT_EQ(view_->laid_out().words_measured(), before);
  EXPECT_TRUE(AtTheEnd());
}

TEST_F(HtmlSlicingTest, AViewNoOneSeesLaysNothingOutUntilItIsShown) {
  ShowWindow(view_->hwnd(), SW_HIDE);
  const size_t layouts = view_->laid_out().layouts_done();
  const size_t measured = view_->laid_out().words_measured();
  const std::u16string last = NewWords(1);
  for (int i = 0; i < 20; ++i) {
    view_->WriteLine(Line(NewWords(50) + (i == 19 ? u" " + last : u"")));
    view_->ScrollToEnd();
  }
  harness_.RunUntilIdle();
  EXPECT_EQ(view_->laid_out().layouts_done(), layouts);
  EXPECT_EQ(view_->laid_out().words_measured(), measured);
  // Shown, it lays its lines out from its first paint on, a slice a message, and ends at the end.
  ShowWindow(view_->hwnd(), SW_SHOW);
  platform::wnd::PaintTree(view_->hwnd());
  RunSlices();
  EXPECT_TRUE(AtTheEnd());
  EXPECT_NE(AllText(view_->laid_out()).find(last), std::u16string::npos);
}

}  // namespace
}  // namespace platform::ctl::slicing_test
