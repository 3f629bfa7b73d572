#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/HtmlLayout.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/gdi/picture_file_cache.h"
#include "platform/gdi/surface.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "shell/ChatText.h"
#include "tests/picture_encoders.h"
#include "tests/shell/TempFolder.h"
#include "tests/test_patience.h"

namespace {

LOGFONTW Font(LONG weight, BYTE italic, BYTE underline, LONG height, const char16_t* face) {
  LOGFONTW font{};
  font.lfWeight = weight;
  font.lfItalic = italic;
  font.lfUnderline = underline;
  font.lfHeight = height;
  std::u16string_view(face).copy(font.lfFaceName, 31);
  return font;
}

TEST(ChatTextTest, EncodesTheExample) {
  EXPECT_EQ(EncodeChatText(u"hi", Font(700, 0, 0, 12, u"SimSun"), RGB(255, 0, 0)),
            u"┃700┃┃0┃┃0┃┃255┃┃12┃┃SimSun┃┃hi┃");
  EXPECT_EQ(EncodeChatText(u"x", Font(400, 1, 1, 14, u"宋体"), RGB(0, 128, 255)),
            u"┃400┃┃1┃┃1┃┃16744448┃┃14┃┃宋体┃┃x┃");
  EXPECT_EQ(EncodeChatText(u"", Font(0, 0, 0, -12, u""), 0xFFFFFFFFu),
            u"┃0┃┃0┃┃0┃┃-1┃┃-12┃┃┃┃┃");
}

TEST(ChatTextTest, RoundTrips) {
  const struct {
    const char16_t* text;
    LOGFONTW font;
    COLORREF color;
  } cases[] = {
      {u"hello world", Font(700, 1, 1, 12, u"SimSun"), RGB(1, 2, 3)},
      {u"带┃分隔┃符", Font(400, 0, 0, 20, u"微软雅黑"), RGB(0, 128, 255)},
      {u"", Font(400, 0, 1, -16, u"Tahoma"), 0xFFFFFFFFu},
      {u"a\r\nb", Font(800, 2, 0, 9, u"1234567890123456789012345678901"), 0},
  };
  for (const auto& c : cases) {
    LOGFONTW font{};
    COLORREF color = 7;
    EXPECT_EQ(DecodeChatText(EncodeChatText(c.text, c.font, c.color), font, color), c.text);
    EXPECT_EQ(font.lfWeight, c.font.lfWeight);
    EXPECT_EQ(font.lfItalic, c.font.lfItalic);
    EXPECT_EQ(font.lfUnderline, c.font.lfUnderline);
    EXPECT_EQ(font.lfHeight, c.font.lfHeight);
    EXPECT_EQ(std::u16string(font.lfFaceName), std::u16string(c.font.lfFaceName));
    EXPECT_EQ(color, c.color);
  }
}

TEST(ChatTextTest, MalformedTextKeepsWhatWasReadBeforeTheFault) {
  LOGFONTW font = Font(1, 9, 9, 1, u"old");
  COLORREF color = 5;
  EXPECT_EQ(DecodeChatText(u"┃700┃┃0┃┃0┃┃255┃┃12┃┃SimSun┃┃hi", font, color), u"");
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(color, 255u);
  EXPECT_EQ(font.lfHeight, 12);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"SimSun");

  font = Font(1, 9, 9, 1, u"old");
  EXPECT_EQ(DecodeChatText(u"┃700┃┃1┃┃0┃", font, color), u"");
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(font.lfHeight, 1);  // not reached
  EXPECT_EQ(std::u16string(font.lfFaceName), u"old");

  for (const char16_t* bad : {u"", u"plain text", u"┃1┃┃2┃┃3┃┃4┃┃5┃┃f┃┃", u"┃1┃┃2┃┃3┃┃4┃┃5┃┃f┃"}) {
    EXPECT_EQ(DecodeChatText(bad, font, color), u"");
  }
}

TEST(ChatTextTest, NumbersAndOverlongFaces) {
  LOGFONTW font{};
  COLORREF color = 0;
  const CString text =
      u"┃ +700px┃┃257┃┃x┃┃99999999999┃┃-3┃┃ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789┃┃t┃";
  EXPECT_EQ(DecodeChatText(text, font, color), u"t");
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);  // low 8 bits
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(color, 0x7FFFFFFFu);  // clamped
  EXPECT_EQ(font.lfHeight, -3);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31 kept
}

