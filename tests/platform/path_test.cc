/*
 * Checks the translation between Windows-style paths and native ones against real files in a
 * temporary folder. The fixture lays down one mixed-case tree, and the tests ask for it in other
 * spellings, so a result shows which names were taken from the disk and which from the caller. One
 * test covers the variant that only swaps separators and never looks for another letter case.
 */
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"

namespace {

using platform_test::TempDir;
using platform_test::U16;

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::MakeDirs(dir_.File("Skin/Default")));
    platform_test::WriteText(dir_.File("Skin/Default/Button.BMP"), "x");
  }
  // Only the folder part is converted; the tail is appended as given, so a test can pass mixed
  // separators or odd letter case straight to the lookup.
  std::u16string Windows(std::string_view tail) {
    return platform::WindowsPath(dir_.path()) + U16(tail);
  }
  TempDir dir_;
};

TEST_F(PathTest, WindowsFormSwapsSlashes) {
  EXPECT_EQ(platform::WindowsPath("/home/a/b"), u"\\home\\a\\b");
  EXPECT_EQ(platform::NativePath(u"\\home\\a\\b"), "/home/a/b");  // missing: kept as written
  EXPECT_EQ(platform::NativePath(nullptr), "");
}

TEST_F(PathTest, ResolvesMixedCaseComponentByComponent) {
  struct Case {
    const char* windows_tail;
    const char* native_tail;
  } cases[] = {
      {"\\Skin\\Default\\Button.BMP", "/Skin/Default/Button.BMP"},  // exact
      {"\\skin\\DEFAULT\\button.bmp", "/Skin/Default/Button.BMP"},  // every component folded
      {"\\SKIN/default\\BUTTON.bmp", "/Skin/Default/Button.BMP"},   // mixed separators
      {"\\skin\\default\\new.ini", "/Skin/Default/new.ini"},        // new file, folder resolved
      {"\\skin\\missing\\Sub\\x.bmp", "/Skin/missing/Sub/x.bmp"},   // rest stays as written
      {"\\skin\\default\\", "/Skin/Default/"},                      // trailing separator kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NativePath(Windows(c.windows_tail)), dir_.path() + c.native_tail)
        << c.windows_tail;
  }
}

TEST_F(PathTest, FirstMatchInSortedOrderWins) {
  ASSERT_TRUE(platform::MakeDirs(dir_.File("data")));
  platform_test::WriteText(dir_.File("data/abc.txt"), "lower");
  platform_test::WriteText(dir_.File("data/ABC.txt"), "upper");
  // Neither file is spelled Abc.TXT, so both match only by folding; ABC.txt wins because 'A' (65)
  // sorts before 'a' (97).
  EXPECT_EQ(platform::NativePath(Windows("\\DATA\\Abc.TXT")), dir_.File("data/ABC.txt"));
  // An exact spelling beats the sorted order, otherwise abc.txt could never be reached beside
  // ABC.txt.
  EXPECT_EQ(platform::NativePath(Windows("\\data\\abc.txt")), dir_.File("data/abc.txt"));
}

TEST_F(PathTest, CStringAndUtf8Overloads) {
  CString path(Windows("\\SKIN\\default").c_str());
  EXPECT_EQ(platform::NativePath(path), dir_.File("Skin/Default"));
  // The input mixes the folder's forward slashes with a backslash tail.
  EXPECT_EQ(platform::NativePathUtf8(dir_.path() + "\\skin"), dir_.File("Skin"));
}

// A chosen file is read by its own name: once it is renamed away, a file whose name differs
// only in case is not taken in its place.
TEST_F(PathTest, AsWrittenResolvesNoLetterCase) {
  const CString chosen(Windows("\\Skin\\Default\\button.bmp").c_str());
  EXPECT_EQ(platform::NativePathAsWritten(chosen), dir_.File("Skin/Default/button.bmp"));
  EXPECT_EQ(platform::NativePath(chosen), dir_.File("Skin/Default/Button.BMP"));
  EXPECT_EQ(platform::NativePathAsWritten(CString(u"\\home\\a/B")), "/home/a/B");
}

}  // namespace
