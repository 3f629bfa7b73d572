/*
 * Checks that string tables read by a small direct reader match what the XML library gives. The
 * first test hands each sample text straight to ReadPlainStringTable, then writes it to a
 * temporary file, loads that with LoadStringTable and looks the entries up through ResourceString.
 * The second reads the program's own table directly and compares it with a map built here by
 * walking the libxml tree. Loaded entries outlive a load, so the loader is reset around each one.
 */
#include "platform/ctl/plain_string_table.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/ctl/resource.h"

namespace {

using Table = std::map<UINT, CString>;

// Each text is read by the table loader; a plain one without the XML library, with the same
// entries the library gives, and any other through the library as before.
TEST(PlainStringTable, ReadsThePlainFormAndLeavesTheRestToTheXmlLibrary) {
  // The two flags give three outcomes: both true is read directly, only `table` true is declined
  // by the direct reader but still loads, and both false fails to load and has no entries.
  const struct Case {
    const char* name;
    const char* text;
    bool plain;
    bool table;  // a string table at all
    Table entries;
  } cases[] = {
      {"declaration, comments, a line break by reference, an id that is no number",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- ids -->\n<STRINGTABLE>\n"
       "  <string id=\"20001\" value=\"欢迎&#10;光临\"/>\n  <!-- note -->\n"
       "  <string id=\"42\" value=\"plain\"/><string id=\"x1\" value=\"skipped\"/>\n"
       "</STRINGTABLE>\n",
       true,
       true,
       {{20001, u"欢迎\n光临"}, {42, u"plain"}}},
      {"entities and single quotes",
       "<STRINGTABLE><string id='5' value='a&amp;b&lt;&gt;&quot;&apos;&#x4E2D;&#25991;>'/>"
       "</STRINGTABLE>",
       true,
       true,
       {{5, u"a&b<>\"'中文>"}}},
      {"attribute order, other names and attributes, no value, the later of one id",
       "<STRINGTABLE><s value = \"v\" id=\"7\" note=\"x\"/><t id=\"7\" value=\"w\"/>"
       "<string id=\"8\"/></STRINGTABLE>",
       true,
       true,
       {{7, u"w"}, {8, u""}}},
      {"an empty table", "<STRINGTABLE/>", true, true, {}},
      {"a raw line break in a value (a space by the XML rules)",
       "<STRINGTABLE><string id=\"1\" value=\"a\nb\"/></STRINGTABLE>",
       false,
       true,
       {{1, u"a b"}}},
      {"an entry with an end tag",
       "<STRINGTABLE><string id=\"2\" value=\"x\"></string></STRINGTABLE>",
       false,
       true,
       {{2, u"x"}}},
      {"a processing instruction",
       "<STRINGTABLE><?note x?><string id=\"3\" value=\"y\"/></STRINGTABLE>",
       false,
       true,
       {{3, u"y"}}},
      {"another root", "<other><string id=\"4\" value=\"z\"/></other>", false, false, {}},
      {"no end tag", "<STRINGTABLE><string id=\"4\" value=\"z\"/>", false, false, {}},
      {"bytes that are not UTF-8",
       "<STRINGTABLE><string id=\"4\" value=\"\xff\"/></STRINGTABLE>",
       false,
       false,
       {}},
  };
  const std::string path = testing::TempDir() + "plain_string_table.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table direct;
    EXPECT_EQ(platform::ctl::ReadPlainStringTable(c.text, &direct), c.plain);
    // Nothing is taken from a text that is declined.
    EXPECT_EQ(direct, c.plain ? c.entries : Table());

    {
      // The block closes the stream, so the bytes are on disk before the loader opens the path.
      std::ofstream out(path, std::ios::binary);
      out << c.text;
    }
    // Without this, entries from an earlier sample could answer the lookups below.
    platform::ctl::ResetStringTableForTests();
    EXPECT_EQ(platform::ctl::LoadStringTable(path), c.table);
    for (const auto& [id, text] : c.entries) EXPECT_EQ(platform::ctl::ResourceString(id), text);
  }
  std::remove(path.c_str());
  platform::ctl::ResetStringTableForTests();
}

// The program's own table is in the plain form, and reads as the XML library reads it.
TEST(PlainStringTable, TheProgramsTableIsPlainAndReadsAsTheLibraryReadsIt) {
  const std::string path = std::string(PLINOVO_SOURCE_DIR) + "/data/strings.xml";
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(path, text));
  Table direct;
  ASSERT_TRUE(platform::ctl::ReadPlainStringTable(text, &direct));

  Table library;
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  // The children of the root include whitespace text and comments, which carry no attributes and
  // are passed over.
  for (const xmlNode* node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    // xmlGetProp returns an allocated copy, or null when the attribute is absent; the copies are
    // freed at the end of each round.
    xmlChar* id = xmlGetProp(node, BAD_CAST "id");
    xmlChar* value = xmlGetProp(node, BAD_CAST "value");
    // Ids that do not parse are left out, a missing value counts as empty text, and a repeated id
    // keeps its last value.
    UINT number = 0;
    if (id && platform::ctl::ParseStringId(reinterpret_cast<const char*>(id), &number))
      library[number] =
          CString(platform::Utf8ToUtf16(value ? reinterpret_cast<const char*>(value) : ""));
    xmlFree(id);
    xmlFree(value);
  }
  xmlFreeDoc(doc);
  // Guards against a match between two nearly empty maps.
  EXPECT_GT(library.size(), 400u);
  EXPECT_TRUE(direct == library);
}

}  // namespace
