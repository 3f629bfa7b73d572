/*
 * Exercises a registry wrapper against a real key under HKEY_CURRENT_USER. The main fixture
 * creates and opens that key before each test, and the tests then write, read and delete values
 * through it and check the returned codes, where 0 means success. One test also asks the registry
 * directly for the stored size, and another opens the same path through a second object. A
 * separate fixture covers an object whose key was never opened.
 */
#include <gtest/gtest.h>

#include "shell/CRegisterKey.h"
#include "tests/shell/TempFolder.h"

namespace {

class CRegisterKeyTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // A fatal failure here makes the framework skip the test body, so no test runs on an unopened
    // key.
    ASSERT_EQ(key_.Create(HKEY_CURRENT_USER, u"Software\\Plinovo\\Test", KEY_ALL_ACCESS), 0);
  }
  CRegisterKey key_;
};

TEST_F(CRegisterKeyTest, StringsRoundTripWithTheirTerminator) {
  EXPECT_EQ(key_.subkey(), u"Software\\Plinovo\\Test");
  // 255 units is the longest text here that reads back: with its terminator it takes 256 units, or
  // 512 bytes.
  for (const CString& text : {CString(u"服务器 1"), CString(u""), CString(CString(u'x', 255))}) {
    ASSERT_EQ(key_.WriteString(u"v", text), 0);
    CString back(u"unchanged");
    ASSERT_EQ(key_.ReadString(u"v", back), 0);
    EXPECT_EQ(back, text);
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key_.key(), u"v", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, static_cast<DWORD>((text.GetLength() + 1) * 2));
  }
}

TEST_F(CRegisterKeyTest, TooLongOrMissingStringFailsAndLeavesTheOutputAlone) {
  ASSERT_EQ(key_.WriteString(u"long", CString(u'y', 256)), 0);
  CString out(u"keep");
  // 256 units plus the terminator is one unit more than the read accepts, though the write
  // succeeded.
  EXPECT_EQ(key_.ReadString(u"long", out), static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(out, u"keep");
  EXPECT_NE(key_.ReadString(u"absent", out), 0);
  EXPECT_EQ(out, u"keep");
}

TEST_F(CRegisterKeyTest, DwordsAndDeletion) {
  ASSERT_EQ(key_.WriteDword(u"n", 0xDEADBEEF), 0);
  DWORD value = 0;
  ASSERT_EQ(key_.ReadDword(u"n", value), 0);
  EXPECT_EQ(value, 0xDEADBEEFu);
  ASSERT_EQ(key_.DeleteValue(u"n"), 0);
  // A fresh marker shows that the failed read leaves the caller's variable as it was.
  value = 7;
  EXPECT_NE(key_.ReadDword(u"n", value), 0);
  EXPECT_EQ(value, 7u);
}

TEST_F(CRegisterKeyTest, ValuesPersistAcrossObjects) {
  ASSERT_EQ(key_.WriteString(u"server", u"127.0.0.1"), 0);
  CRegisterKey again;
  ASSERT_EQ(again.Create(HKEY_CURRENT_USER, u"Software\\Plinovo\\Test", KEY_READ), 0);
  CString out;
  ASSERT_EQ(again.ReadString(u"server", out), 0);
  EXPECT_EQ(out, u"127.0.0.1");
}

class CRegisterKeyNoKeyTest : public TempFolderTest {};

TEST_F(CRegisterKeyNoKeyTest, OperationsOnAnUnopenedKeyFail) {
  CRegisterKey key;
  CString out;
  DWORD value = 0;
  EXPECT_NE(key.ReadString(u"v", out), 0);
  EXPECT_NE(key.WriteString(u"v", u"x"), 0);
  EXPECT_NE(key.ReadDword(u"v", value), 0);
}

}  // namespace
