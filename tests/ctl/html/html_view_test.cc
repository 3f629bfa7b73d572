// The HTML view window: what it paints, its links and clicks, scrolling, navigation to local
// files and to pages served on loopback, pictures, focus and typing.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/image.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_counts.h"
#include "platform/wnd/input.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "tests/counting_site.h"
#include "tests/decoder_watch.h"
#include "tests/large_faces.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/picture_encoders.h"
#include "tests/resident_memory.h"
#include "tests/test_output.h"
#include "tests/test_patience.h"
#include "tests/trickle_servers.h"

namespace platform::ctl {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

class RecordingClient : public HtmlViewClient {
 public:
  bool BeforeNavigate(const CString& url) override {
    navigations.push_back(Utf16ToUtf8(url.view()));
    return cancel;
  }
  void ContextMenu(int kind, POINT) override { menus.push_back(kind); }
  void DocumentComplete(const CString& url) override {
    completed.push_back(Utf16ToUtf8(url.view()));
  }
  bool cancel = false;
  std::vector<std::string> navigations;
  std::vector<int> menus;
  std::vector<std::string> completed;
};

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHtmlViewClass();
    hwnd_ = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd_);
    view_ = HtmlView::FromHandle(hwnd_);
    ASSERT_TRUE(view_);
    view_->SetClient(&client_);
  }

  COLORREF Pixel(int x, int y) {
    platform::wnd::PaintTree(hwnd_);
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd_), &w, &h, &stride);
    if (!px || x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
    const uint32_t v =
        px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + static_cast<size_t>(x)];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }

  // Paints the window and returns its surface's pixels row by row, the stride's padding left out.
  std::vector<uint32_t> PaintedPixels() {
    platform::wnd::PaintTree(hwnd_);
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd_), &w, &h, &stride);
    std::vector<uint32_t> out;
    for (int y = 0; px && y < h; ++y)
      out.insert(out.end(), px + static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4),
                 px + static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + w);
    return out;
  }

  // How many pixels of the client rectangle `r` the predicate accepts.
  template <typename Pred>
  int Count(RECT r, Pred pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (pred(Pixel(x, y))) ++n;
    return n;
  }

  // Runs the loop until the view's page (and pictures) arrived; real time, bounded.
  void WaitForFetches(const std::function<bool()>& done) {
    for (int i = 0; i < 500 * plinovo_test::Patience() && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      harness_.RunUntilIdle();
    }
    harness_.RunUntilIdle();
  }

  platform::wnd::Harness harness_;
  RecordingClient client_;
  HWND hwnd_ = nullptr;
  HtmlView* view_ = nullptr;
};

bool Reddish(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 110 && GetBValue(c) < 110; }
bool Bluish(COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 110 && GetGValue(c) < 110; }

const char16_t kPageHeader[] =
    u"<meta http-equiv=Content-Type content=text/html; charset=UTF-8/><body "
    u"style=\"background-color: "
    u"#F8F8F8;\"><style type=text/css>body {margin:0;padding:5px}font{word-break:break-all; "
    u"table-layout:fixed}a.blue {color:#0090FF}a.blue:hover{color:#0090FF}</style></body>";

TEST_F(HtmlViewTest, ChatLinesPaintInTheirColoursOnThePageBackground) {
  view_->Write(kPageHeader);
  view_->Write(
      u"<dt><font style=\"font-size:16px\" face=\"SimSun\" color=\"#ff0000\">红色的字 "
      u"red</font></dt>");
  view_->Write(
      u"<dt><font style=\"font-size:16px\" face=\"SimSun\" color=\"#0000ff\"><b>蓝色 "
      u"blue</b></font></dt>");
  harness_.RunUntilIdle();
  harness_.SavePng(hwnd_, plinovo_test::TestOutputPath("html_view_chat.png"));
  EXPECT_EQ(Pixel(200, 150), RGB(0xF8, 0xF8, 0xF8));         // the body's background
  EXPECT_EQ(Pixel(kWidth - 8, 150), RGB(0xF0, 0xF0, 0xF0));  // the scroll bar's track
  // The first line (5 px padding, about 20 px high) is red, the second blue, nothing below.
  EXPECT_GT(Count(RECT{5, 5, 150, 25}, Reddish), 20);
  EXPECT_EQ(Count(RECT{5, 5, 150, 25}, Bluish), 0);
  EXPECT_GT(Count(RECT{5, 26, 150, 48}, Bluish), 20);
  EXPECT_EQ(Count(RECT{5, 60, 150, 100}, Bluish), 0);
}

// A paint fills and draws what its update region holds, nothing more: what lies outside it is
// left as it was, and a band that cuts through lines of text comes out as a whole repaint does.
TEST_F(HtmlViewTest, APaintDrawsOnlyItsUpdateRegion) {
  view_->Write(kPageHeader);
  for (int line = 0; line < 8; ++line)
    view_->WriteLine(CString(u"<dt><font style=\"font-size:16px\" color=\"#0000ff\">line " +
                             std::u16string(1, static_cast<char16_t>(u'0' + line)) +
                             u" 蓝色的字</font></dt>"));
  harness_.RunUntilIdle();
  const std::vector<uint32_t> whole = PaintedPixels();
  ASSERT_GT(Count(RECT{5, 5, 150, 100}, Bluish), 100) << "the lines were drawn";

  // A mark outside the band stays through the band's paint.
  HDC dc = GetDC(hwnd_);
  HBRUSH red = CreateSolidBrush(RGB(0xFF, 0, 0));
  const RECT mark{20, 150, 60, 170};
  FillRect(dc, &mark, red);
  DeleteObject(red);
  ReleaseDC(hwnd_, dc);
  for (const RECT band : {RECT{0, 12, kWidth, 31}, RECT{40, 0, 90, 120}}) {
    InvalidateRect(hwnd_, &band, FALSE);
    PaintedPixels();
    EXPECT_EQ(Count(mark, Reddish), 40 * 20) << "the paint went past its update region";
  }
  // The bands came out as the whole paint drew them; a whole paint takes the mark away.
  InvalidateRect(hwnd_, &mark, FALSE);
  EXPECT_TRUE(PaintedPixels() == whole);
}

// A paint the loop delivers that has spent its budget draws no further band: what it leaves is
// invalidated and drawn by the next paints, the bottom (the newest lines) first, and the picture
// comes out as a whole paint draws it. A paint asked for at once is drawn whole.
TEST_F(HtmlViewTest, APaintOverItsBudgetLeavesTheRestToTheNextPaints) {
  view_->Write(kPageHeader);
  for (int line = 0; line < 12; ++line)
    view_->WriteLine(CString(u"<dt><font style=\"font-size:16px\" color=\"#0000ff\">line " +
                             std::u16string(1, static_cast<char16_t>(u'a' + line)) +
                             u" 蓝色的字</font></dt>"));
  view_->ScrollToEnd();
  harness_.RunUntilIdle();
  const std::vector<uint32_t> whole = PaintedPixels();

  view_->set_paint_budget_ns(0);  // one band a paint
  HDC dc = GetDC(hwnd_);
  HBRUSH red = CreateSolidBrush(RGB(0xFF, 0, 0));
  const RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(hwnd_, dc);
  InvalidateRect(hwnd_, nullptr, FALSE);
  const uint64_t split = view_->split_paints();
  const int band = HtmlView::kPaintBandHeight;
  const int text_width = kWidth - HtmlView::kScrollBarWidth;
  ASSERT_EQ(harness_.RunUntilIdle(1), 1);  // the loop's paint
  // Read as the paint left them (Pixel would paint again).
  auto red_rows = [&](int top, int bottom) {
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd_), &w, &h, &stride);
    int n = 0;
    for (int y = top; px && y < bottom && y < h; ++y)
      for (int x = 0; x < text_width && x < w; ++x)
        n += px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) +
                static_cast<size_t>(x)] == 0xFFFF0000u;
    return n;
  };
  EXPECT_EQ(red_rows(kHeight - band, kHeight), 0) << "the bottom band first";
  EXPECT_EQ(red_rows(0, kHeight - band), text_width * (kHeight - band)) << "one band a paint";
  int paints = 1;
  for (RECT rest{}; paints < 100 && GetUpdateRect(hwnd_, &rest, FALSE); ++paints)
    harness_.RunUntilIdle(1);
  EXPECT_EQ(paints, (kHeight + band - 1) / band);
  EXPECT_EQ(view_->split_paints() - split, static_cast<uint64_t>(paints - 1));
  EXPECT_TRUE(PaintedPixels() == whole);
  InvalidateRect(hwnd_, nullptr, FALSE);
  platform::wnd::PaintTree(hwnd_);
  RECT rest{};
  EXPECT_FALSE(GetUpdateRect(hwnd_, &rest, FALSE)) << "asked for at once, drawn whole";
  view_->set_paint_budget_ns(HtmlView::kPaintBudgetNs);
}

