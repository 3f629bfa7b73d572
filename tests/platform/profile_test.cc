#include "platform/base/profile.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"

namespace {

using platform_test::ReadText;
using platform_test::TempDir;
using platform_test::WriteText;

constexpr char kSample[] =
    "; settings of the test\n"
    "[General]\n"
    "Name = Alice  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Empty=\n"
    "Number=  42abc\n"
    "Negative=-7\n"
    "Long=abcdefghij\n"
    "\n"
    "[Other]\n"
    "a=1\n"
    "; a comment between keys\n"
    "b=2\n"
    "[general]\n"
    "dup=9\n";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteText(Path(), kSample); }
  std::string Path() const { return dir_.File("test.ini"); }
  std::u16string File() const { return platform::WindowsPath(Path()); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.path().c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  TempDir dir_;
};

TEST_F(ProfileTest, ReadStrings) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* default_value;
    DWORD size;
    std::u16string expected;
    DWORD result;
  } cases[] = {
      {u"General", u"Name", u"d", 64, u"Alice", 5},          // blanks around the value go
      {u"GENERAL", u"name", u"d", 64, u"Alice", 5},          // names ignore case
      {u"General", u"Quoted", u"d", 64, u"  spaced  ", 10},  // quotes stripped, inside kept
      {u"General", u"Single", u"d", 64, u"x", 1},
      {u"General", u"Empty", u"d", 64, u"", 0},           // present but empty: no default
      {u"General", u"Missing", u"def  ", 64, u"def", 3},  // default without trailing blanks
      {u"General", u"Missing", nullptr, 64, u"", 0},
      {u"Nope", u"Name", u"dflt", 64, u"dflt", 4},
      {u"General", u"Long", u"d", 5, u"abcd", 4},  // truncated to size - 1
      {u"General", u"Long", u"d", 1, u"", 0},
      {u"General", u"Long", u"d", 11, u"abcdefghij", 10},  // exact fit
      {u"General", u"Missing", u"default", 4, u"def", 3},  // the default truncates too
      {u"Other", u"b", u"d", 64, u"2", 1},                 // after a comment line
  };
  for (const Case& c : cases) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD n =
        GetPrivateProfileStringW(c.section, c.key, c.default_value, buffer, c.size, File().c_str());
    EXPECT_EQ(n, c.result) << static_cast<int>(&c - cases);
    EXPECT_EQ(std::u16string(buffer), c.expected) << static_cast<int>(&c - cases);
  }
}

TEST_F(ProfileTest, MissingFileGivesDefault) {
  WCHAR buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"General", u"Name", u"none", buffer, 16,
                                     platform::WindowsPath(dir_.File("no.ini")).c_str()),
            4u);
  EXPECT_EQ(std::u16string(buffer), u"none");
  EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 77,
                                  platform::WindowsPath(dir_.File("no.ini")).c_str()),
            77u);
}

TEST_F(ProfileTest, ListsOfSectionsAndKeys) {
  struct Case {
    const char16_t* section;
    DWORD size;
    std::u16string expected;  // including both final terminators
    DWORD result;
  } cases[] = {
      {nullptr, 64, std::u16string(u"General\0Other\0\0", 15), 14},  // duplicates once
      {nullptr, 10, std::u16string(u"General\0\0\0", 10), 8},        // size - 2
      {nullptr, 12, std::u16string(u"General\0Ot\0\0", 12), 10},     // last name cut
      {u"other", 64, std::u16string(u"a\0b\0\0", 5), 4},
      {u"Nope", 64, std::u16string(u"dflt\0\0", 6), 4},  // a missing section gives the default
  };
  for (const Case& c : cases) {
    WCHAR buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD n = GetPrivateProfileStringW(c.section, nullptr, u"dflt", buffer, c.size, File().c_str());
    EXPECT_EQ(n, c.result) << static_cast<int>(&c - cases);
    EXPECT_EQ(std::u16string(buffer, c.expected.size()), c.expected)
        << static_cast<int>(&c - cases);
  }
  WCHAR buffer[64];
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 64, File().c_str()), 14u);
}

// A name holding a NUL cannot be listed whole: it is left out, and the names after it stay in
// the list.
TEST_F(ProfileTest, ListsLeaveOutNamesHoldingNul) {
  const std::string text("[a\0b]\n[S]\nk\0=1\nkey=2\n[Next]\n", 28);
  WriteText(Path(), text);
  WCHAR buffer[64];
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 64, File().c_str()), 7u);
  EXPECT_EQ(std::u16string(buffer, 8), std::u16string(u"S\0Next\0\0", 8));
  EXPECT_EQ(GetPrivateProfileStringW(u"S", nullptr, u"", buffer, 64, File().c_str()), 4u);
  EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"key\0\0", 5));
  ASSERT_EQ(WritePrivateProfileStringW(u"Added", u"x", u"y", File().c_str()), TRUE);
  EXPECT_EQ(GetPrivateProfileSectionNamesW(buffer, 64, File().c_str()), 13u);
  EXPECT_EQ(std::u16string(buffer, 14), std::u16string(u"S\0Next\0Added\0\0", 14));
}

