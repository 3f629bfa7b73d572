#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/base/nettle_library.h"
#include "shell/CCryptIniFile.h"
#include "tests/shell/TempFolder.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string Gbk(const char* utf8_text);

TEST(CCryptIniFileTest, ParsesSectionsOfAKnownFile) {
  // Written by an independent RC4 and MD5 implementation under the default phrase.
  CCryptIniFile file;
  ASSERT_EQ(file.Load(CCryptIniFile::kSections, "fixtures\\settings.enc"), 1);
  ASSERT_EQ(file.sections.size(), 5u);
  EXPECT_EQ(file.sections[0].name, "A");
  // Entries before the first section are dropped; blanks and a second "=" stay in the value;
  // the trailing carriage return goes.
  EXPECT_EQ(file.sections[0].entries, (Entries{{"k1", "v1"}, {" k2 ", " a=b "}}));
  EXPECT_EQ(file.sections[1].name, "B");
  EXPECT_EQ(file.sections[1].entries, (Entries{{"x", "1"}, {"x", "2"}}));
  EXPECT_EQ(file.sections[2].name, "C");  // no closing bracket: the rest of the line
  EXPECT_TRUE(file.sections[2].entries.empty());
  EXPECT_EQ(file.sections[3].name, Gbk("房间"));
  EXPECT_EQ(file.sections[3].entries, (Entries{{"name", Gbk("房间一")}}));
  EXPECT_EQ(file.sections[4].name, "Last");
  // The last line has no line feed and is still read.
  EXPECT_EQ(file.sections[4].entries, (Entries{{"end", "kept"}}));
}

class CCryptIniFileTempTest : public TempFolderTest {
 protected:
  void TearDown() override {
    CCryptIniFile::SetPassPhrase(CCryptIniFile::DefaultPassPhrase());
    TempFolderTest::TearDown();
  }
  // RC4 is its own inverse, so encrypting here is the same operation the reader undoes.
  static std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string Write(const std::string& name, const std::string& plain,
                    const std::string& phrase = CCryptIniFile::DefaultPassPhrase()) {
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, phrase.size(), reinterpret_cast<const uint8_t*>(phrase.data()));
    uint8_t key[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof key, key);
    arcfour_ctx rc4;
    arcfour_set_key(&rc4, sizeof key, key);
    std::string cipher(plain.size(), '\0');
    arcfour_crypt(&rc4, plain.size(), reinterpret_cast<uint8_t*>(cipher.data()),
                  reinterpret_cast<const uint8_t*>(plain.data()));
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << cipher;
    return path;
  }
};

TEST_F(CCryptIniFileTempTest, KeepsRawText) {
  const std::string path = Write("raw.enc", "line one\nline two");
  CCryptIniFile file;
  ASSERT_EQ(file.Load(CCryptIniFile::kRawText, path.c_str()), 1);
  char exact[17];  // the text is 17 bytes: no room for the terminator
  EXPECT_FALSE(file.GetText(exact, sizeof exact));
  char buffer[18];
  ASSERT_TRUE(file.GetText(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "line one\nline two");
  EXPECT_TRUE(file.sections.empty());
  // Decrypt-only mode succeeds without touching the text.
  EXPECT_EQ(file.Load(7, path.c_str()), 1);
  EXPECT_TRUE(file.GetText(buffer, sizeof buffer));
}

TEST_F(CCryptIniFileTempTest, TextOfTheFullSizeIsTerminated) {
  const std::string path = Write("full.enc", std::string(CCryptIniFile::kMaxTextSize, 'x'));
  CCryptIniFile file;
  ASSERT_EQ(file.Load(CCryptIniFile::kRawText, path.c_str()), 1);
  auto buffer = std::make_unique<char[]>(CCryptIniFile::kMaxTextSize + 1);
  ASSERT_TRUE(file.GetText(buffer.get(), CCryptIniFile::kMaxTextSize + 1));
  EXPECT_EQ(std::strlen(buffer.get()), CCryptIniFile::kMaxTextSize);
}

TEST_F(CCryptIniFileTempTest, Failures) {
  const std::string big = Write("big.enc", std::string(CCryptIniFile::kMaxTextSize + 1, 'x'));
  const std::string plain = Write("nosection.enc", "a=1\nb=2\n");
  const std::string empty = Write("empty.enc", "");
  const std::string long_path = dir_ + "/" + std::string(260, 'p');
  const char* cases[] = {nullptr, "", "fixtures/missing.enc", big.c_str(), long_path.c_str()};
  for (const char* path : cases) {
    CCryptIniFile file;
    EXPECT_EQ(file.Load(CCryptIniFile::kSections, path), 0) << (path ? path : "null");
    EXPECT_EQ(file.Load(CCryptIniFile::kRawText, path), 0);
    EXPECT_TRUE(file.sections.empty());
  }
  CCryptIniFile file;
  EXPECT_EQ(file.Load(CCryptIniFile::kSections, plain.c_str()), 0);
  EXPECT_EQ(file.Load(CCryptIniFile::kRawText, empty.c_str()), 1);
  char buffer[4];
  EXPECT_FALSE(file.GetText(buffer, sizeof buffer));
}

// The cipher library is loaded when first needed; without it no file is read as if it were
// plain text and nothing is written.
TEST_F(CCryptIniFileTempTest, WithoutTheCipherLibraryNothingIsReadOrWritten) {
  const std::string path = Write("good.enc", "[S]\nk=v\n");
  platform::ReloadNettleForTests("libplinovo-no-such-nettle.so.8");
  CCryptIniFile file;
  EXPECT_EQ(file.Load(CCryptIniFile::kSections, path.c_str()), 0);
  EXPECT_EQ(file.Load(CCryptIniFile::kRawText, path.c_str()), 0);
  EXPECT_TRUE(file.sections.empty());
  EXPECT_FALSE(CCryptIniFile::Encrypt("[S]\nk=v\n").has_value());
  EXPECT_NE(platform::NettleLoadError().find("cannot load the hashing library"), std::string::npos);
  platform::ReloadNettleForTests("libnettle.so.8");
  ASSERT_EQ(file.Load(CCryptIniFile::kSections, path.c_str()), 1);
  EXPECT_EQ(file.sections[0].entries, (Entries{{"k", "v"}}));
  EXPECT_EQ(CCryptIniFile::Encrypt("[S]\nk=v\n").value(), ReadWhole(path));
}

TEST_F(CCryptIniFileTempTest, PassPhraseIsASetting) {
  const std::string path = Write("other.enc", "[S]\nk=v\n", "another phrase");
  CCryptIniFile file;
  EXPECT_EQ(file.Load(CCryptIniFile::kSections, path.c_str()), 0);  // wrong key: garbage
  CCryptIniFile::SetPassPhrase("another phrase");
  ASSERT_EQ(file.Load(CCryptIniFile::kSections, path.c_str()), 1);
  EXPECT_EQ(file.sections[0].entries, (Entries{{"k", "v"}}));
  // A previous load's sections never linger.
  CCryptIniFile::SetPassPhrase(CCryptIniFile::DefaultPassPhrase());
  EXPECT_EQ(file.Load(CCryptIniFile::kSections, path.c_str()), 0);
  EXPECT_TRUE(file.sections.empty());
}

}  // namespace

#include "platform/base/codepage.h"

namespace {
std::string Gbk(const char* utf8_text) {
  return platform::Utf16ToGbk(platform::Utf8ToUtf16(utf8_text));
}
}  // namespace