// Text the text library never drew costs it several milliseconds a line; a paint makes it ready
// a text at a time, and one over its budget makes at most one, drawing a band only once its texts
// are ready: no paint pays for a screenful of new glyphs. The words of a line are drawn in short
// runs at their measured places, and the picture comes out as a paint asked for at once draws it.
TEST_F(HtmlViewTest, APaintOverItsBudgetMakesAtMostOneNewTextReady) {
  view_->set_paint_budget_ns(0);
  view_->Write(kPageHeader);
  std::u16string all;
  for (int line = 0; line < 12; ++line) {
    std::u16string text = u"line ";
    // Ideographs no other test of this process draws.
    for (int k = 0; k < 40; ++k) text += static_cast<char16_t>(0x8C00 + line * 40 + k);
    all += text;
    view_->WriteLine(CString(u"<dt>" + text + u"</dt>"));
  }
  view_->ScrollToEnd();
  size_t fragments = 0;
  std::u16string drawn;
  const html::HtmlLayout& layout = view_->layout();
  for (size_t b = 0; b < layout.block_count(); ++b) {
    const html::Fragment* last = nullptr;
    for (const html::Fragment& f : layout.block_fragments(b)) {
      if (f.kind != html::Fragment::Kind::kText) continue;
      ++fragments;
      EXPECT_LE(f.text.size(), 16u) << "a fragment of " << f.text.size() << " characters";
      if (last && last->rect.top == f.rect.top) {
        EXPECT_EQ(f.rect.left, last->rect.right) << "a run not where the words were measured";
      }
      drawn += f.text;
      last = &f;
    }
  }
  EXPECT_GE(fragments, 12u * 3);
  std::erase(drawn, u' ');
  std::erase(all, u' ');
  EXPECT_EQ(drawn, all) << "every character drawn once, in order";

  int messages = 0;
  uint64_t most_in_a_message = 0;
  for (RECT rest{}; messages < 5000 && GetUpdateRect(hwnd_, &rest, FALSE); ++messages) {
    const uint64_t before = platform::gdi::LinesRasterisedSoFar();
    harness_.RunUntilIdle(1);
    most_in_a_message =
        std::max(most_in_a_message, platform::gdi::LinesRasterisedSoFar() - before);
  }
  ASSERT_LT(messages, 5000) << "the paints never ended";
  EXPECT_LE(most_in_a_message, 1u);
  EXPECT_GT(view_->split_paints(), 12u * 3 / 2) << "texts made over many paints";
  const std::vector<uint32_t> in_slices = PaintedPixels();
  InvalidateRect(hwnd_, nullptr, FALSE);
  EXPECT_TRUE(PaintedPixels() == in_slices);
  view_->set_paint_budget_ns(HtmlView::kPaintBudgetNs);
}

TEST_F(HtmlViewTest, TablesFontsAndWrapping) {
  view_->Write(
      u"<table width=200 cellspacing=0 cellpadding=0><tr><td bgcolor=#00ff00 width=100>a</td>"
      u"<td bgcolor=#0000ff>b</td></tr></table>");
  view_->Write(u"<div style=\"width:60px\">one two three four five six</div>");
  harness_.RunUntilIdle();
  harness_.SavePng(hwnd_, plinovo_test::TestOutputPath("html_view_table.png"));
  EXPECT_EQ(Pixel(60, 8 + 3), RGB(0, 255, 0));
  EXPECT_EQ(Pixel(180, 8 + 3), RGB(0, 0, 255));
  // The narrow block wraps into several lines.
  const auto& layout = view_->layout();
  EXPECT_GT(layout.height(), 4 * 12);
}

TEST_F(HtmlViewTest, LinksHitTestAndAClickOrADoubleClickAsksTheClientOnce) {
  view_->Write(
      u"<dt>go <a href=\"?roomid=88&\">room</a> or <a "
      u"href=\"http://127.0.0.1:1/x.htm\">site</a></dt>");
  harness_.RunUntilIdle();
  const std::vector<HtmlLink> links = view_->Links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].href, u"about:blank?roomid=88&");
  EXPECT_EQ(links[0].text, u"room");
  const RECT r = links[0].rect;
  ASSERT_GT(r.right, r.left);
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  EXPECT_EQ(view_->LinkAt(centre), u"about:blank?roomid=88&");
  EXPECT_TRUE(view_->LinkAt(POINT{centre.x, r.bottom + 30}).IsEmpty());

  client_.cancel = true;
  harness_.Click(centre.x, centre.y);
  ASSERT_EQ(client_.navigations.size(), 1u);
  EXPECT_EQ(client_.navigations[0], "about:blank?roomid=88&");
  EXPECT_EQ(view_->Links().size(), 2u);  // cancelled: the document stays

  // A double-click follows the link once: its second press only selects.
  harness_.Advance(GetDoubleClickTime() + 1);
  harness_.DoubleClick(centre.x, centre.y);
  ASSERT_EQ(client_.navigations.size(), 2u);

  client_.cancel = false;
  harness_.Advance(GetDoubleClickTime() + 1);
  harness_.Click(centre.x, centre.y);
  EXPECT_EQ(client_.navigations.size(), 3u);
  EXPECT_TRUE(view_->Links().empty());  // a blank page now
  EXPECT_EQ(view_->url(), u"about:blank?roomid=88&");
}

TEST_F(HtmlViewTest, RightClickReportsTheKindOfElement) {
  view_->Write(u"<dt>text <a href=\"?userid=5&\">user</a> <input value=abc></dt>");
  harness_.RunUntilIdle();
  const RECT link = view_->Links().at(0).rect;
  auto right_click = [&](int x, int y) {
    PostMessageW(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    PostMessageW(hwnd_, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
    harness_.RunUntilIdle();
  };
  right_click(link.left + 2, link.top + 3);
  right_click(8, link.top + 3);
  right_click(link.right + 40, link.top + 6);
  EXPECT_EQ(client_.menus, (std::vector<int>{kHtmlMenuAnchor, kHtmlMenuDefault, kHtmlMenuControl}));
}

TEST_F(HtmlViewTest, ClickedFieldTakesTheFocusAndTyping) {
  view_->Write(u"<dt>name <input value=ab></dt><dt>plain</dt>");
  harness_.RunUntilIdle();
  EXPECT_EQ(view_->FocusedElement()->tag, "body");
  // The field sits after "name " on the first line.
  const html::HtmlNode* field = nullptr;
  int field_x = 0;
  for (int x = 0; x < kWidth && !field; x += 4) {
    const html::HtmlNode* e = view_->ElementAt(POINT{x, 14});
    if (e && e->Is("input")) field = e, field_x = x;
  }
  ASSERT_TRUE(field);
  harness_.Click(field_x + 4, 14);
  EXPECT_EQ(view_->FocusedElement(), field);
  harness_.Key(VK_BACK);
  EXPECT_EQ(field->value, u"a");
  PostMessageW(hwnd_, WM_CHAR, u'z', 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(field->value, u"az");
  harness_.Click(10, 150);
  EXPECT_EQ(view_->FocusedElement()->tag, "body");
}

TEST_F(HtmlViewTest, ScrollHeightAndScrollToEnd) {
  for (int i = 0; i < 60; ++i) view_->Write(u"<dt>line</dt>");
  const int height = view_->ScrollHeight();
  EXPECT_GT(height, kHeight * 2);
  view_->ScrollToEnd();
  EXPECT_EQ(view_->ScrollY(), height - kHeight);
  view_->ScrollTo(-50);
  EXPECT_EQ(view_->ScrollY(), 0);
  harness_.Wheel(50, 50, -120);
  EXPECT_EQ(view_->ScrollY(), HtmlView::kWheelStep);
  // A hidden scroll bar gives its width back to the document.
  view_->SetScrollBarHidden(true);
  EXPECT_TRUE(view_->scroll_bar_hidden());
  EXPECT_NE(Pixel(kWidth - 8, 150), RGB(0xF0, 0xF0, 0xF0));
}

TEST_F(HtmlViewTest, AppendingToALongLogLaysOutOnlyTheNewLine) {
  for (int i = 0; i < 2000; ++i)
    view_->Write(u"<dt><font color=\"#ff0000\">line with some words in it</font></dt>");
  const size_t before = view_->layout().layouts_done();
  const int height = view_->layout().height();
  view_->Write(u"<dt>one more</dt>");
  EXPECT_EQ(view_->layout().layouts_done(), before + 1);
  EXPECT_GT(view_->layout().height(), height);
  EXPECT_EQ(view_->layout().block_count(), 2001u);
}

class TempFolder {
 public:
  TempFolder() { path_ = plinovo_test::MakeTestFolder("html_view"); }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string full = path_ + "/" + name;
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }

 private:
  std::string path_;
};

std::string RedPng(const TempFolder& folder, const std::string& name, int w, int h) {
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, w, h};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  DeleteObject(red);
  SelectObject(dc, old);
  DeleteDC(dc);
  const std::string path = folder.path() + "/" + name;
  EXPECT_TRUE(platform::gdi::SaveBitmapPng(bitmap, path));
  DeleteObject(bitmap);
  return path;
}

// The bytes of such a picture, for a server to send.
std::string RedPngBytes(const TempFolder& folder, const std::string& name, int w, int h) {
  std::ifstream in(RedPng(folder, name, w, h), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(HtmlViewTest, LocalPagesInGbkWithPictures) {
  TempFolder folder;
  RedPng(folder, "dot.png", 8, 8);
  std::string page =
      "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">"
      "<title>";
  page += Utf16ToGbk(u"房间列表");
  page +=
      "</title></head><body style=\"margin:0\"><img src=dot.png width=20 height=20></body></html>";
  const std::string path = folder.Write("page.htm", page);
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16("file://" + path))));
  // The picture is read and decoded on the fetcher's worker.
  WaitForFetches([&] { return Pixel(10, 10) == RGB(255, 0, 0); });
  EXPECT_EQ(view_->Title(), u"房间列表");
  EXPECT_EQ(client_.completed.size(), 1u);
  EXPECT_EQ(Pixel(10, 10), RGB(255, 0, 0));  // the picture, stretched to 20 x 20
  EXPECT_EQ(Pixel(25, 10), RGB(255, 255, 255));
  // The Windows form of a path (as chat lines write face pictures) reads the same file.
  view_->Clear();
  view_->Write(CString(u"<img src=\"file://") + CString(platform::WindowsPath(folder.path())) +
               u"\\dot.png\">");
  WaitForFetches([&] { return Pixel(8 + 4, 8 + 4) == RGB(255, 0, 0); });
  EXPECT_EQ(Pixel(8 + 4, 8 + 4), RGB(255, 0, 0));
  // A log kept at its end stays there when a picture arrives after its line and makes it taller.
  RedPng(folder, "tall.png", 8, 120);
  view_->Clear();
  for (int i = 0; i < 30; ++i) view_->Write(u"<dt>line</dt>");
  view_->Write(
      CString(Utf8ToUtf16("<dt><img src=\"file://" + folder.path() + "/tall.png\"></dt>")));
  view_->ScrollToEnd();
  const int before = view_->ScrollHeight();
  WaitForFetches([&] { return view_->pictures_pending() == 0; });
  EXPECT_GT(view_->ScrollHeight(), before + 100);
  EXPECT_EQ(view_->ScrollY(), view_->ScrollHeight() - kHeight);
}