TEST_F(ProfileTest, ReadIntegers) {
  struct Case {
    const char16_t* key;
    UINT expected;
  } cases[] = {
      {u"Number", 42}, {u"Negative", static_cast<UINT>(-7)}, {u"Missing", 5}, {u"Empty", 5},
      {u"Name", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, 5, File().c_str()), c.expected);
}

TEST_F(ProfileTest, Writes) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    const char* before;
    const char* after;
  } cases[] = {
      // A changed value keeps the key's spelling and every other line.
      {u"general", u"NAME", u"Bob", "; c\n[General]\nName = Alice\n; c2\nx=1\n",
       "; c\n[General]\nName=Bob\n; c2\nx=1\n"},
      // A new key goes after the last key of its section.
      {u"A", u"c", u"3", "[A]\na=1\nb=2\n\n[B]\nz=0\n", "[A]\na=1\nb=2\nc=3\n\n[B]\nz=0\n"},
      {u"A", u"k", u"v", "[A]\n[B]\n", "[A]\nk=v\n[B]\n"},
      // A new section goes at the end.
      {u"New", u"k", u"v", "[A]\na=1", "[A]\na=1\n[New]\nk=v\n"},
      // A null key deletes every copy of the section with its lines.
      {u"a", nullptr, nullptr, "top\n[A]\na=1\n;x\n[B]\nb=2\n[a]\nc=3\n", "top\n[B]\nb=2\n"},
      // A null value deletes the key.
      {u"A", u"B", nullptr, "[A]\na=1\nb=2\n", "[A]\na=1\n"},
      // Line ends and a UTF-8 byte-order mark are kept.
      {u"A", u"a", u"2", "\xEF\xBB\xBF[A]\r\na=1\r\n", "\xEF\xBB\xBF[A]\r\na=2\r\n"},
      // Non-ASCII text is written as UTF-8.
      {u"A", u"\u540d", u"\u4e2d\u6587", "[A]\n", "[A]\n\xE5\x90\x8D=\xE4\xB8\xAD\xE6\x96\x87\n"},
  };
  for (const Case& c : cases) {
    WriteText(Path(), c.before);
    EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, File().c_str())) << c.before;
    EXPECT_EQ(ReadText(Path()), c.after) << c.before;
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"test.ini"});  // no temporary files left
}

TEST_F(ProfileTest, WriteCreatesFileAndRefusesBrokenLines) {
  std::u16string created = platform::WindowsPath(dir_.File("NEW.ini"));
  // Deleting from a missing file changes nothing and creates nothing.
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", nullptr, created.c_str()));
  EXPECT_EQ(Entries(), std::vector<std::string>{"test.ini"});
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", created.c_str()));
  EXPECT_EQ(ReadText(dir_.File("NEW.ini")), "[S]\nk=v\n");
  // The folder must exist.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v",
                                          platform::WindowsPath(dir_.File("none/x.ini")).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Besides lines that break the file: names that would not read back as written, so each
  // write would miss its own earlier line and add one more.
  const char16_t* bad[][3] = {{nullptr, u"k", u"v"}, {u"S", u"k", u"v\n[X]"}, {u"S", u"k=x", u"v"},
                              {u"S]", u"k", u"v"},   {u"S", u"[k", u"v"},     {u"S", u";k", u"v"},
                              {u"S", u" k", u"v"},   {u"S", u"k\t", u"v"},    {u" S", u"k", u"v"},
                              {u"S ", u"k", nullptr}};
  for (auto& args : bad) {
    EXPECT_FALSE(WritePrivateProfileStringW(args[0], args[1], args[2], created.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadText(dir_.File("NEW.ini")), "[S]\nk=v\n");
}

// A write keeps what the file held that was not read as text: lines of bytes that are not
// UTF-8 stay byte for byte, a UTF-16 file stays UTF-16 with its unpaired surrogate and last odd
// byte, every line keeps its line end.
TEST_F(ProfileTest, WritesKeepWhatWasNotReadAsText) {
  const auto utf16 = [](std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  };
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"[A]\r\nname=\xD6\xD0\xCE\xC4\r\n[\xB6\xFE]\r\nk=1\r\n",
       "[A]\r\nname=\xD6\xD0\xCE\xC4\r\nnew=v\r\n[\xB6\xFE]\r\nk=1\r\n"},
      {utf16(u"[A]\nk=\xD800x\n") + "!", utf16(u"[A]\nk=\xD800x\nnew=v\n") + "!"},
      // Each line keeps its own line end, and a carriage return before it stays in the value.
      {"[A]\nk=0\r\r\nz=1\r\n", "[A]\nk=0\r\r\nz=1\r\nnew=v\n"},
  };
  for (const Case& c : cases) {
    WriteText(Path(), c.before);
    ASSERT_EQ(WritePrivateProfileStringW(u"A", u"new", u"v", File().c_str()), TRUE);
    std::ifstream in(Path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.after)
        << static_cast<int>(&c - cases);
  }
}

TEST_F(ProfileTest, ReadsUtf16FileWithByteOrderMark) {
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("[A]\r\nk=v\r\n")) {
    bytes += c;
    bytes += '\0';
  }
  bytes += "\x2D\x4E";  // U+4E2D
  WriteText(Path(), bytes);
  WCHAR buffer[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"K", u"", buffer, 16, File().c_str()), 1u);
  EXPECT_EQ(std::u16string(buffer), u"v");
}

}  // namespace
