// The document as document.write keeps it: tolerance of what chat lines and site pages
// contain, writes that continue each other, and the incremental bookkeeping.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlDocument.h"
#include "platform/ctl/html/HtmlSource.h"

namespace platform::ctl::html {
namespace {

// A compact picture of the tree: elements as tag[attr=value...](children), text as "text".
std::string Dump(const HtmlNode& node) {
  if (!node.IsElement()) return "\"" + Utf16ToUtf8(node.text) + "\"";
  std::string out = node.tag;
  if (!node.attributes.empty()) {
    out += "[";
    for (size_t i = 0; i < node.attributes.size(); ++i) {
      if (i) out += " ";
      out += node.attributes[i].first + "=" + node.attributes[i].second;
    }
    out += "]";
  }
  if (!node.children.empty()) {
    out += "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
      if (i) out += ",";
      out += Dump(*node.children[i]);
    }
    out += ")";
  }
  return out;
}

struct ToleranceCase {
  const char* name;
  std::vector<const char*> writes;
  const char* body;  // Dump of the body
};

TEST(HtmlDocument, ToleratesWhatBrowsersTolerate) {
  const ToleranceCase cases[] = {
      {"plain text", {"hello"}, "body(\"hello\")"},
      {"chat line",
       {"<dt>a<font style=\"font-size:12px\" face=\"SimSun\" color=\"#ff0000\">hi</font></dt>"},
       "body(dt(\"a\",font[style=font-size:12px face=SimSun color=#ff0000](\"hi\")))"},
      {"unquoted attributes",
       {"<font color=#0080ff size=3>x</font>"},
       "body(font[color=#0080ff size=3](\"x\"))"},
      {"entities",
       {"a&nbsp;&lt;b&gt;&amp;&#26159;&#x4E2D;"},
       "body(\"a\xC2\xA0<b>&\xE6\x98\xAF\xE4\xB8\xAD\")"},
      {"unclosed tag closed by a later write", {"<b>", "x", "</b>y"}, "body(b(\"x\"),\"y\")"},
      {"stray end tag", {"a</i>b"}, "body(\"ab\")"},
      {"misnested inline", {"<b><i>x</b>y</i>"}, "body(b(i(\"x\")),\"y\")"},
      {"style and meta mid-body",
       {"<dt>1</dt>",
        "<meta http-equiv=Content-Type content=text/html><style>.a{color:red}</style>",
        "<dt>2</dt>"},
       "body(dt(\"1\"),dt(\"2\"))"},
      {"page header then a line",
       {"<meta http-equiv=Content-Type content=text/html; charset=UTF-8/><body "
        "style=\"background-color: "
        "#F8F8F8;\"><style type=text/css>body {margin:0}</style></body>",
        "<dt>x</dt>"},
       "body[style=background-color: #F8F8F8;](dt(\"x\"))"},
      {"whole small page",
       {"<!DOCTYPE html><html><head><title>T</title></head><body "
        "bgcolor=red><p>x</p></body></html>"},
       "body[bgcolor=red](p(\"x\"))"},
      {"scripts leave nothing", {"a<script>document.write('x')</script>b"}, "body(\"a\",\"b\")"},
      {"comment", {"a<!-- c -->b"}, "body(\"a\",\"b\")"},
      {"implied end of p", {"<p>a<p>b"}, "body(p(\"a\"),p(\"b\"))"},
      {"lone less-than", {"1 < 2"}, "body(\"1 < 2\")"},
  };
  for (const auto& c : cases) {
    HtmlDocument doc;
    std::string source;
    for (const char* w : c.writes) {
      doc.Write(w);
      source += w;
    }
    EXPECT_EQ(Dump(doc.body()), c.body) << c.name;
    EXPECT_EQ(doc.source().Text(), source) << c.name;
  }
}

TEST(HtmlDocument, StyleSheetsAndTitleAreCollected) {
  HtmlDocument doc;
  doc.Write("<html><head><title>Lobby</title><style>a.blue{color:#0090FF}</style></head><body>");
  doc.Write("<a class=blue href=x>r</a></body></html>");
  doc.Close();
  EXPECT_EQ(doc.title(), u"Lobby");
  EXPECT_FALSE(doc.style_sheet().empty());
}

TEST(HtmlDocument, AppendingMarksOnlyTheNewChildrenDirty) {
  HtmlDocument doc;
  for (int i = 0; i < 50; ++i) doc.Write("<dt>line</dt>");
  doc.MarkClean();
  doc.Write("<dt>new</dt>");
  EXPECT_EQ(doc.first_dirty_child(), 50u);
  EXPECT_FALSE(doc.restyle_all());
  doc.MarkClean();
  doc.Write("<dt><b>open");  // stays open: shown, and parsed again with the next write
  EXPECT_EQ(doc.first_dirty_child(), 51u);
  ASSERT_EQ(doc.body().children.size(), 52u);
  doc.MarkClean();
  doc.Write(" more</b></dt>");
  EXPECT_EQ(doc.first_dirty_child(), 51u);
  ASSERT_EQ(doc.body().children.size(), 52u);
  EXPECT_EQ(Dump(*doc.body().children[51]), "dt(b(\"open more\"))");
}

TEST(HtmlDocument, AnOpenPartThatNeverClosesIsCommittedPastTheCap) {
  HtmlDocument doc;
  doc.Write("<b>");
  const std::string chunk(1024, 'x');
  for (size_t i = 0; i < HtmlDocument::kMaxOpenBytes / 1024 + 2; ++i) doc.Write(chunk);
  doc.MarkClean();
  doc.Write("<dt>y</dt>");
  // The open part was committed, so the new line is a child of its own.
  EXPECT_EQ(doc.first_dirty_child(), doc.body().children.size() - 1);
}

TEST(HtmlDocument, ClearStartsANewDocument) {
  HtmlDocument doc;
  doc.Write("<body bgcolor=red><b>x");
  doc.Clear();
  EXPECT_TRUE(doc.source().empty());
  EXPECT_TRUE(doc.body().children.empty());
  EXPECT_TRUE(doc.body().attributes.empty());
  doc.Write("y");
  EXPECT_EQ(Dump(doc.body()), "body(\"y\")");
}

// Pieces "aaa" "bbbb" "cc" and an open "dd": every erase of the committed text, read back
// whole and in every range, is what one string would give; an erase between pieces copies
// nothing, one inside a piece only what that piece keeps.
TEST(HtmlSource, ReadsAndErasesLikeOneString) {
  for (size_t from = 0; from <= 9; ++from) {
    for (size_t to = from; to <= 9; ++to) {
      SCOPED_TRACE("erase " + std::to_string(from) + ".." + std::to_string(to));
      HtmlSource source;
      for (const char* piece : {"aaa", "bbbb", "cc"}) {
        source.Append(piece);
        source.Commit();
      }
      source.Append("dd");
      std::string expected = "aaabbbbccdd";
      const uint64_t copied = source.bytes_copied();
      source.Erase(from, to);
      expected.erase(from, to - from);
      const bool between_pieces = (from == 0 || from == 3 || from == 7 || from == to) &&
                                  (to == 3 || to == 7 || to == 9 || from == to);
      if (between_pieces) {
        EXPECT_EQ(source.bytes_copied(), copied);
      }
      EXPECT_LE(source.bytes_copied() - copied, 3u + 4u);  // at most the pieces at its ends
      EXPECT_EQ(source.size(), expected.size());
      EXPECT_EQ(source.committed(), expected.size() - 2);
      EXPECT_EQ(source.open(), "dd");
      for (size_t a = 0; a <= expected.size(); ++a)
        for (size_t b = a; b <= expected.size() + 1; ++b)
          ASSERT_EQ(source.Text(a, b), expected.substr(a, b - a)) << a << ".." << b;
      // Erased again after what is left was committed and appended to.
      source.Commit();
      source.Append("e");
      source.Commit();
      expected += "e";
      source.Erase(1, expected.size() - 1);
      expected.erase(1, expected.size() - 2);
      EXPECT_EQ(source.Text(), expected);
    }
  }
}

// A view's log of the longest lines: each write copies that line only and keeps it at its
// size, dropping the oldest lines copies none of those kept, and the text read back and the
// cuts are what one string would give.
TEST(HtmlDocument, LongLinesAreKeptWithoutCopiesOfWhatIsAlreadyKept) {
  const auto line = [](size_t n) {
    std::string text = "<font style=\"font-size:12px\" face=\"SimSun\" color=\"#" +
                       std::to_string(100000 + n) + "\">";
    for (size_t i = 0; text.size() < 12000 + 37 * (n % 50); ++i)
      text += i % 3 ? "word" + std::to_string(n * 7 + i) + " " : "\xE4\xB8\xAD\xE6\x96\x87";
    return text + "</font><br>";
  };
  HtmlDocument doc;
  std::string expected;
  std::deque<HtmlDocument::Cut> starts;
  for (size_t n = 0; n < 200; ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const std::string text = line(n);
    ASSERT_TRUE(doc.EndCut());
    starts.push_back(*doc.EndCut());
    uint64_t copied = doc.source().bytes_copied();
    if (n % 5 == 4) {
      // Written in two parts, the first leaving an element open.
      const size_t half = text.size() / 2;
      doc.Write("<b>" + text.substr(0, half));
      doc.Write(text.substr(half) + "</b>");
      expected += "<b>" + text + "</b>";
      EXPECT_LE(doc.source().bytes_copied() - copied, 3 * (text.size() + 7));
    } else {
      doc.Write(text);
      expected += text;
      EXPECT_EQ(doc.source().bytes_copied() - copied, text.size());
    }
    ASSERT_TRUE(doc.EndCut());
    EXPECT_EQ(doc.EndCut()->bytes, expected.size());
    EXPECT_LE(doc.source().capacity(), expected.size() + expected.size() / 8 +
                                           doc.source().pieces() * (sizeof(std::string) + 64));
    if (starts.size() == 80) {
      // The oldest quarter goes, as a view drops it.
      const HtmlDocument::Cut from = starts.front(), to = starts[20];
      copied = doc.source().bytes_copied();
      const size_t children = doc.body().children.size();
      doc.RemoveBetween(from, to);
      EXPECT_EQ(doc.source().bytes_copied(), copied);
      EXPECT_EQ(doc.body().children.size(), children - (to.children - from.children));
      expected.erase(from.bytes, to.bytes - from.bytes);
      starts.erase(starts.begin(), starts.begin() + 20);
      for (auto& start : starts) {
        start.bytes -= to.bytes - from.bytes;
        start.children -= to.children - from.children;
      }
      ASSERT_EQ(doc.source().Text(), expected);
      ASSERT_EQ(doc.EndCut()->bytes, expected.size());
      for (size_t i = 0; i + 1 < starts.size(); ++i)
        ASSERT_EQ(doc.source().Text(starts[i].bytes, starts[i + 1].bytes),
                  expected.substr(starts[i].bytes, starts[i + 1].bytes - starts[i].bytes));
    }
  }
  EXPECT_EQ(doc.source().Text(), expected);
}

}  // namespace
}  // namespace platform::ctl::html
