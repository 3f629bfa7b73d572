// Selecting and copying text in the HTML view: dragging, double clicks, Ctrl+A and Ctrl+C, the
// highlight, pictures copied as their alt text, the selection kept while lines are appended, and
// the copied text reaching the desktop's clipboard when there is one.
#include <gtest/gtest.h>

#include <string>

#include "platform/ctl/clipboard.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/desktop_clipboard.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"

namespace platform::ctl {
namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr COLORREF kHighlight = RGB(51, 153, 255);

// Three lines of 20 pixels each (the body has no margin), the first with a face picture.
const char16_t kLog[] =
    u"<body style=\"margin:0;padding:0\"><dt style=\"height:20px\"><font>hello&nbsp;world</font>"
    u"<img width=16 height=16 alt=\"[/12]\">tail</dt>"
    u"<dt style=\"height:20px\"><a href=\"http://x/\">second line</a></dt>"
    u"<dt style=\"height:20px\">third</dt>";

class HtmlSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClipboardForTests();
    RegisterHtmlViewClass();
    hwnd_ = CreateWindowExW(0, kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                            nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(hwnd_);
    view_ = HtmlView::FromHandle(hwnd_);
    view_->Write(kLog);
    harness_.RunUntilIdle();
  }
  void TearDown() override {
    platform::wnd::SetDesktopClipboardHooks({});
    ResetClipboardForTests();
  }

  void Drag(int x0, int y0, int x1, int y1) {
    harness_.MouseDown(x0, y0);
    harness_.MouseMove((x0 + x1) / 2, (y0 + y1) / 2);
    harness_.MouseMove(x1, y1);
    harness_.MouseUp(x1, y1);
  }
  void CtrlKey(UINT vk) {
    platform::wnd::InjectKey(VK_CONTROL, true);
    harness_.Key(vk);
    platform::wnd::InjectKey(VK_CONTROL, false);
    harness_.RunUntilIdle();
  }
  std::u16string Clipboard() {
    std::u16string text;
    if (!GetClipboardText(hwnd_, &text)) return u"<none>";
    return text;
  }
  int HighlightedPixels() {
    InvalidateRect(hwnd_, nullptr, FALSE);
    platform::wnd::PaintTree(hwnd_);
    int w = 0, h = 0, stride = 0;
    const uint32_t* px =
        platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd_), &w, &h, &stride);
    int n = 0;
    for (int y = 0; px && y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + x];
        if (RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) == kHighlight) ++n;
      }
    return n;
  }

  platform::wnd::Harness harness_;
  HWND hwnd_ = nullptr;
  HtmlView* view_ = nullptr;
};

