/*
 * Checks an XML document wrapper over libxml2 from loading to saving. A test builds the object
 * from a source and a mode (file, text or new document), calls Load, and only then selects, walks,
 * creates or saves. Selection and navigation hand back node pointers, with null for no result, and
 * attributes are copied into a buffer of the caller's. The first tests cover reading and its
 * limits; the later ones write into a temporary folder and load the result again, also with
 * background saving turned on.
 */
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/background_file_writer.h"
#include "platform/base/codepage.h"
#include "shell/CXmlParse.h"
#include "tests/shell/TempFolder.h"
#include "tests/test_patience.h"

namespace {

// Folds three outcomes into one string: "<false>" when the call fails, "unset" when it succeeds
// but writes nothing, and otherwise the attribute's value. The buffer is filled beforehand so that
// the middle case can be told apart.
std::u16string Attr(CXmlParse& xml, XmlNodePtr node, const char16_t* name) {
  WCHAR buffer[260] = u"unset";
  if (!xml.GetAttribute(node, name, buffer, 260)) return u"<false>";
  return buffer;
}

TEST(CXmlParseTest, WalksFileWithCommentsAndWithoutBlankText) {
  // The path is given with a backslash here and with forward slashes in other tests; both must
  // reach the same fixture.
  CXmlParse xml(u"fixtures\\items.xml", CXmlParse::kLoadFile);
  ASSERT_TRUE(xml.Load());
  XmlNodePtr list = xml.SelectSingleNode(u"root/list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Attr(xml, list, u"name"), u"礼物");

  XmlNodePtr item = xml.FirstChild(list);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Attr(xml, item, u"title"), u"玫瑰");
  EXPECT_EQ(Attr(xml, item, u"missing"), u"unset");  // absent: true, buffer untouched
  EXPECT_EQ(Attr(xml, item, u"empty"), u"unset");    // empty value: buffer untouched

  XmlNodePtr comment = xml.NextSibling(item);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->type, XML_COMMENT_NODE);
  EXPECT_EQ(Attr(xml, comment, u"id"), u"<false>");  // no attribute collection

  XmlNodePtr second = xml.NextSibling(comment);
  EXPECT_EQ(Attr(xml, second, u"title"), u"A & B <ok>");
  XmlNodePtr text = xml.NextSibling(second);  // real text is kept, trimmed blanks are not nodes
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->type, XML_TEXT_NODE);
  XmlNodePtr other = xml.NextSibling(text);
  EXPECT_EQ(Attr(xml, other, u"id"), u"3");
  EXPECT_EQ(xml.NextSibling(other), nullptr);

  // Null nodes and an empty attribute name are tolerated and reported as failure, so calls can be
  // chained without checking each step.
  EXPECT_EQ(xml.NextSibling(nullptr), nullptr);
  EXPECT_EQ(xml.FirstChild(nullptr), nullptr);
  EXPECT_EQ(Attr(xml, nullptr, u"id"), u"<false>");
  EXPECT_EQ(Attr(xml, item, u""), u"<false>");
}

TEST(CXmlParseTest, SelectsByXPath) {
  CXmlParse xml(u"fixtures/items.xml", CXmlParse::kLoadFile);
  ASSERT_TRUE(xml.Load());
  XmlNodePtr two = xml.SelectSingleNode(u"//item[@id='2']");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(Attr(xml, two, u"id"), u"2");
  // The first match in document order.
  EXPECT_EQ(Attr(xml, xml.SelectSingleNode(u"/root/list/item"), u"id"), u"1");
  EXPECT_EQ(xml.SelectSingleNode(u"root/nothing"), nullptr);
  // An empty expression, a malformed one and one that yields a number instead of nodes all end in
  // null, just like a path that matches nothing.
  EXPECT_EQ(xml.SelectSingleNode(u""), nullptr);
  EXPECT_EQ(xml.SelectSingleNode(u"root/[[bad"), nullptr);
  EXPECT_EQ(xml.SelectSingleNode(u"count(//item)"), nullptr);
}