TEST_F(HtmlViewTest, RefusesWhatItCannotShow) {
  EXPECT_FALSE(view_->Navigate(u"javascript:alert(1)"));
  EXPECT_FALSE(view_->Navigate(u"ftp://127.0.0.1/x"));
  EXPECT_TRUE(client_.navigations.empty());  // never even asked about
  // A file that is not there is found so on the worker: the document stays.
  view_->Write(u"<dt>old</dt>");
  EXPECT_TRUE(view_->Navigate(u"file:///no/such/file.htm"));
  WaitForFetches([&] { return !view_->loading(); });
  EXPECT_EQ(view_->Source(), u"<dt>old</dt>");
  EXPECT_TRUE(client_.completed.empty());
  view_->Clear();
  view_->Write(u"<a href=\"javascript:alert(1)\">x</a>");
  harness_.RunUntilIdle();
  const RECT r = view_->Links().at(0).rect;
  harness_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(view_->Links().size(), 1u);  // nothing ran, nothing changed
}

TEST_F(HtmlViewTest, WebPagesAndPicturesArriveFromTheWorker) {
  httplib::Server server;
  server.Get("/rooms.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<body style=\"margin:0\"><img src=\"/dot.png\"><a href=\"?roomid=7&\">r</a></body>",
        "text/html; charset=utf-8");
  });
  TempFolder folder;
  const std::string png_path = RedPng(folder, "dot.png", 12, 12);
  std::ifstream png_in(png_path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(png_in)), std::istreambuf_iterator<char>());
  server.Get("/dot.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  server.Get("/missing.htm",
             [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  view_->Write(u"<dt>old</dt>");
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/missing.htm"))));
  WaitForFetches([&] { return !view_->loading(); });
  EXPECT_EQ(view_->Source(), u"<dt>old</dt>");  // a failed page leaves the document

  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/rooms.htm"))));
  EXPECT_TRUE(view_->loading());
  WaitForFetches([&] { return !view_->loading() && Pixel(5, 5) == RGB(255, 0, 0); });
  EXPECT_EQ(view_->url(), CString(Utf8ToUtf16(base + "/rooms.htm")));
  EXPECT_EQ(Pixel(5, 5), RGB(255, 0, 0));
  ASSERT_EQ(view_->Links().size(), 1u);
  EXPECT_EQ(view_->Links()[0].href, CString(Utf8ToUtf16(base + "/rooms.htm?roomid=7&")));

  server.stop();
  listener.join();
}

// A reload while the page is still on its way asks for it again, and the page shown is the one
// asked for last: the answer to the first request tells of a moment now past.
TEST_F(HtmlViewTest, AReloadWhileThePageIsOnItsWayAsksForItAgain) {
  httplib::Server server;
  std::mutex mutex;
  std::condition_variable changed;
  int requests = 0;
  bool first_may_answer = false;
  server.Get("/counts.htm", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    const int n = ++requests;
    changed.notify_all();
    if (n == 1) changed.wait_for(lock, std::chrono::seconds(30), [&] { return first_may_answer; });
    res.set_content("<dt>" + std::to_string(n) + "</dt>", "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const CString url(Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/counts.htm"));

  ASSERT_TRUE(view_->Navigate(url));
  auto asked = [&](int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return requests >= n; });
  };
  harness_.RunUntilIdle();  // the fetch worker starts when the window thread is idle
  ASSERT_TRUE(asked(1));
  ASSERT_TRUE(view_->Reload());
  {
    std::lock_guard<std::mutex> lock(mutex);
    first_may_answer = true;
  }
  changed.notify_all();
  EXPECT_TRUE(asked(2)) << "the reload asked for nothing";
  WaitForFetches([&] { return !view_->loading(); });
  EXPECT_EQ(view_->Source(), u"<dt>2</dt>") << "the first answer was shown";
  EXPECT_EQ(view_->url(), url);

  // With the page shown, a reload fetches it once more.
  ASSERT_TRUE(view_->Reload());
  WaitForFetches([&] { return !view_->loading(); });
  EXPECT_EQ(view_->Source(), u"<dt>3</dt>");

  server.stop();
  listener.join();
}

// The worker, and the HTTP library with it, waits until the window thread has nothing else to
// do (the first windows are painted first); without a window to tell it starts at once.
TEST_F(HtmlViewTest, TheFetchWorkerStartsWhenTheWindowThreadIsIdle) {
  httplib::Server server;
  server.Get("/a.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<b>a</b>", "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/a.htm";
  constexpr UINT kUnhandled = WM_APP + 77;  // the view ignores it; the test takes the results

  html::HtmlFetcher fetcher(hwnd_, kUnhandled);
  const uint64_t id = fetcher.Fetch(url);
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(fetcher.worker_started());
  std::vector<html::HtmlFetcher::Result> results;
  WaitForFetches([&] {
    for (auto& r : fetcher.TakeResults()) results.push_back(std::move(r));
    return !results.empty();
  });
  EXPECT_TRUE(fetcher.worker_started());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].id, id);
  EXPECT_TRUE(results[0].ok);

  html::HtmlFetcher windowless(nullptr, kUnhandled);
  ASSERT_NE(windowless.Fetch(url), 0u);
  EXPECT_TRUE(windowless.worker_started());

  server.stop();
  listener.join();
}

// Pictures that declare gigabytes of pixels in a few bytes, on a page from a file and on one
// from the web: refused from their headers without holding the UI thread or taking their
// memory; the page's other picture still shows, after them.
TEST_F(HtmlViewTest, PictureBombsOnAPageAreRefusedWithoutHoldingTheWindow) {
  TempFolder folder;
  const std::string gif = plinovo_test::GifBomb(), png = plinovo_test::PngBomb();
  folder.Write("bomb.gif", gif);
  folder.Write("bomb.png", png);
  const std::string dot = RedPngBytes(folder, "dot.png", 12, 12);
  for (const std::string& small : {plinovo_test::GifBomb(1), plinovo_test::PngBomb(8)})
    DeleteObject(platform::gdi::LoadImageBytes(small.data(), small.size()));
  view_->Write(u"<dt>warm</dt>");
  harness_.RunUntilIdle();

  const std::string local = "file://" + folder.path();
  const plinovo_test::RefusalCost local_cost = plinovo_test::MeasureRefusal([&] {
    view_->Write(CString(Utf8ToUtf16("<dt><img src=\"" + local + "/bomb.gif\"><img src=\"" + local +
                                     "/bomb.png\"></dt>")));
    harness_.RunUntilIdle();
    Pixel(1, 1);
  });
  std::printf("page from files: %.1f ms CPU on the UI thread, peak +%ld KB\n", local_cost.cpu_ms,
              local_cost.peak_growth_kb);
  EXPECT_EQ(local_cost.decoders.started, 0);
  EXPECT_LT(local_cost.peak_growth_kb, 10 * 1024);

  httplib::Server server;
  server.Get("/page.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<body style=\"margin:0\"><img src=\"/bomb.gif\"><img src=\"/bomb.png\"><br>"
        "<img src=\"/dot.png\"></body>",
        "text/html; charset=utf-8");
  });
  server.Get("/bomb.gif", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(gif, "image/gif");
  });
  server.Get("/bomb.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  server.Get("/dot.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(dot, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page.htm"))));
  // The pictures are fetched and decoded one after another in page order: once the last one
  // shows, the two before it were handled.
  auto dot_shown = [&] {
    platform::wnd::PaintTree(hwnd_);
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd_), &w, &h, &stride);
    for (int y = 0; px && y < h; ++y)
      if ((px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + 5] & 0xFFFFFF) ==
          0xFF0000)
        return true;
    return false;
  };
  bool shown = false;
  const plinovo_test::RefusalCost web_cost = plinovo_test::MeasureRefusal([&] {
    WaitForFetches([&] { return !view_->loading() && dot_shown(); });
    shown = dot_shown();
  });
  std::printf("page from the web: %.1f ms CPU on the UI thread, peak +%ld KB\n", web_cost.cpu_ms,
              web_cost.peak_growth_kb);
  EXPECT_TRUE(shown);
  EXPECT_LT(web_cost.peak_growth_kb, 10 * 1024);
  EXPECT_LT(view_->ScrollHeight(), kHeight + 1);  // the refused pictures take no room
  server.stop();
  listener.join();
}

// How many pixels of the painted view are exactly `colour`: one paint, then a scan.
int CountPainted(HWND hwnd, COLORREF colour) {
  platform::wnd::PaintTree(hwnd);
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd), &w, &h, &stride);
  const uint32_t want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  int n = 0;
  for (int y = 0; px && y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + x] & 0xFFFFFF) == want)
        ++n;
  return n;
}