TEST(ChatTextTest, HtmlEscape) {
  EXPECT_EQ(HtmlEscape(u"a b&c<d>e#f`g'h×i÷j\"k"),
            u"a&nbsp;b＆c&lt;d&gt;e＃f·g·h&times;i&divide;j&quot;k");
  EXPECT_EQ(HtmlEscape(u"x\x01y\x1F\x7Fz\r\n\t"), u"xyz\r\n\t");
  EXPECT_EQ(HtmlEscapeAttribute(u"a\"b'c<d>e&f g\x02"), u"a&quot;b&#39;c&lt;d&gt;e&amp;f g");
}

TEST(ChatTextTest, HtmlLinkValueKeepsALinkCommandWhole) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"plain", u"plain"},
      {u"ab\tstyle=font-size:90px\tclass=x", u"abstyle=font-size:90pxclass=x"},
      {u"a b\r\nc\x0B\x0C\x01\x7F\x85" u"d", u"abcd"},
      {u"no\u00A0break\u3000wide\u2003em\u2028line\uFEFFbom", u"nobreakwideemlinebom"},
      {u"&userid=9&", u"\uFF06userid=9\uFF06"},
      {u"<script>\"x\"'`#", u"&lt;script&gt;&quot;x&quot;\u00B7\u00B7\uFF03"},
      {u"\u6635\u79F0\u00D7", u"\u6635\u79F0&times;"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlLinkValue(c.in), CString(c.out)) << CStringA(CString(c.in)).GetString();
}

const CString kNoFolder = u"\\no\\such\\folder";

CString Line(const CString& text, const LOGFONTW& font = Font(400, 0, 0, 12, u"SimSun"),
             COLORREF color = 0) {
  return FormatChatLine(text, u"<span>me:</span>", font, color, u"http://site/res", kNoFolder);
}

CString Wrap(const char16_t* body) {
  return CString(u"<dt><span>me:</span><font style=\"font-size:12px\" face=\"SimSun\" "
                 u"color=\"#000000\">") +
         body + u"</font></dt>";
}