TEST(CXmlParseTest, ReadsDeclaredEncoding) {
  CXmlParse xml(u"fixtures/gbk.xml", CXmlParse::kLoadFile);
  ASSERT_TRUE(xml.Load());
  EXPECT_EQ(Attr(xml, xml.SelectSingleNode(u"root/item"), u"title"), u"你好");
}

TEST(CXmlParseTest, FailedLoadsLeaveNothingToSelect) {
  struct Case {
    const char16_t* source;
    int mode;
  } cases[] = {
      {u"fixtures/no-such-file.xml", CXmlParse::kLoadFile},
      {u"fixtures/broken.xml", CXmlParse::kLoadFile},
      {u"<a><b></a>", CXmlParse::kParseText},
      {u"", CXmlParse::kParseText},
      {u"<a/>", 4},
  };
  // The last case is well-formed text, so it is the mode value 4 that makes its load fail. After a
  // failed load the object stays usable, but every operation tried here reports failure.
  for (const Case& c : cases) {
    CXmlParse xml(c.source, c.mode);
    EXPECT_FALSE(xml.Load());
    EXPECT_EQ(xml.SelectSingleNode(u"a"), nullptr);
    EXPECT_EQ(xml.CreateNode(u"a"), nullptr);
    EXPECT_FALSE(xml.Save());
  }
}

TEST(CXmlParseTest, ParsesTextIgnoringItsDeclaredEncoding) {
  // The text is already UTF-16, so applying the GBK declaration to it would garble the attribute.
  CXmlParse xml(u"<?xml version=\"1.0\" encoding=\"GBK\"?><a v=\"中文\"/>", CXmlParse::kParseText);
  ASSERT_TRUE(xml.Load());
  EXPECT_EQ(Attr(xml, xml.SelectSingleNode(u"a"), u"v"), u"中文");
}