// Runs the window thread one message at a time, painting between rounds as its loop does,
// until `done` (bounded, real time); the longest single message or paint, in milliseconds.
double RunTimed(platform::wnd::Harness& harness, HWND hwnd, const std::function<bool()>& done) {
  double longest = 0;
  auto timed = [&](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    longest = std::max(
        longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  };
  for (int round = 0; round < 1000; ++round) {
    int handled = 1;
    while (handled > 0) timed([&] { handled = harness.RunUntilIdle(1); });
    timed([&] { platform::wnd::PaintTree(hwnd); });
    if (done()) break;
    // Until the worker posts its next result (bounded: `done` may turn on without a post).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLPOSTMESSAGE);
  }
  return longest;
}

// The hostile picture files (tests/picture_bombs.h) and paths that are no regular file, named
// by a page from the web (by its own address and as local files) and by a page the program
// keeps itself (a local page): the window thread is never held, a web page reads no local file
// (the pipe keeps its byte, a local red dot stays unseen), and the local page's pictures are read
// and decoded on the worker (those within the limits show; the rest take no room).
TEST_F(HtmlViewTest, HostilePicturesOnPagesNeverHoldTheWindowThread) {
  TempFolder folder;
  plinovo_test::HostilePaths special(folder.path());
  std::vector<std::pair<std::string, std::string>> files = special.All();  // name, path
  std::map<std::string, std::string> served;
  for (plinovo_test::HostilePicture& p : plinovo_test::HostilePictures()) {
    files.emplace_back(p.name, folder.Write(p.name, p.bytes));
    served["/" + std::string(p.name)] = std::move(p.bytes);
  }
  const std::string red = RedPng(folder, "red.png", 12, 12);
  const std::string blue_path = folder.path() + "/blue.png";
  {
    HBITMAP b = CreateBitmap(12, 12, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 12, 12};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(b, blue_path));
    DeleteObject(b);
  }
  std::ifstream blue_in(blue_path, std::ios::binary);
  served["/blue.png"].assign(std::istreambuf_iterator<char>(blue_in), {});

  // The web page: a local red dot and a blue dot from the web, then each file by its own address
  // and as a local file.
  std::string web_page =
      "<body style=\"margin:0\"><img src=\"file://" + red + "\"><img src=\"/blue.png\"><br>";
  for (const auto& [name, path] : files) {
    if (served.count("/" + name)) web_page += "<img src=\"/" + name + "\">";
    web_page += "<img src=\"file://" + path + "\">";
  }
  httplib::Server server;
  server.Get("/page.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(web_page, "text/html; charset=utf-8");
  });
  server.Get(R"(/[^/]+\.(svg|xpm|tga|png|jpg|bmp))",
             [&](const httplib::Request& req, httplib::Response& res) {
               const auto it = served.find(req.path);
               if (it == served.end())
                 res.status = 404;
               else
                 res.set_content(it->second, "application/octet-stream");
             });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  const plinovo_test::DecoderActivity window_before = plinovo_test::DecoderActivityOnThisThread();
  const auto web_start = std::chrono::steady_clock::now();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page.htm"))));
  const double web_longest = RunTimed(
      harness_, hwnd_, [&] { return !view_->loading() && view_->pictures_pending() == 0; });
  std::printf(
      "page from the web: longest window-thread message %.1f ms (%.0f ms in all)\n", web_longest,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - web_start)
          .count());
  EXPECT_GT(CountPainted(hwnd_, RGB(0, 0, 255)), 0) << "the page's own picture never came";
  EXPECT_EQ(CountPainted(hwnd_, RGB(255, 0, 0)), 0) << "a web page showed a local picture";
  EXPECT_TRUE(special.PipeKeptItsByte());

  // The local page: the red dot, then each file as a local picture.
  std::string local_page = "<body style=\"margin:0\"><img src=\"red.png\"><br>";
  for (const auto& [name, path] : files) local_page += "<img src=\"file://" + path + "\">";
  const std::string page_path = folder.Write("page.htm", local_page);
  const auto local_start = std::chrono::steady_clock::now();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16("file://" + page_path))));
  // The page too is read and parsed on the worker: until it is shown, and its pictures came.
  const double local_longest = RunTimed(
      harness_, hwnd_, [&] { return !view_->loading() && view_->pictures_pending() == 0; });
  std::printf(
      "page from a file: longest window-thread message %.1f ms (%.0f ms in all)\n", local_longest,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - local_start)
          .count());
  EXPECT_GT(CountPainted(hwnd_, RGB(255, 0, 0)), 0) << "the page's own picture never came";
  EXPECT_TRUE(special.PipeKeptItsByte());
  // Every picture of both pages, the hostile ones included, was decoded off the window thread.
  EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_before).started, 0);
  // Those within the limits were decoded on the worker; as they cannot all be kept, the view
  // settled (nothing on its way, see the wait above) with its pixels within its bounds.
  EXPECT_LE(view_->image_bytes(), platform::gdi::kPictureBudgetBytes);

  server.stop();
  listener.join();
}

// Faces in chat lines are decoded on the view's picture worker, which shows a GIF's first
// frame: a face of thousands of frames, and one with a byte after its first frame that the
// picture library would pass over, give the decoder their first frame and nothing after it (it
// reads them a row at a time into the picture shown, without the picture library).
TEST_F(HtmlViewTest, AFaceOfThousandsOfFramesGivesThePictureWorkerItsFirstFrameOnly) {
  TempFolder folder;
  const std::string frames = plinovo_test::GifManyFrames(20000, 16);
  const std::string files[] = {folder.Write("face.gif", frames),
                               folder.Write("stray.gif", plinovo_test::WithStrayByte(frames))};
  const platform::gdi::PictureWorkCounts before = platform::gdi::PictureWorkSoFar();
  for (const std::string& path : files)
    view_->Write(CString(Utf8ToUtf16("<dt>face <img src=\"file://" + path + "\"></dt>")));
  // Shown, laid out (the pictures are asked for), until both came.
  RunTimed(harness_, hwnd_, [&] { return view_->pictures_pending() == 0; });
  ASSERT_EQ(view_->pictures_pending(), 0u);
  const platform::gdi::PictureWorkCounts after = platform::gdi::PictureWorkSoFar();
  EXPECT_LE(after.bytes_given - before.bytes_given,
            2 * (plinovo_test::GifFirstFrameEnd(frames) + 1));
  EXPECT_EQ(after.frames_decoded - before.frames_decoded, 2u);
  EXPECT_GT(view_->image_bytes(), 0u) << "the faces' first frames are shown";
}

// A picture the page shows smaller than it is is kept at the size shown, not its file's: from a
// file or from the web, a PNG or a JPEG, bounded by style or given a width or a height. It is
// laid out as before, by its own proportions. An element that then shows the same picture
// whole has it asked for again, whole.
TEST_F(HtmlViewTest, PicturesAreKeptAtTheSizeThePageShowsThem) {
  TempFolder folder;
  const std::string png = RedPngBytes(folder, "wide.png", 2048, 512);
  const std::string jpeg =
      plinovo_test::EncodedJpeg(2048, 512, plinovo_test::JpegCoding::kProgressive);
  folder.Write("wide.jpg", jpeg);
  httplib::Server server;
  server.Get(R"(/wide\.(png|jpg))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.path == "/wide.png" ? png : jpeg, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string web = "http://127.0.0.1:" + std::to_string(port);
  const std::string local = "file://" + folder.path();
  const std::string bounded = " style=\"max-width:30px;max-height:30px\"";
  const struct {
    const char* name;
    std::string src;
    std::string sizing;
    SIZE shown;
  } cases[] = {
      {"a local PNG bounded by style", local + "/wide.png", bounded, {30, 7}},
      {"a local JPEG given a width", local + "/wide.jpg", " width=\"64\"", {64, 16}},
      {"a PNG from the web bounded by style", web + "/wide.png", bounded, {30, 7}},
      {"a JPEG from the web given a height", web + "/wide.jpg", " height=\"20\"", {80, 20}},
  };
  auto box_of = [&](size_t nth) {
    const html::HtmlLayout& layout = view_->layout();
    size_t seen = 0;
    for (size_t b = 0; b < layout.block_count(); ++b)
      for (const auto& f : layout.block_fragments(b))
        if (f.kind == html::Fragment::Kind::kImage && seen++ == nth)
          return SIZE{f.rect.right - f.rect.left, f.rect.bottom - f.rect.top};
    return SIZE{0, 0};
  };
  size_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Clear();  // the pictures that came stay kept
    const size_t before = view_->image_bytes();
    view_->Write(CString(Utf8ToUtf16("<dt><img src=\"" + c.src + "\"" + c.sizing + "></dt>")));
    harness_.RunUntilIdle();
    ++count;
    WaitForFetches(
        [&] { return view_->pictures_pending() == 0 && view_->image_count() == count; });
    EXPECT_EQ(view_->image_count(), count) << "the picture never came";
    EXPECT_GT(view_->image_bytes(), before);
    EXPECT_LE(view_->image_bytes() - before, static_cast<size_t>(c.shown.cx * c.shown.cy * 4));
    const SIZE box = box_of(0);
    EXPECT_EQ(box.cx, c.shown.cx);
    EXPECT_EQ(box.cy, c.shown.cy);
  }
  // The last picture, on a line of its own with no size as well: it is shown whole within the
  // view, in its proportions, and asked for again at that size.
  view_->Write(CString(Utf8ToUtf16("<dt><img src=\"" + cases[3].src + "\"></dt>")));
  const size_t small = view_->image_bytes() - 80 * 20 * 4;
  WaitForFetches([&] { return view_->image_bytes() > small + 80 * 20 * 4; });
  EXPECT_EQ(box_of(0).cx, 80);
  const SIZE whole = box_of(1);
  EXPECT_GT(whole.cx, 200);
  EXPECT_LE(whole.cx, kWidth);
  EXPECT_EQ(whole.cy, whole.cx * 512 / 2048);
  EXPECT_EQ(view_->image_bytes(), small + static_cast<size_t>(whole.cx * whole.cy * 4));
  server.stop();
  listener.join();
}

// A page of pictures of 4096 x 4096 in every format, none given a size: each is shown, and
// decoded, within the view in its own proportions, and the page costs the process no more than
// a chat's bound.
TEST_F(HtmlViewTest, APageOfLargePicturesWithNoSizeShowsThemWithinTheView) {
  const plinovo_test::ScopedPictureBudgets budgets(plinovo_test::kUnreachedBudgetNs,
                                                   plinovo_test::kUnreachedBudgetNs);
  TempFolder folder;
  const auto smooth = [](uint32_t x, uint32_t y, int c) {
    return (x / 32 + y / 32 * 3 + static_cast<uint32_t>(c) * 50) & 0xFF;
  };
  const std::vector<std::pair<std::string, std::string>> faces = {
      {"png", plinovo_test::Png(4096, 4096, 2, 8, false, smooth)},
      {"png interlaced", plinovo_test::Png(4096, 4096, 6, 8, true, smooth)},
      {"gif of 20 frames", plinovo_test::BandedGif(4096, 20)},
      {"jpeg", plinovo_test::EncodedJpeg(4096, 4096, plinovo_test::JpegCoding::kBaseline)},
      {"bmp", plinovo_test::LongRunsBmp(4096)},
  };
  std::string page = "<body style=\"margin:0\">";
  for (size_t i = 0; i < faces.size(); ++i)
    page += "<img src=\"file://" + folder.Write("p" + std::to_string(i), faces[i].second) + "\">";
  const std::string path = folder.Write("page.htm", page + "</body>");
  plinovo_test::ResetPeakResident();
  const long before = plinovo_test::ResidentKb();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16("file://" + path))));
  WaitForFetches([&] {
    view_->layout();
    return !view_->loading() && view_->pictures_pending() == 0 &&
           view_->image_count() == faces.size();
  });
  PaintedPixels();
  const long peak = plinovo_test::PeakResidentKb() - before;
  std::printf(
      "a page of %zu pictures of 4096 x 4096 with no size: peak +%ld KB, %zu kept (%zu KB)\n",
      faces.size(), peak, view_->image_count(), view_->image_bytes() >> 10);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer holds the blocks freed by the decodes a while before it reuses them.
  constexpr long kSanitizerHeldKb = 8 * 1024;
