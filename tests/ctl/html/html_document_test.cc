// The document as document.write keeps it: tolerance of what chat lines and site pages
// contain, writes that continue each other, and the incremental bookkeeping.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlDocument.h"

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
    EXPECT_EQ(doc.source(), source) << c.name;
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

}  // namespace
}  // namespace platform::ctl::html