TEST(ChatTextTest, FormatsLines) {
  const struct {
    const char16_t* text;
    const char16_t* body;
  } cases[] = {
      {u"a b", u"a&nbsp;b"},
      {u"one\r\ntwo", u"one<br>two"},
      {u"\nfirst", u"<br>first"},        // a line feed first touches nothing else
      {u"ab\ncd", u"ab<br>cd"},          // nor does one without a carriage return
      {u"a\r\n\r\nb", u"a<br><br>b"},
      {u"a[/12]b", u"a<img src=\"http://site/res/face/12.gif\" alt=\"[/12]\" style=\"max-width:30px;max-height:30px\"/>b"},
      {u"[/1][/2]", u"<img src=\"http://site/res/face/1.gif\" alt=\"[/1]\" style=\"max-width:30px;max-height:30px\"/><img src=\"http://site/res/face/2.gif\" alt=\"[/2]\" style=\"max-width:30px;max-height:30px\"/>"},
      {u"[/] [/1a] [/12", u"[/]&nbsp;[/1a]&nbsp;[/12"},
      {u"x┣http://a.b/c?d=1┣z", u"<a href=\"?link=http://a.b/c?d=1&\">x</a>"},
      {u"x┣javascript:alert(1)┣z", u"x┣javascript:alert(1)┣z"},  // only web addresses link
      {u"x┣http://a\"onclick=\"b┣", u"<a href=\"?link=http://a&quot;onclick=&quot;b&\">x</a>"},
      {u"only┣one", u"only┣one"},
      // Faces become pictures in the label, never inside the address.
      {u"[/3]x┣http://a.b/[/12]┣",
       u"<a href=\"?link=http://a.b/[/12]&\"><img "
       u"src=\"http://site/res/face/3.gif\" alt=\"[/3]\" style=\"max-width:30px;max-height:30px\"/>x</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.text), Wrap(c.body)) << CStringA(CString(c.text)).GetString();
}

TEST(ChatTextTest, StyleTagsAndColour) {
  EXPECT_EQ(Line(u"t", Font(700, 1, 1, 14, u"Tahoma"), RGB(0, 128, 255)),
            u"<dt><span>me:</span><font style=\"font-size:14px\" face=\"Tahoma\" "
            u"color=\"#0080ff\"><b><i><u>t</b></i></u></font></dt>");
  for (LOGFONTW font : {Font(800, 2, 2, 12, u"SimSun"), Font(400, 0, 0, 12, u"SimSun")})
    EXPECT_EQ(Line(u"t", font), Wrap(u"t"));
}

TEST(ChatTextTest, FaceNameCannotLeaveItsAttribute) {
  const CString line =
      FormatChatHtml(u"┃400┃┃0┃┃0┃┃0┃┃12┃┃x\" onmouseover=\"evil┃┃hi┃", u"", u"u", kNoFolder);
  EXPECT_EQ(line,
            u"<dt><font style=\"font-size:12px\" face=\"x&quot; onmouseover=&quot;evil\" "
            u"color=\"#000000\">hi</font></dt>");
}

TEST(ChatTextTest, UndecodableTextGivesAnEmptyLineWithDefinedFont) {
  EXPECT_EQ(FormatChatHtml(u"not a chat text", u"<b>p</b>", u"u", kNoFolder),
            u"<dt><b>p</b><font style=\"font-size:0px\" face=\"\" color=\"#000000\"></font></dt>");
}

using ChatTextFaceTest = TempFolderTest;

TEST_F(ChatTextFaceTest, LocalFaceImageWins) {
  std::filesystem::create_directories(Native("face"));
  WriteFile("face/7.gif", "GIF89a");
  const CString face_folder = Windows("face");
  const CString line =
      FormatChatLine(u"[/7][/8]", u"", Font(400, 0, 0, 12, u"S"), 0, u"http://site", face_folder);
  const CString local = u"<img src=\"file://" + face_folder + u"\\7.gif\" alt=\"[/7]\" style=\"max-width:30px;max-height:30px\"/>";
  EXPECT_NE(line.Find(local.GetString()), -1);
  EXPECT_NE(line.Find(u"<img src=\"http://site/face/8.gif\" alt=\"[/8]\" style=\"max-width:30px;max-height:30px\"/>"), -1);
}

TEST_F(ChatTextFaceTest, TheProgramsOwnFacesByNumberAndNoBrokenAddress) {
  // The site's face catalogue names its pictures ("smile.gif"), not by number.
  WriteFile("smile.gif", "GIF89a");
  const FacePictures faces = {{7, Windows("smile.gif")}, {9, Windows("gone.gif")}};
  const LOGFONTW font = Font(400, 0, 0, 12, u"S");
  const CString line = FormatChatLine(u"[/7][/9]", u"", font, 0, u"", u"/nowhere", &faces);
  const CString own = u"<img src=\"file://" + Windows("smile.gif") + u"\" alt=\"[/7]\" style=\"max-width:30px;max-height:30px\"/>";
  EXPECT_NE(line.Find(own.GetString()), -1) << platform::Utf16ToUtf8(line.GetString());
  // No picture and no remote base: the code stays text, never "/face/9.gif".
  EXPECT_EQ(line.Find(u"/face/"), -1) << platform::Utf16ToUtf8(line.GetString());
  EXPECT_NE(line.Find(u"[/9]"), -1);
}

}  // namespace

// Every client showing a line fetches each face only the site has: a line names at most ten of
// them (repeats of those are free); the rest stay as typed. Faces the program has are not counted.
TEST_F(ChatTextFaceTest, ALineNamesOnlyAFewOfTheSitesFaces) {
  WriteFile("smile.gif", "GIF89a");
  const FacePictures faces = {{7, Windows("smile.gif")}};
  const LOGFONTW font = Font(400, 0, 0, 12, u"S");
  auto count = [](const CString& line, const char16_t* what) {
    int n = 0;
    for (int at = line.Find(what); at >= 0; at = line.Find(what, at + 1)) ++n;
    return n;
  };
  const struct {
    std::u16string text;
    int site_pictures;  // <img> with the site's address
    int own_pictures;
  } cases[] = {
      {[] {
         std::u16string t;
         for (int i = 100; i < 160; ++i)
           t += u"[/" + platform::Utf8ToUtf16(std::to_string(i)) + u"]";
         return t;
       }(),
       10, 0},
      // Repeats of a face already named cost nothing more; the program's own face is unbounded.
      {std::u16string(u"[/1][/2][/1][/7]") + u"[/3][/4][/5][/6][/8][/9][/10][/11][/12][/7][/2]", 12,
       2},
      // So is the label of a link.
      {u"[/1][/2][/3][/4][/5][/6][/8][/9][/10][/11][/12][/13]x┣http://a.b/┣", 10, 0},
      // A number written with leading zeros is the same face, at the same address.
      {u"[/1][/01][/001][/0000000001][/0][/00][/2][/02][/007][/0007][/3][/4][/5][/6][/8][/9][/10]"
       u"[/11][/12]",
       15, 2},
  };
  for (const auto& c : cases) {
    const CString line =
        FormatChatLine(CString(c.text), u"", font, 0, u"http://site", u"/nowhere", &faces);
    SCOPED_TRACE(platform::Utf16ToUtf8(line.GetString()));
    EXPECT_EQ(count(line, u"<img src=\"http://site/face/"), c.site_pictures);
    EXPECT_EQ(count(line, u"<img src=\"file://"), c.own_pictures);
  }
  // One address per face however it is written; the alt text keeps what was typed.
  const CString zeros =
      FormatChatLine(u"[/01][/001][/1]", u"", font, 0, u"http://site", u"/nowhere", &faces);
  EXPECT_EQ(count(zeros, u"src=\"http://site/face/1.gif\" alt=\"[/01]\""), 1);
  EXPECT_EQ(count(zeros, u"src=\"http://site/face/1.gif\" alt=\"[/001]\""), 1);
  EXPECT_EQ(count(zeros, u"src=\"http://site/face/1.gif\" alt=\"[/1]\""), 1);
  EXPECT_EQ(count(zeros, u"/face/0"), 0);
  // What is not made a picture stays as typed.
  std::u16string sixty;
  for (int i = 100; i < 160; ++i) sixty += u"[/" + platform::Utf8ToUtf16(std::to_string(i)) + u"]";
  const CString line = FormatChatLine(CString(sixty), u"", font, 0, u"http://site", u"/nowhere");
  EXPECT_NE(line.Find(u"alt=\"[/109]\" style=\"max-width:30px;max-height:30px\"/>[/110][/111]"), -1);
  EXPECT_NE(line.Find(u"[/159]</font>"), -1);
}

namespace {

// Picture sizes by address, as a view knows them once the pictures arrived.
class SizedPictures : public platform::ctl::html::ImageSource {
 public:
  std::map<std::string, SIZE> sizes;
  HBITMAP FindImage(const std::string&, const platform::ctl::html::ImageFit&, SIZE*) override {
    return nullptr;
  }
  bool ImageSize(const std::string& src, const platform::ctl::html::ImageFit&,
                 SIZE* size) override {
    const auto it = sizes.find(src);
    if (it == sizes.end()) return false;
    *size = it->second;
    return true;
  }
};

}  // namespace

// A face shows within a face's side whatever its file's size: a picture of 8192 x 2048 shrinks
// to fit in its own proportions, as does a tall one; one smaller than the side keeps its size.
TEST(ChatTextTest, FacesShowWithinAFacesSide) {
  LOGFONTW font{};
  SizedPictures pictures;
  const struct {
    const char* number;
    SIZE file;
    SIZE shown;
  } cases[] = {
      {"1", {8192, 2048}, {kChatFaceSide, kChatFaceSide / 4}},
      {"2", {64, 256}, {kChatFaceSide / 4, kChatFaceSide}},
      {"3", {20, 16}, {20, 16}},
  };
  std::u16string text;
  for (const auto& c : cases) {
    pictures.sizes["http://site/face/" + std::string(c.number) + ".gif"] = c.file;
    text += u"[/" + std::u16string(c.number, c.number + std::strlen(c.number)) + u"]";
  }
  const CString line = FormatChatLine(CString(text.c_str()), u"", font, 0, u"http://site", u"");
  platform::ctl::html::HtmlDocument document;
  document.Write(platform::Utf16ToUtf8(line.GetString()));
  document.Close();
  platform::ctl::html::HtmlLayout layout(&pictures);
  layout.Update(document, 600);
  std::vector<SIZE> shown;
  for (size_t b = 0; b < layout.block_count(); ++b)
    for (const auto& f : layout.block_fragments(b))
      if (f.kind == platform::ctl::html::Fragment::Kind::kImage)
        shown.push_back(SIZE{f.rect.right - f.rect.left, f.rect.bottom - f.rect.top});
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(cases[i].number);
    EXPECT_EQ(shown[i].cx, cases[i].shown.cx);
    EXPECT_EQ(shown[i].cy, cases[i].shown.cy);
  }
}