#else
  constexpr long kSanitizerHeldKb = 0;
#endif
  EXPECT_LE(peak, 30 * 1024 + kSanitizerHeldKb);
  EXPECT_EQ(view_->image_count(), faces.size());
  const html::HtmlLayout& layout = view_->layout();
  size_t boxes = 0;
  for (size_t b = 0; b < layout.block_count(); ++b)
    for (const auto& f : layout.block_fragments(b)) {
      if (f.kind != html::Fragment::Kind::kImage) continue;
      ++boxes;
      EXPECT_GT(f.rect.right - f.rect.left, 0);
      EXPECT_LE(f.rect.right - f.rect.left, kWidth);
      EXPECT_LE(f.rect.bottom - f.rect.top, kHeight);
    }
  EXPECT_EQ(boxes, faces.size());
  EXPECT_LE(view_->image_bytes(), faces.size() * kWidth * kHeight * 4);
}

// The views of the program share one budget of decoded pictures with the picture cache: the
// cache's copies go first, then the pictures shown longest ago, whichever view shows them; a
// picture let go is asked for again when its view paints it, and drawn again.
TEST_F(HtmlViewTest, ViewsShareOneBudgetTheLeastRecentlyShownGoFirstAndComeBackWhenShown) {
  TempFolder folder;
  for (const char* name : {"a.png", "b.png", "c.png"}) RedPng(folder, name, 100, 100);
  constexpr size_t kPicture = 100 * 100 * 4;
  platform::gdi::PictureFiles().Clear();
  platform::gdi::PictureBudget& budget = platform::gdi::Pictures();
  // Room for two of the pictures beside what other windows hold, not for three.
  const size_t old_limit = budget.SetLimit(budget.charged() + 2 * kPicture + kPicture / 2);
  HWND other_hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, kHeight,
                                    kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(other_hwnd);
  HtmlView* other = HtmlView::FromHandle(other_hwnd);
  const auto show = [&](HtmlView* view, HWND hwnd, const char* name) {
    view->Write(CString(Utf8ToUtf16("<img src=\"file://" + folder.path() + "/" + name + "\">")));
    platform::wnd::PaintTree(hwnd);
    WaitForFetches([&] { return view->pictures_pending() == 0; });
    platform::wnd::PaintTree(hwnd);
    // Shown a while ago by the time the next one comes.
    harness_.Advance(platform::gdi::PictureBudget::kPinnedMs);
  };
  show(view_, hwnd_, "a.png");
  show(other, other_hwnd, "b.png");
  EXPECT_EQ(view_->image_bytes(), kPicture);
  EXPECT_EQ(other->image_bytes(), kPicture);
  show(other, other_hwnd, "c.png");
  EXPECT_EQ(view_->image_bytes(), 0u) << "the picture shown longest ago goes, in the other view";
  EXPECT_EQ(other->image_bytes(), 2 * kPicture);
  // The first view painted again: its picture is read again and drawn, and b, now the one shown
  // longest ago, goes.
  InvalidateRect(hwnd_, nullptr, FALSE);
  platform::wnd::PaintTree(hwnd_);
  WaitForFetches([&] { return view_->pictures_pending() == 0 && view_->image_bytes() > 0; });
  EXPECT_EQ(view_->image_bytes(), kPicture);
  EXPECT_TRUE(Reddish(Pixel(50, 50))) << "the picture let go is drawn again";
  EXPECT_EQ(other->image_bytes(), kPicture);
  EXPECT_LE(budget.charged(), budget.limit());
  budget.SetLimit(old_limit);
  DestroyWindow(other_hwnd);
}

// A link on a page from the web does not lead to a local file; the same link on a local page
// does.
TEST_F(HtmlViewTest, APageFromTheWebLeadsToNoLocalFile) {
  TempFolder folder;
  const std::string target = folder.Write("target.htm", "<dt>local</dt>");
  const std::string link = "<body style=\"margin:0\"><a href=\"file://" + target + "\">go</a>";
  httplib::Server server;
  server.Get("/page.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(link, "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string page_path = folder.Write("page.htm", link);
  for (const std::string& from :
       {"http://127.0.0.1:" + std::to_string(port) + "/page.htm", "file://" + page_path}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(from))));
    WaitForFetches([&] { return !view_->loading(); });
    ASSERT_EQ(view_->Links().size(), 1u);
    const RECT r = view_->Links()[0].rect;
    harness_.Advance(GetDoubleClickTime() + 1);  // each page's click is a click of its own
    harness_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    WaitForFetches([&] { return !view_->loading(); });
    EXPECT_EQ(view_->Source() == u"<dt>local</dt>", from.rfind("file://", 0) == 0);
  }
  server.stop();
  listener.join();
}

// Closing a view whose worker is on a picture returns at once: the worker is let go, never
// waited for. The view is closed once the worker has asked for a vector picture (minutes of
// decoding in a library that reads it), and once it has had a picture of the largest size
// allowed and asked for the next. The picture it asked for last is held back by the server
// until the view is gone: a close that waited for the worker would find it still held.
TEST_F(HtmlViewTest, ClosingAViewDoesNotWaitForItsWorker) {
  const std::string svg = plinovo_test::SvgUseFanOut(), big = plinovo_test::PngBomb(4096);
  const struct Case {
    const char* page;
    int requests;  // pictures asked for before the view is closed; the last of them is held
  } cases[] = {{"svg", 1}, {"big", 2}};
  // Per page (a closed view's worker may still ask for its page's next picture while the next
  // view is tested): the pictures asked for, whether the test let them go, and whether a held
  // one waited longer than any close may take.
  struct Held {
    int requests = 0;
    int hold_from = 1;
    bool released = false;
    bool gave_up = false;
  };
  std::map<std::string, Held> held;
  for (const Case& c : cases) held[c.page].hold_from = c.requests;
  std::mutex mutex;
  std::condition_variable changed;
  httplib::Server server;
  server.Get(R"(/(\w+)\.htm)", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::string page = "<body>";
    if (name == "svg") page += "<img src=\"/svg/use.svg\">";
    for (int i = 0; i < 8; ++i)
      page += "<img src=\"/" + name + "/big" + std::to_string(i) + ".png\">";
    res.set_content(page, "text/html; charset=utf-8");
  });
  server.Get(
      R"(/(\w+)/(use\.svg|big\d\.png))", [&](const httplib::Request& req, httplib::Response& res) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          Held& h = held[req.matches[1]];
          if (++h.requests >= h.hold_from) {
            changed.notify_all();
            if (!changed.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(20000)),
                                  [&] { return h.released; }))
              h.gave_up = true;
          }
        }
        res.set_content(req.matches[2] == "use.svg" ? svg : big, "application/octet-stream");
      });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    HWND view = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(view);
    ASSERT_TRUE(HtmlView::FromHandle(view)->Navigate(
        CString(Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/" + c.page + ".htm"))));
    const bool asked = harness_.RunUntil(
        [&] {
          platform::wnd::PaintTree(view);
          std::lock_guard<std::mutex> lock(mutex);
          return held[c.page].requests >= c.requests;
        },
        plinovo_test::PatientMs(10000));
    const auto start = std::chrono::steady_clock::now();
    DestroyWindow(view);
    const double destroy_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("closing the view (%s) took %.2f ms\n", c.page, destroy_ms);
    EXPECT_TRUE(asked);
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_FALSE(held[c.page].gave_up) << "the close waited for the worker's held picture";
      held[c.page].released = true;
    }
    changed.notify_all();
    harness_.RunUntilIdle();
  }
  server.stop();
  listener.join();
}

// Pictures are fetched once a round. A failed fetch is not repeated until a long back-off has
// passed, however often the picture is drawn; a view showing more pictures than it keeps lets go
// of none on screen, and asks again for one it let go only to draw it. Counted at a loopback
// server: five chat lines of sixty faces the site does not have (300 addresses, all 404), and a
// log of 1,000 small pictures, each painted and laid out again many times.
TEST_F(HtmlViewTest, EachPictureIsFetchedOnceARound) {
  TempFolder folder;
  const std::string dot = RedPngBytes(folder, "dot.png", 4, 4);
  plinovo_test::CountingSite site;
  site.Count(R"(/(face|pic)/\d+\.(gif|png))",
             [&](const httplib::Request& req, httplib::Response& res) {
               if (req.matches[1] == "face")
                 res.status = 404;
               else
                 res.set_content(dot, "image/png");
             });
  const std::string base = site.Start();
  // Lays out (a pane's width changing) and paints the view again and again.
  auto repaint = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      SetWindowPos(hwnd_, nullptr, 0, 0, kWidth - i % 2, kHeight, SWP_NOZORDER | SWP_NOMOVE);
      platform::wnd::PaintTree(hwnd_);
      harness_.RunUntil([&] { return view_->pictures_pending() == 0; }, 2000);
    }
  };

  const struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t addresses;
  } cases[] = {
      {"five lines of sixty unknown faces",
       [&] {
         std::vector<std::string> lines;
         for (int line = 0; line < 5; ++line) {
           std::string l = "<dt><font style=\"font-size:12px\" color=\"#000000\">";
           for (int i = 0; i < 60; ++i) {
             const std::string n = std::to_string(1000 + line * 60 + i);
             l += "<img src=\"" + base + "/face/" + n + ".gif\" alt=\"[/" + n + "]\"/>";
           }
           lines.push_back(l + "</font></dt>");
         }
         return lines;
       }(),
       300},
      {"1,000 pictures",
       [&] {
         std::vector<std::string> lines{"<body style=\"margin:0\">"};
         for (int i = 0; i < 1000; ++i)
           lines.push_back("<img src=\"" + base + "/pic/" + std::to_string(i) +
                           ".png\" width=6 height=6>" + (i % 40 == 39 ? "<br>" : ""));
         return lines;
       }(),
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.Clear();
    view_->Clear();
    for (const std::string& line : c.lines) view_->Write(CString(Utf8ToUtf16(line)));
    RunTimed(harness_, hwnd_, [&] { return view_->pictures_pending() == 0; });
    repaint(20);
    const auto [addresses, total, most] = site.counts();
    std::printf("%s: %d requests for %zu addresses\n", c.name, total, addresses);
    EXPECT_EQ(addresses, c.addresses);
    EXPECT_EQ(most, 1) << "an address was fetched again";
    EXPECT_LE(view_->image_count(), HtmlView::kMaxImages + HtmlView::kMaxShownImages);
  }

  // Past the back-off a failed picture that is drawn is asked for once more.
  site.Clear();
  view_->Clear();
  view_->Write(CString(Utf8ToUtf16("<dt><img src=\"" + base + "/face/1000.gif\"></dt>")));
  repaint(3);
  EXPECT_EQ(site.counts().total, 0);
  harness_.Advance(HtmlView::kFailedPictureRetryMs + 1);
  repaint(3);
  EXPECT_EQ(site.counts().total, 1);
}