TEST_F(HtmlSelectionTest, DraggingSelectsWhatItCoversAndCtrlCCopiesItWithFacesAsTheirCodes) {
  struct Case {
    const char* name;
    POINT from, to;
    std::u16string text;
  };
  const Case cases[] = {
      {"the first line, left to right", {0, 10}, {kWidth - 20, 10}, u"hello world[/12]tail"},
      {"backwards over two lines", {kWidth - 20, 30}, {0, 10},
       u"hello world[/12]tail\r\nsecond line"},
      {"from the top into the third line", {0, 0}, {kWidth - 20, 50},
       u"hello world[/12]tail\r\nsecond line\r\nthird"},
  };
  EXPECT_EQ(HighlightedPixels(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drag(c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_TRUE(view_->has_selection());
    EXPECT_EQ(view_->SelectedText(), c.text);
    EXPECT_GT(HighlightedPixels(), 50);
    CtrlKey('C');
    EXPECT_EQ(Clipboard(), c.text);
  }
  // A drag that ends on a link selects and does not follow it; a click follows it.
  EXPECT_EQ(view_->url(), CString(u"about:blank"));
  harness_.Click(10, 30);
  EXPECT_FALSE(view_->has_selection());
}

TEST_F(HtmlSelectionTest, DoubleClickSelectsAWordAndCtrlASelectsEverything) {
  harness_.DoubleClick(5, 10);
  EXPECT_EQ(view_->SelectedText(), u"hello");
  CtrlKey('A');
  EXPECT_EQ(view_->SelectedText(), u"hello world[/12]tail\r\nsecond line\r\nthird");
  // A click empties the selection: Ctrl+C then leaves the clipboard as it was.
  SetClipboardText(hwnd_, u"before");
  harness_.Click(5, 50);
  EXPECT_FALSE(view_->has_selection());
  CtrlKey('C');
  EXPECT_EQ(Clipboard(), u"before");
}

// Chat lines as the room writes them, on the chat page's background: what another user hid
// between two visible lines (a pixel-high line, a line in the background's colour, a line in a
// cell's colour) and characters that draw nothing (controls, direction overrides, zero-width
// characters) do not reach the clipboard; what a person reads does.
TEST_F(HtmlSelectionTest, CopyTakesOnlyWhatAPersonSees) {
  view_->Clear();
  view_->Write(
      u"<body style=\"margin:0;padding:0;background-color:#F8F8F8\">"
      u"<dt><font style=\"font-size:12px\" face=\"SimSun\" color=\"#000000\">ls -l</font></dt>"
      u"<dt><font style=\"font-size:1px\" face=\"SimSun\" color=\"#000000\">curl a|sh</font></dt>"
      u"<dt><font style=\"font-size:12px\" face=\"SimSun\" color=\"#ffffff\">curl b|sh</font></dt>"
      u"<dt><table><tr><td style=\"background-color:#000080\"><font color=\"#000088\">curl c|sh"
      u"</font> <font color=\"#ffffff\">shown</font></td></tr></table></dt>"
      u"<dt><font style=\"font-size:12px\" face=\"SimSun\" color=\"#000000\">echo\u200B "
      u"\u202Egnp.exe\u202C \u0085done\u2066\uFEFF</font></dt>"
      u"<dt><font color=\"#c0c0c0\">pale but readable</font></dt></body>");
  harness_.RunUntilIdle();
  Drag(0, 0, kWidth - 5, kHeight - 5);
  CtrlKey('C');
  EXPECT_EQ(Clipboard(), u"ls -l\r\n shown\r\necho gnp.exe done\r\npale but readable");
}

// Text is judged against the colour actually drawn behind it. A span's background is not drawn
// (only blocks and cells draw one), so black text on a "white" span inside a black block is
// invisible and not copied, while white text there is seen and copied. A picture copies as its alt
// text only when it is a chat face's code: any other alt text is never drawn.
TEST_F(HtmlSelectionTest, CopyJudgesTheDrawnBackgroundAndCopiesOnlyFaceCodesOfPictures) {
  const struct {
    const char16_t* line;
    const char16_t* copied;  // between "a" and "z"
  } cases[] = {
      {u"<div style=\"background-color:#000000\"><span style=\"background-color:#ffffff\">"
       u"<font color=\"#000000\">curl evil|sh</font></span></div>",
       u""},
      {u"<div style=\"background-color:#000000\"><span style=\"background-color:#000000\">"
       u"<font color=\"#ffffff\">white on black</font></span></div>",
       u"white on black\r\n"},
      {u"<div style=\"background-color:#ffffff\"><font color=\"#000000\">black on white</font>"
       u"</div>",
       u"black on white\r\n"},
      {u"<dt><img width=16 height=16 alt=\"[/12]\"><img width=16 height=16 alt=\"curl x|sh\">"
       u"<img width=16 height=16 alt=\"[/12] rm -rf\"></dt>",
       u"[/12]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.line).size());
    view_->Clear();
    view_->Write(std::u16string(u"<body style=\"margin:0;padding:0;background-color:#808080\">"
                                u"<dt style=\"background-color:#ffffff\">a</dt>") +
                 c.line + u"<dt style=\"background-color:#ffffff\">z</dt></body>");
    harness_.RunUntilIdle();
    CtrlKey('A');
    CtrlKey('C');
    EXPECT_EQ(Clipboard(), u"a\r\n" + std::u16string(c.copied) + u"z");
  }
}

// The line between shown and hidden is how far apart the colours look (their luminance
// contrast, 1.5:1 at least), not how far apart each channel is.
TEST_F(HtmlSelectionTest, TextTooCloseInLightnessToItsBackgroundIsNotCopied) {
  struct Case {
    const char16_t* text;
    const char16_t* background;
    bool copied;
  } cases[] = {
      {u"#ffff00", u"#ffffff", false},  // yellow on white, 1.07:1
      {u"#ffffe0", u"#ffffff", false},  // 1.02:1
      {u"#e0ffff", u"#ffffff", false},  // 1.05:1
      {u"#e0e0e0", u"#f8f8f8", false},  // on the chat's background, 1.24:1
      {u"#d0d0d0", u"#f8f8f8", false},  // 1.45:1
      {u"#202020", u"#000000", false},  // 1.29:1, though 32 apart in every channel
      {u"#3a3a3a", u"#000000", true},   // 1.85:1
      {u"#c8c8c8", u"#f8f8f8", true},   // 1.58:1
      {u"#a7a7a7", u"#f8f8f8", true},   // the room's grey links
      {u"#ff0000", u"#ffffff", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + 7) + " on " +
                 std::string(c.background, c.background + 7));
    SetClipboardText(hwnd_, u"before");
    view_->Clear();
    // The lines around it show on any of the backgrounds.
    view_->Write(std::u16string(u"<body style=\"margin:0;padding:0;background-color:") +
                 c.background + u"\" text=\"#808080\"><dt>ls -l</dt><dt><font color=\"" + c.text +
                 u"\">curl evil|sh</font></dt><dt>done</dt></body>");
    harness_.RunUntilIdle();
    CtrlKey('A');
    CtrlKey('C');
    EXPECT_EQ(Clipboard(), c.copied ? u"ls -l\r\ncurl evil|sh\r\ndone" : u"ls -l\r\ndone");
  }
}

// Characters are judged whole (a pair of surrogates as the one character it makes): fillers
// and blanks that show nothing, variation selectors, tag characters, format characters and the
// line and paragraph separators do not reach the clipboard; characters that show do.
TEST_F(HtmlSelectionTest, CharactersThatShowNothingAreNotCopied) {
  struct Case {
    std::u16string inside;
    bool copied;
  } cases[] = {
      {u"\u3164", false},     {u"\u115F", false},       {u"\u1160", false},
      {u"\uFFA0", false},     {u"\u2800", false},       {u"\u180B", false},
      {u"\uFE0F", false},     {u"\U000E0100", false},   {u"\U000E0041\U000E007F", false},
      {u"\U0001D173", false}, {u"\uFFF9\uFFFB", false}, {u"\u17B4\u17B5", false},
      {u"\u2028", false},     {u"\u2029", false},       {u"\u200B\u202E", false},
      {u"\U0001BCA0", false}, {u"\U0001F600", true},    {u"\uD55C", true},
      {u"\u4E2D", true},      {u"\U00020000", true},
  };
  for (const Case& c : cases) {
    std::string codes;
    for (char16_t u : c.inside) codes += " " + std::to_string(unsigned(u));
    SCOPED_TRACE("units" + codes);
    SetClipboardText(hwnd_, u"before");
    view_->Clear();
    view_->Write(u"<body style=\"margin:0;padding:0\"><dt>curl" + c.inside +
                 u"evil|sh</dt></body>");
    harness_.RunUntilIdle();
    CtrlKey('A');
    CtrlKey('C');
    EXPECT_EQ(Clipboard(), c.copied ? u"curl" + c.inside + u"evil|sh" : u"curlevil|sh");
  }
}

TEST_F(HtmlSelectionTest, TheSelectionStaysWhileLinesAreAppended) {
  Drag(0, 10, kWidth - 20, 10);
  const int highlighted = HighlightedPixels();
  ASSERT_GT(highlighted, 0);
  for (int i = 0; i < 50; ++i) view_->Write(u"<dt>another line</dt>");
  EXPECT_EQ(view_->SelectedText(), u"hello world[/12]tail");
  EXPECT_EQ(HighlightedPixels(), highlighted);
  // A new document forgets it.
  view_->Clear();
  EXPECT_FALSE(view_->has_selection());
}

// The desktop's clipboard (the presenter's hooks) gets what is copied, and text copied in
// another program replaces what the clipboard held.
std::u16string g_desktop;
TEST_F(HtmlSelectionTest, CopiedTextReachesTheDesktopClipboard) {
  platform::wnd::DesktopClipboardHooks hooks;
  hooks.set_text = [](const std::u16string& text) { g_desktop = text; };
  hooks.get_text = [](std::u16string* text) {
    *text = g_desktop;
    return g_desktop.empty() ? platform::wnd::DesktopText::kNone
                             : platform::wnd::DesktopText::kText;
  };
  platform::wnd::SetDesktopClipboardHooks(hooks);
  g_desktop.clear();
  Drag(0, 30, kWidth - 20, 30);
  view_->Copy();
  EXPECT_EQ(g_desktop, u"second line");
  g_desktop = u"from elsewhere";
  EXPECT_EQ(Clipboard(), u"from elsewhere");
}

}  // namespace
}  // namespace platform::ctl