namespace {

// A PNG of width × height in one colour (the picture's format is told by its signature, not by
// the face's name).
std::string SolidPng(unsigned width, unsigned height, uint8_t r, uint8_t g, uint8_t b) {
  std::string header;
  for (unsigned v : {width, height})
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string row(1, '\0');
  for (unsigned x = 0; x < width; ++x)
    row += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  std::string rows;
  rows.reserve(row.size() * height);
  for (unsigned y = 0; y < height; ++y) rows += row;
  return std::string("\x89PNG\r\n\x1A\n", 8) + plinovo_test::PngChunk("IHDR", header) +
         plinovo_test::PngChunk("IDAT", plinovo_test::Deflated(rows)) +
         plinovo_test::PngChunk("IEND", "");
}

}  // namespace

// A face file far larger than a face's side, in a chat line shown in a chat view: the view,
// and the picture cache behind it, keep it at the size the line shows it at (30 x 7 for a face
// of 4096 x 1024), not at its file's size; it is laid out and drawn as before, in its own
// proportions and colour.
TEST_F(ChatTextFaceTest, ALargeFaceIsKeptAtTheSizeTheLineShowsIt) {
  platform::wnd::Harness harness;
  platform::gdi::PictureFiles().Clear();
  std::filesystem::create_directories(Native("face"));
  WriteFile("face/77.gif", SolidPng(4096, 1024, 220, 20, 20));
  const CString line = FormatChatLine(u"look [/77]", u"", Font(400, 0, 0, 12, u"S"), 0, u"",
                                      Windows("face"));
  ASSERT_NE(line.Find(u"77.gif"), -1) << platform::Utf16ToUtf8(line.GetString());

  platform::ctl::RegisterHtmlViewClass();
  HWND hwnd = CreateWindowExW(0, platform::ctl::kHtmlViewClass, u"", WS_POPUP | WS_VISIBLE, 0, 0,
                              300, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  platform::ctl::HtmlView* view = platform::ctl::HtmlView::FromHandle(hwnd);
  view->Write(line);
  // Laid out (the face is asked for), then until the fetcher's answer came.
  harness.RunUntil([&] { return view->pictures_pending() == 0 && view->image_count() != 0; },
                   plinovo_test::PatientMs(10000));
  ASSERT_EQ(view->pictures_pending(), 0u);
  ASSERT_EQ(view->image_count(), 1u) << "the face never came";

  constexpr size_t kShownBytes = kChatFaceSide * (kChatFaceSide / 4) * 4;
  EXPECT_GT(view->image_bytes(), 0u);
  EXPECT_LE(view->image_bytes(), kShownBytes);
  EXPECT_LE(platform::gdi::PictureFiles().bytes(), kShownBytes + 4096);

  // Laid out in its proportions, and drawn there in its colour.
  const platform::ctl::html::HtmlLayout& layout = view->layout();
  RECT box{};
  for (size_t b = 0; b < layout.block_count(); ++b)
    for (const auto& f : layout.block_fragments(b))
      if (f.kind == platform::ctl::html::Fragment::Kind::kImage) {
        box = f.rect;
        OffsetRect(&box, 0, layout.block_top(b));
      }
  EXPECT_EQ(box.right - box.left, kChatFaceSide);
  EXPECT_EQ(box.bottom - box.top, kChatFaceSide / 4);
  platform::wnd::PaintTree(hwnd);
  int w = 0, h = 0, stride = 0;
  const uint32_t* px =
      platform::gdi::SurfacePixels(platform::wnd::WindowSurface(hwnd), &w, &h, &stride);
  ASSERT_NE(px, nullptr);
  int red = 0;
  for (int y = box.top; y < box.bottom && y < h; ++y)
    for (int x = box.left; x < box.right && x < w; ++x) {
      const uint32_t v = px[static_cast<size_t>(y) * (static_cast<size_t>(stride) / 4) + x];
      red += ((v >> 16) & 0xFF) > 200 && ((v >> 8) & 0xFF) < 40 && (v & 0xFF) < 40;
    }
  EXPECT_EQ(red, (box.right - box.left) * (box.bottom - box.top));
  DestroyWindow(hwnd);
  harness.RunUntilIdle();
}