// A picture that arrives paints its own box again, not every picture in view; one that takes
// another size than it was laid out with repaints what it moves. Either way what is shown is what
// a whole repaint shows.
TEST_F(HtmlViewTest, ArrivingPicturesPaintTheirOwnPlaces) {
  // Each paint whole: a paint the CPU budget split into bands would blend a picture across two
  // bands twice, and the budget is not what is tested here.
  view_->set_paint_budget_ns(std::numeric_limits<int64_t>::max());
  TempFolder folder;
  const std::string dot = RedPngBytes(folder, "dot.png", 4, 4);
  // Answers go out one at a time when the test lets them (or all at once when not held).
  std::mutex mutex;
  std::condition_variable turn;
  int let_go = 0, answered = 0;
  bool held = true;
  httplib::Server server;
  server.Get(R"(/pic/\d+\.png)", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    turn.wait(lock, [&] { return !held || let_go > answered; });
    ++answered;
    res.set_content(dot, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  auto picture = [&](int n, const char* size) {
    return "<img src=\"" + base + "/pic/" + std::to_string(n) + ".png\"" + size + ">";
  };
  auto set_sized = [&](int first, int count) {
    std::vector<std::string> lines{"<body style=\"margin:0\">"};
    for (int i = 0; i < count; ++i)
      lines.push_back(picture(first + i, " width=6 height=6") + (i % 40 == 39 ? "<br>" : ""));
    return lines;
  };

  const struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool at_end;
    int pictures;
    bool one_at_a_time;
    bool boxes_kept;  // each picture keeps its box: blended once, by the paint after it came
  } cases[] = {
      {"100 pictures of a set size, one at a time", set_sized(0, 100), false, 100, true, true},
      {"1,000 pictures of a set size, as they come", set_sized(1000, 1000), false, 1000, false,
       true},
      {"chat lines whose faces take their size when they come, at the log's end",
       [&] {
         std::vector<std::string> lines;
         for (int i = 0; i < 40; ++i)
           lines.push_back("<dt><font color=\"#0000ff\">line " + std::to_string(i) + " " +
                           picture(3000 + i, "") + " said " + picture(4000 + i, "") +
                           " more words</font></dt>");
         return lines;
       }(),
       true, 80, true, false},
      {"the same lines, the view at their top",
       [&] {
         std::vector<std::string> lines;
         for (int i = 0; i < 40; ++i)
           lines.push_back("<dt><font color=\"#0000ff\">line " + std::to_string(i) + " " +
                           picture(5000 + i, "") + " said</font></dt>");
         return lines;
       }(),
       false, 40, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = c.one_at_a_time;
      let_go = answered = 0;
    }
    turn.notify_all();
    view_->Clear();
    for (const std::string& line : c.lines) view_->Write(CString(Utf8ToUtf16(line)));
    if (c.at_end) view_->ScrollToEnd();
    platform::wnd::PaintTree(hwnd_);
    const size_t drawn_before = view_->layout().images_drawn();
    const uint64_t paints_before = view_->paints();
    if (c.one_at_a_time) {
      for (int k = 1; k <= c.pictures; ++k) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          let_go = k;
        }
        turn.notify_all();
        ASSERT_TRUE(harness_.RunUntil(
            [&] { return view_->pictures_pending() == static_cast<size_t>(c.pictures - k); },
            10000 * plinovo_test::Patience()));
        platform::wnd::PaintTree(hwnd_);
      }
    } else {
      RunTimed(harness_, hwnd_, [&] { return view_->pictures_pending() == 0; });
    }
    ASSERT_EQ(view_->pictures_pending(), 0u);
    const std::vector<uint32_t> shown = PaintedPixels();
    const size_t drawn = view_->layout().images_drawn() - drawn_before;
    std::printf("%s: %d arrivals, %llu paints, %zu pictures blended\n", c.name, c.pictures,
                static_cast<unsigned long long>(view_->paints() - paints_before), drawn);
    if (c.boxes_kept) {
      EXPECT_EQ(drawn, static_cast<size_t>(c.pictures)) << "pictures painted again on arrivals";
    }
    // Every picture shows, and the text they moved was painted where it went.
    InvalidateRect(hwnd_, nullptr, FALSE);
    EXPECT_TRUE(shown == PaintedPixels())
        << "what the arrivals painted differs from a whole repaint";
    if (c.at_end) {
      EXPECT_EQ(view_->ScrollY(), view_->ScrollHeight() - kHeight);
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    held = false;
  }
  turn.notify_all();
  server.stop();
  listener.join();
}

// A written log asks the site for new picture addresses at a bounded rate, whatever the rate of
// its lines: a flood of lines naming new faces (ten a line, a hundred lines a second) makes at
// most kWrittenPicturesPerSecond requests a second of the clock, each address once; those still
// waiting when their lines are cleared are never asked for. A page from the web is not held.
TEST_F(HtmlViewTest, AWrittenLogAsksForNewPicturesAtABoundedRate) {
  plinovo_test::CountingSite site;
  site.Count(R"(/face/\d+\.gif)");
  site.Serve("/page.htm", [&](const httplib::Request&, httplib::Response& res) {
    std::string page = "<body>";
    for (int i = 0; i < 40; ++i)
      page += "<img src=\"/face/" + std::to_string(90000 + i) + ".gif\" width=4 height=4>";
    res.set_content(page, "text/html");
  });
  const std::string base = site.Start();
  auto settle = [&] {
    ASSERT_TRUE(harness_.RunUntil([&] { return view_->pictures_pending() == 0; },
                                  10000 * plinovo_test::Patience()));
  };
  const size_t rate = HtmlView::kWrittenPicturesPerSecond;
  view_->SetNewPictureRate(rate);
  int face = 1000;
  constexpr int kSeconds = 12;
  for (int second = 0; second < kSeconds; ++second) {
    for (int tick = 0; tick < 10; ++tick) {
      std::string line = "<dt>";
      for (int i = 0; i < 10; ++i)
        line += "<img src=\"" + base + "/face/" + std::to_string(face++) + ".gif\">";
      view_->Write(CString(Utf8ToUtf16(line + "</dt>")));
      view_->ScrollToEnd();
      harness_.Advance(100);
    }
    settle();
    const auto [addresses, total, most] = site.counts();
    EXPECT_LE(total, static_cast<int>(rate) * (second + 2)) << "after second " << second;
    EXPECT_EQ(most, 1) << "an address was asked for twice";
  }
  const int flood = site.counts().total;
  std::printf("%d lines naming %d new faces in %d s of the clock: %d requests\n", kSeconds * 10,
              face - 1000, kSeconds, flood);
  EXPECT_GE(flood, static_cast<int>(rate) * (kSeconds - 1)) << "the turns did not come";
  EXPECT_LE(view_->pictures_waiting(), HtmlView::kMostWaitingPictures);

  // The lines leave: what waited for them is not asked for.
  view_->Clear();
  harness_.Advance(60 * 1000);
  settle();
  EXPECT_EQ(site.counts().total, flood);

  // A page from the web shows its pictures at once.
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page.htm"))));
  ASSERT_TRUE(
      harness_.RunUntil([&] { return !view_->loading() && site.counts().total == flood + 40; },
                        10000 * plinovo_test::Patience()));
}

// Pages are held to a size that fits the panes (the site's are a few kilobytes): one at the limit
// is shown, one a byte over it is refused and the document stays, from the web and from a file
// alike. A page arrives parsed: the fetcher's worker did it.
TEST_F(HtmlViewTest, PagesOverTheSizeLimitAreRefusedAndPagesArriveParsed) {
  auto page_of = [](size_t size) {
    std::string page = "<body><b>big</b>";
    while (page.size() < size) page += "x";
    return page.substr(0, size);
  };
  TempFolder folder;
  httplib::Server server;
  server.Get(R"(/(\d+)\.htm)", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(page_of(std::stoul(req.matches[1])), "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const size_t limit = html::HtmlFetcher::kMaxPageBody;
  for (const size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(size);
    const bool shown = size <= limit;
    view_->Clear();
    view_->Write(u"<dt>old</dt>");
    ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/" + std::to_string(size) + ".htm"))));
    WaitForFetches([&] { return !view_->loading(); });
    EXPECT_EQ(view_->Source() != u"<dt>old</dt>", shown);
    const std::string path = folder.Write(std::to_string(size) + ".htm", page_of(size));
    view_->Clear();
    view_->Write(u"<dt>old</dt>");
    ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16("file://" + path))));
    WaitForFetches([&] { return !view_->loading(); });
    EXPECT_EQ(view_->Source() != u"<dt>old</dt>", shown);
  }
  constexpr UINT kUnhandled = WM_APP + 78;
  html::HtmlFetcher fetcher(nullptr, kUnhandled);
  const uint64_t id = fetcher.Fetch(base + "/100.htm");
  std::vector<html::HtmlFetcher::Result> results;
  WaitForFetches([&] {
    for (auto& r : fetcher.TakeResults()) results.push_back(std::move(r));
    return !results.empty();
  });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].id, id);
  ASSERT_TRUE(results[0].document);
  EXPECT_EQ(results[0].document->body().InnerText(), u"big" + std::u16string(100 - 16, u'x'));
  server.stop();
  listener.join();
}