TEST(CXmlParseTest, NeverLoadsExternalEntities) {
  // The entity points at a fixture that does contain item elements, so finding one would prove the
  // file had been pulled in. The document itself must still load.
  CXmlParse xml(u"<!DOCTYPE a [<!ENTITY x SYSTEM \"fixtures/items.xml\">]><a v=\"1\">&x;</a>",
                CXmlParse::kParseText);
  ASSERT_TRUE(xml.Load());
  XmlNodePtr a = xml.SelectSingleNode(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(xml.SelectSingleNode(u"//item"), nullptr);
}

TEST(CXmlParseTest, AttributeNeverOverflowsTheBuffer) {
  std::u16string long_value(300, u'x');
  std::u16string text = u"<a v=\"" + long_value + u"\" s=\"ab\U0001F600\"/>";
  CXmlParse xml(CString(text), CXmlParse::kParseText);
  ASSERT_TRUE(xml.Load());
  XmlNodePtr a = xml.SelectSingleNode(u"a");

  // Two units beyond the stated size of 260 act as guards. The 300-unit value is cut to 259 units
  // plus a terminator at index 259, so index 260 must keep its mark.
  WCHAR buffer[262];
  buffer[260] = u'#';
  buffer[261] = u'#';
  ASSERT_TRUE(xml.GetAttribute(a, u"v", buffer, 260));
  EXPECT_EQ(std::u16string(buffer), std::u16string(259, u'x'));
  EXPECT_EQ(buffer[260], u'#');

  // Cutting between the two halves would leave a lone surrogate, so the whole pair is dropped.
  WCHAR small[4] = u"zzz";  // "ab" + a surrogate pair does not fit in 3 units
  ASSERT_TRUE(xml.GetAttribute(a, u"s", small, 4));
  EXPECT_EQ(std::u16string(small), u"ab");
}

// Unlike the 300-unit value, which is cut to fit, one of 51200 units is not copied even in part:
// the call returns true and the buffer keeps its text.
TEST(CXmlParseTest, TooLongAttributeCountsAsAbsent) {
  std::u16string text = u"<a v=\"" + std::u16string(51200, u'y') + u"\"/>";
  CXmlParse xml(CString(text), CXmlParse::kParseText);
  ASSERT_TRUE(xml.Load());
  WCHAR buffer[8] = u"keep";
  EXPECT_TRUE(xml.GetAttribute(xml.SelectSingleNode(u"a"), u"v", buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"keep");
}

class CXmlParseSaveTest : public TempFolderTest {
 protected:
  CString Path(const std::string& name) { return Windows(name); }
  std::string Read(const std::string& name) { return ReadFile(name); }
};

TEST_F(CXmlParseSaveTest, NewDocumentRightAfterLoadHoldsJustTheDeclaration) {
  CXmlParse xml(Path("empty.xml"), CXmlParse::kNewDocument);
  ASSERT_TRUE(xml.Load());
  ASSERT_TRUE(xml.Save());
  EXPECT_EQ(Read("empty.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TEST_F(CXmlParseSaveTest, WrittenDocumentReadsBack) {
  {
    // The inner block destroys the writing object first, so the check below depends on the saved
    // file and not on the tree in memory.
    CXmlParse xml(Path("out.xml"), CXmlParse::kNewDocument);
    ASSERT_TRUE(xml.Load());
    XmlNodePtr root = xml.CreateNode(u"replies");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xml.CreateNode(u"second"), nullptr);  // one document element only
    XmlNodePtr item = xml.AppendChild(root, u"reply");
    ASSERT_NE(item, nullptr);
    // Quotes, angle brackets and the ampersand must be escaped on saving and restored on loading
    // for this value to survive.
    EXPECT_TRUE(xml.SetAttribute(item, u"text", u"你好 \"<&>\""));
    EXPECT_FALSE(xml.SetAttribute(item, u"", u"x"));
    // A name with a space, or one starting with a digit as below, is not a valid XML name and must
    // be refused before it reaches the file.
    EXPECT_FALSE(xml.SetAttribute(item, u"bad name", u"x"));
    EXPECT_FALSE(xml.SetAttribute(nullptr, u"text", u"x"));
    EXPECT_EQ(xml.AppendChild(root, u"1bad"), nullptr);
    EXPECT_EQ(xml.AppendChild(nullptr, u"reply"), nullptr);
    ASSERT_TRUE(xml.Save());
  }
  CXmlParse back(Path("out.xml"), CXmlParse::kLoadFile);
  ASSERT_TRUE(back.Load());
  EXPECT_EQ(Attr(back, back.SelectSingleNode(u"replies/reply"), u"text"), u"你好 \"<&>\"");
}

// The program saves the phrase and reply lists in the background: a load right after the save
// reads what was saved, the disk has it once the writer is done, and a missing folder still
// fails the save.
TEST_F(CXmlParseSaveTest, ASaveInTheBackgroundReadsBackAtOnce) {
  // The destructor turns background saving off even when a failed assertion leaves the test early,
  // so the setting does not leak into later tests.
  struct Background {
    Background() { platform::SaveSettingsInBackground(true); }
    ~Background() { platform::SaveSettingsInBackground(false); }
  } background;
  // The second round overwrites the same path, so its reload must give "second" even if the first
  // save is still waiting to be written.
  for (const char16_t* text : {u"first", u"second"}) {
    CXmlParse xml(Path("phrases.xml"), CXmlParse::kNewDocument);
    ASSERT_TRUE(xml.Load());
    // Null passes through the nested calls: if the root or the child cannot be created,
    // SetAttribute returns false, so one assertion covers all three steps.
    ASSERT_TRUE(xml.SetAttribute(xml.AppendChild(xml.CreateNode(u"phrases"), u"p"), u"t", text));
    ASSERT_TRUE(xml.Save());
    CXmlParse back(Path("phrases.xml"), CXmlParse::kLoadFile);
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(Attr(back, back.SelectSingleNode(u"phrases/p"), u"t"), text);
  }
  ASSERT_TRUE(platform::FlushFileWrites(std::chrono::milliseconds(plinovo_test::PatientMs(20000))));
  EXPECT_NE(Read("phrases.xml").find("t=\"second\""), std::string::npos) << Read("phrases.xml");
  CXmlParse nowhere(Path("missing/phrases.xml"), CXmlParse::kNewDocument);
  // Loading a new document does not need the folder to exist, so the bad path shows up only at
  // Save.
  ASSERT_TRUE(nowhere.Load());
  EXPECT_FALSE(nowhere.Save());
}

}  // namespace