// A page of thirty pictures that each take the picture worker's whole budget for one picture
// (8 MB GIFs of LZW clear codes before their one pixel) and one small picture after them: the
// small one shows after about the large pictures' share of the worker, not after all thirty.
TEST_F(HtmlViewTest, ASmallPictureDoesNotWaitForTheCostlyPicturesBeforeIt) {
  TempFolder folder;
  const std::string dot = RedPngBytes(folder, "dot.png", 12, 12);
  const std::string costly = plinovo_test::GifLongCodes(html::HtmlFetcher::kMaxPictureBody - 1024);
  constexpr int kCostly = 30;
  std::string page = "<body style=\"margin:0\">";
  for (int i = 0; i < kCostly; ++i)
    page += "<img src=\"/costly" + std::to_string(i) + ".gif\" width=1 height=1>";
  page += "<img src=\"/dot.png\"></body>";
  std::atomic<int> costly_asked{0};
  httplib::Server server;
  server.Get("/page.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  server.Get(R"(/costly\d+\.gif)", [&](const httplib::Request&, httplib::Response& res) {
    ++costly_asked;
    res.set_content(costly, "image/gif");
  });
  server.Get("/dot.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(dot, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  const plinovo_test::DecoderActivity before = plinovo_test::DecoderActivityEverywhere();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page.htm"))));
  const bool shown = harness_.RunUntil(
      [&] { return !view_->loading() && CountPainted(hwnd_, RGB(255, 0, 0)) > 0; },
      plinovo_test::PatientMs(60000));
  EXPECT_TRUE(shown) << "the small picture never came";
  // Each is asked for; one that met another large body on its way is asked for once more.
  EXPECT_GE(costly_asked.load(), kCostly) << "each costly picture is still asked for";
  EXPECT_LE(costly_asked.load(), 2 * kCostly);
  // What the worker did, not what it cost: each costly picture takes its whole per-picture
  // budget, which is the large pictures' share, so once one (or one more, started as the share
  // ran out) was decoded the others are refused undecoded; one after another all thirty would
  // have been decoded.
  const plinovo_test::DecoderActivity decoded = plinovo_test::DecoderActivityEverywhere() - before;
  EXPECT_LE(decoded.started, 3) << "decoders started for the costly pictures and the small one";
  server.stop();
  listener.join();
}

// How many pixels of the painted view are pure red (the plain pictures of the tests below).
int RedPixels(HWND hwnd) { return CountPainted(hwnd, RGB(255, 0, 0)); }

// A page's plain pictures (five 24 x 24 PNGs) show within a couple of seconds whatever its costly
// pictures (small files that declare 4096 x 4096 pixels) cost and wherever they stand: before
// the plain ones, after them or between them. The picture worker's shares are shrunk so that
// thirty costly pictures spend them on any machine: the costly ones wait for the plain ones and
// never spend what those need.
TEST_F(HtmlViewTest, APagesPlainPicturesShowWhateverItsCostlyPicturesCostAndWhereTheyStand) {
  view_->SetPictureShares(100'000'000, 200'000'000);
  TempFolder folder;
  const std::string plain = RedPngBytes(folder, "plain.png", 24, 24);
  const std::string costly_kinds[] = {plinovo_test::PngBomb(4096), plinovo_test::GifBomb(4096)};
  std::atomic<int> kind{0};
  httplib::Server server;
  server.Get(R"(/costly/\d+/\d+)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(costly_kinds[kind.load()], "image/png");
  });
  server.Get(R"(/plain/\d+/\d+\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(plain, "image/png");
  });
  std::string page;
  server.Get(R"(/page/\d+\.htm)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  constexpr int kCostly = 30, kPlain = 5;
  enum Order { kCostlyFirst, kPlainFirst, kBetween };
  const char* const kind_names[] = {"one-bit 4096 x 4096 PNGs", "4096 x 4096 GIFs"};
  const char* const order_names[] = {"costly first", "plain first", "plain between"};
  int round = 0;
  for (int k = 0; k < 2; ++k) {
    for (Order order : {kCostlyFirst, kPlainFirst, kBetween}) {
      SCOPED_TRACE(std::string(kind_names[k]) + ", " + order_names[order]);
      ++round;  // new addresses: nothing is kept from the round before
      kind = k;
      const std::string r = std::to_string(round);
      std::string costly, plains;
      for (int i = 0; i < kCostly; ++i)
        costly += "<img src=\"/costly/" + r + "/" + std::to_string(i) + "\" width=8 height=8>";
      for (int i = 0; i < kPlain; ++i)
        plains += "<img src=\"/plain/" + r + "/" + std::to_string(i) + ".png\">";
      page = "<body style=\"margin:0\">";
      if (order == kCostlyFirst) page += costly + plains;
      if (order == kPlainFirst) page += plains + costly;
      if (order == kBetween)
        page += costly.substr(0, costly.size() / 2) + plains + costly.substr(costly.size() / 2);
      page += "</body>";
      const auto asked = std::chrono::steady_clock::now();
      ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page/" + r + ".htm"))));
      const bool shown = harness_.RunUntil(
          [&] { return !view_->loading() && RedPixels(hwnd_) >= kPlain * 24 * 24; },
          plinovo_test::PatientMs(15000));
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
      std::printf("%s, %s: the plain pictures shown after %.2f s\n", kind_names[k],
                  order_names[order], seconds);
      EXPECT_TRUE(shown) << "the plain pictures were not shown";
      // The costly ones end too (past their share undecoded), before the next round starts.
      EXPECT_TRUE(harness_.RunUntil([&] { return view_->pictures_pending() == 0; },
                                    plinovo_test::PatientMs(15000)));
    }
  }
  server.stop();
  listener.join();

  // The same in a log the program writes, of local files: the costly ones wait for the plain.
  std::string line = "<dt>";
  for (int i = 0; i < kCostly; ++i)
    line += "<img src=\"file://" +
            folder.Write("costly" + std::to_string(i) + ".png", costly_kinds[0]) +
            "\" width=8 height=8>";
  for (int i = 0; i < kPlain; ++i)
    line +=
        "<img src=\"file://" + folder.Write("plain" + std::to_string(i) + ".png", plain) + "\">";
  ASSERT_TRUE(view_->Navigate(u"about:blank"));  // a page from the web shows no local file
  const auto written = std::chrono::steady_clock::now();
  view_->Write(CString(Utf8ToUtf16(line + "</dt>")));
  EXPECT_TRUE(harness_.RunUntil([&] { return RedPixels(hwnd_) >= kPlain * 24 * 24; },
                                plinovo_test::PatientMs(15000)))
      << "the plain pictures of the log were not shown";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
  std::printf("a log of local files, costly first: the plain pictures shown after %.2f s\n",
              seconds);
  view_->Clear();
}

// Pictures from a server that answers nothing, or sends its first bytes and then nothing, hold
// none of the page's other pictures: the five plain ones show within a couple of seconds. Each
// silent picture is asked for and ends within the fetch time-out of its own transfer's start,
// a server's six at a time: thirty from one server have all ended after five time-outs, none
// failed unasked. Whether the silent pictures come from another server or from the page's own.
TEST_F(HtmlViewTest, SlowOrSilentServersHoldNoneOfThePagesOtherPictures) {
  TempFolder folder;
  const std::string plain = RedPngBytes(folder, "plain.png", 24, 24);
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  constexpr int kTotalMs = 2000;
  std::atomic<int> silent_asked{0};
  const auto silent = [&](const httplib::Request& req, httplib::Response& res) {
    ++silent_asked;
    // Held until the client has given up, so that the server's few threads take every request.
    const auto hold = [&] {
      std::unique_lock<std::mutex> lock(mutex);
      released.wait_for(lock, std::chrono::milliseconds(kTotalMs + 500), [&] { return release; });
    };
    if (req.matches[1] == "nothing") {
      hold();
      res.status = 404;
      return;
    }
    res.set_chunked_content_provider("image/png", [hold](size_t, httplib::DataSink& sink) {
      sink.write("\x89PNG\r\n\x1A\n", 8);
      hold();
      return false;  // the connection ends without the rest
    });
  };
  httplib::Server site, other;
  std::string page;
  site.Get("/page.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  site.Get(R"(/plain/\d+\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(plain, "image/png");
  });
  for (httplib::Server* server : {&site, &other}) server->Get(R"(/(nothing|first)/\d+)", silent);
  const int site_port = site.bind_to_any_port("127.0.0.1");
  const int other_port = other.bind_to_any_port("127.0.0.1");
  std::thread site_listener([&] { site.listen_after_bind(); });
  std::thread other_listener([&] { other.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(site_port);
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other_port);

  view_->SetFetchTimeouts(1000, kTotalMs);
  const struct Case {
    const char* name;
    int count;
    const char* kind;
    const std::string& server;
  } cases[] = {
      {"thirty pictures from a server that answers nothing", 30, "nothing", elsewhere},
      {"thirty that send their first bytes, from another server", 30, "first", elsewhere},
      {"three that send their first bytes, from the page's server", 3, "first", base},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string r = std::to_string(++round);
    page = "<body style=\"margin:0\">";
    for (int i = 0; i < c.count; ++i)
      page += "<img src=\"" + c.server + "/" + c.kind + "/" + r + std::to_string(i) +
              "\" width=8 height=8>";
    for (int i = 0; i < 5; ++i) page += "<img src=\"/plain/" + r + std::to_string(i) + ".png\">";
    page += "</body>";
    view_->Clear();
    silent_asked = 0;
    const auto asked = std::chrono::steady_clock::now();
    const auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    };
    ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/page.htm"))));
    // What is asserted is the order: the plain pictures show while silent ones are still on their
    // way. Taken one after another, they would come only once every silent one had ended.
    EXPECT_TRUE(harness_.RunUntil(
        [&] {
          return !view_->loading() && RedPixels(hwnd_) >= 5 * 24 * 24 &&
                 view_->pictures_pending() > 0;
        },
        plinovo_test::PatientMs(15000)))
        << "the plain pictures waited for the silent ones";
    const double shown = seconds();
    const int rounds = (c.count + 5) / 6;
    EXPECT_TRUE(harness_.RunUntil([&] { return view_->pictures_pending() == 0; },
                                  plinovo_test::PatientMs(rounds * kTotalMs + 4000)))
        << "the silent pictures were not ended within their time-outs";
    // The server takes the last requests as its threads come free.
    EXPECT_TRUE(harness_.RunUntil([&] { return silent_asked.load() >= c.count; },
                                  plinovo_test::PatientMs(4000)))
        << "a silent picture ended without being asked for: " << silent_asked.load();
    std::printf("%s: the plain pictures shown after %.2f s, all ended after %.2f s\n", c.name,
                shown, seconds());
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  for (httplib::Server* server : {&site, &other}) server->stop();
  site_listener.join();
  other_listener.join();
}

// A room page of thirty pictures from thirty servers that each send 1 MB at 5,000 bytes a second,
// then five small pictures from the page's own server: the site's pictures show within a couple
// of seconds while the slow ones are still on their way, and the slow ones hold no slot for long
// either: every one of them has been asked for within a few seconds.
TEST_F(HtmlViewTest, ThePagesOwnPicturesShowWhateverManySlowServersComeBeforeThem) {
  TempFolder folder;
  const std::string plain = RedPngBytes(folder, "plain.png", 24, 24);
  constexpr int kSlow = 30, kPlain = 5;
  plinovo_test::TrickleServers slow(kSlow, 1 << 20, 5000);
  ASSERT_EQ(slow.addresses().size(), static_cast<size_t>(kSlow));
  std::string page = "<body style=\"margin:0\">";
  for (const std::string& server : slow.addresses())
    page += "<img src=\"" + server + "/big.png\" width=8 height=8>";
  for (int i = 0; i < kPlain; ++i) page += "<img src=\"/plain/" + std::to_string(i) + ".png\">";
  page += "</body>";
  plinovo_test::CountingSite site;
  site.Serve("/room.htm", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html; charset=utf-8");
  });
  site.Count(R"(/plain/\d\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(plain, "image/png");
  });
  const std::string base = site.Start();

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/room.htm"))));
  EXPECT_TRUE(
      harness_.RunUntil([&] { return !view_->loading() && RedPixels(hwnd_) >= kPlain * 24 * 24; },
                        plinovo_test::PatientMs(15000)))
      << "the site's pictures waited for the slow servers";
  const double shown =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_GT(view_->pictures_pending(), 0u) << "the slow pictures were already over";
  EXPECT_EQ(site.counts().total, kPlain) << "each of the site's pictures is asked for once";
  EXPECT_TRUE(
      harness_.RunUntil([&] { return slow.requests() == kSlow; }, plinovo_test::PatientMs(15000)))
      << "slow transfers kept the other slow servers' pictures from being asked for: "
      << slow.requests();
  const double all_asked =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  std::printf(
      "thirty servers at 5,000 B/s before the site's pictures: those shown after %.2f s, "
      "every slow one asked for after %.2f s\n",
      shown, all_asked);
  view_->Clear();
}

// A picture on its way never holds up the view's next page, and once the view has left the
// page that named it, it holds up none of the next page's pictures either: the transfer is given
// up (here a server that never answers, as a slow transfer or a long decode would hold the worker).
TEST_F(HtmlViewTest, APictureOnItsWayHoldsUpNeitherTheNextPageNorItsPictures) {
  TempFolder folder;
  const std::string dot = RedPngBytes(folder, "dot.png", 12, 12);
  std::mutex mutex;
  std::condition_variable changed;
  bool slow_asked = false, release = false;
  httplib::Server server;
  server.Get("/first.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<body style=\"margin:0\"><img src=\"/slow.png\">first</body>",
                    "text/html; charset=utf-8");
  });
  server.Get("/second.htm", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<body style=\"margin:0\"><img src=\"/dot.png\">second</body>",
                    "text/html; charset=utf-8");
  });
  server.Get("/slow.png", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    slow_asked = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    res.status = 404;
  });
  server.Get("/dot.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(dot, "image/png");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/first.htm"))));
  ASSERT_TRUE(harness_.RunUntil(
      [&] {
        platform::wnd::PaintTree(hwnd_);
        std::lock_guard<std::mutex> lock(mutex);
        return slow_asked;
      },
      20000));
  EXPECT_EQ(view_->pictures_pending(), 1u);
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(base + "/second.htm"))));
  EXPECT_TRUE(harness_.RunUntil(
      [&] { return !view_->loading() && CountPainted(hwnd_, RGB(255, 0, 0)) > 0; }, 20000))
      << "the second page or its picture waited for the first page's picture";
  EXPECT_NE(view_->Source().Find(u"second"), -1);
  EXPECT_EQ(view_->pictures_pending(), 0u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  server.stop();
  listener.join();
}

}  // namespace
// A page from a file is read and parsed on the fetcher's page worker, as a page from the web:
// the window thread parses none of it, and the page shown until it arrives stays. Only the page
// asked for last is shown: one left for another page, or for a cleared document, never is.
TEST_F(HtmlViewTest, LocalPagesAreReadAndParsedOnTheWorker) {
  TempFolder folder;
  std::string big = "<body style=\"margin:0\">";
  while (big.size() + 8 < html::HtmlFetcher::kMaxPageBody - 32) big += "<b>x</b>";
  big += "<dt>end</dt>";
  const std::string first = "file://" + folder.Write("first.htm", big);
  const std::string second = "file://" + folder.Write("second.htm", "<dt>second</dt>");
  view_->Write(u"<dt>old</dt>");
  const uint64_t parsed_here = html::HtmlDocument::BytesParsedOnThisThread();
  const uint64_t parsed_everywhere = html::HtmlDocument::BytesParsedEverywhere();

  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(first))));
  EXPECT_TRUE(view_->loading());
  EXPECT_EQ(view_->Source(), u"<dt>old</dt>");
  WaitForFetches([&] { return !view_->loading(); });
  platform::wnd::PaintTree(hwnd_);
  EXPECT_EQ(view_->Source(), CString(Utf8ToUtf16(big)));
  EXPECT_EQ(view_->url(), CString(Utf8ToUtf16(first)));
  EXPECT_EQ(client_.completed, std::vector<std::string>{first});
  EXPECT_GT(view_->layout().height(), kHeight);
  EXPECT_EQ(html::HtmlDocument::BytesParsedOnThisThread(), parsed_here);
  EXPECT_GE(html::HtmlDocument::BytesParsedEverywhere() - parsed_everywhere, big.size());

  // Left for another page before it arrived: only the other is shown.
  client_.completed.clear();
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(first))));
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(second))));
  WaitForFetches([&] { return !view_->loading(); });
  EXPECT_EQ(view_->Source(), u"<dt>second</dt>");
  EXPECT_EQ(client_.completed, std::vector<std::string>{second});

  // Left for a cleared document: the view waits for no page, and what is written stays.
  ASSERT_TRUE(view_->Navigate(CString(Utf8ToUtf16(first))));
  view_->Clear();
  EXPECT_FALSE(view_->loading());
  view_->Write(u"<dt>written</dt>");
  harness_.RunUntilIdle();
  EXPECT_EQ(view_->Source(), u"<dt>written</dt>");
  EXPECT_EQ(client_.completed, std::vector<std::string>{second});
  EXPECT_EQ(html::HtmlDocument::BytesParsedOnThisThread() - parsed_here, 16u);
}

int ThreadsOfThisProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// A view closed while its page is read or parsed shows nothing and does not wait: closed before
// its worker began, and once the worker has begun to parse the page (it ends after the piece
// under way, posting nothing to the closed window). The client, which outlives the view, hears
// of no page; a worker that touched the closed view would be caught by the sanitizer build.
TEST_F(HtmlViewTest, AViewClosedWhileItsPageIsParsedShowsNothing) {
  TempFolder folder;
  std::string big = "<body>";
  while (big.size() + 8 < html::HtmlFetcher::kMaxPageBody) big += "<b>x</b>";
  const std::string page = "file://" + folder.Write("page.htm", big);
  for (const bool parsing : {false, true}) {
    SCOPED_TRACE(parsing ? "closed while parsing" : "closed before the worker began");
    RecordingClient client;
    HWND hwnd = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth,
                                kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    HtmlView* view = HtmlView::FromHandle(hwnd);
    view->SetClient(&client);
    const uint64_t parsed = html::HtmlDocument::BytesParsedEverywhere();
    ASSERT_TRUE(view->Navigate(CString(Utf8ToUtf16(page))));
    // Until the worker has begun to parse, its result never taken: the loop runs (starting the
    // worker) only while the parse has not begun.
    bool began = false;
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(5000));
    while (parsing && std::chrono::steady_clock::now() < give_up) {
      began = html::HtmlDocument::BytesParsedEverywhere() > parsed;
      if (began) break;
      harness_.RunUntilIdle();
      std::this_thread::yield();
    }
    EXPECT_EQ(began, parsing);
    const int threads_open = ThreadsOfThisProcess();
    DestroyWindow(hwnd);
    if (parsing) {
      harness_.RunUntil([&] { return ThreadsOfThisProcess() < threads_open; },
                        plinovo_test::PatientMs(5000));
    }
    harness_.RunUntilIdle();
    EXPECT_TRUE(client.completed.empty());
    EXPECT_FALSE(IsWindow(hwnd));
  }
}

}  // namespace platform::ctl
