/*
 * Checks the base64 codec, the log and the URL scheme registration through their observable
 * results: returned lengths, bytes left in a buffer, files on disk and registry values. The codec
 * tests are pure calls that go through two small wrappers. The others run in a fixture that points
 * the documents, config and data folders at a fresh temporary directory through environment
 * variables, then read back what the calls left there. The log and the one-time state of
 * kycom_init belong to the process, so a test that called kycom_init earlier in the same run would
 * use up the call that opens the log.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kycom/core/usys_log.h"
#include "kycom/kycom.h"
#include "platform/base/codepage.h"
#include "platform/base/known_folders.h"
#include "platform/base/registry.h"

namespace fs = std::filesystem;

namespace {

std::string Encode(const std::string& in) {
  // Room for 48 input bytes, as each group of 3 becomes 4 characters; longer input needs a larger
  // buffer.
  unsigned char out[64];
  const int n = kycom_base64_encode(out, reinterpret_cast<const unsigned char*>(in.data()),
                                    static_cast<uint32_t>(in.size()), sizeof out);
  return n < 0 ? "<error>" : std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

int Decode(const std::string& in, std::string* out, uint32_t capacity = 64) {
  unsigned char buf[64];
  // The fill pattern makes a write beyond the stated capacity visible afterwards. The capacity
  // must not exceed the 64 bytes really there.
  std::memset(buf, 0xEE, sizeof buf);
  const int n = kycom_base64_decode(reinterpret_cast<const unsigned char*>(in.data()),
                                    static_cast<uint32_t>(in.size()), buf, capacity);
  if (n >= 0) {
    EXPECT_EQ(buf[n], 0);  // always terminated
    out->assign(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  // Also runs after a refused decode, which must respect the limit too. At the default capacity of
  // 64 there is nothing left to check.
  for (uint32_t i = capacity; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xEE) << "wrote past room";
  return n;
}

TEST(KycomBase64, Encode) {
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(Encode("f"), "Zg==");
  EXPECT_EQ(Encode("fo"), "Zm8=");
  EXPECT_EQ(Encode("foo"), "Zm9v");
  EXPECT_EQ(Encode("foobar"), "Zm9vYmFy");
  // Four bytes make two groups, so 8 characters. Exactly 8 is enough because the encoder, unlike
  // the decoder, needs no room for a terminator.
  unsigned char out[8];
  const unsigned char in[] = "foob";
  EXPECT_EQ(kycom_base64_encode(out, in, 4, 7), -1);  // needs 8
  EXPECT_EQ(kycom_base64_encode(out, in, 4, 8), 8);
}

TEST(KycomBase64, Decode) {
  struct Case {
    std::string in;
    int result;
    std::string out;
  };
  // The embedded zero needs the explicit length 9 (4 + 1 + 4), since a plain literal would end at
  // the zero. An "=" after a complete group ends the input, so "junk" is ignored.
  const Case cases[] = {
      {"Zm9vYmFy", 6, "foobar"},
      {"Zm9v\r\nYm Fy", 6, "foobar"},  // line breaks and spaces are skipped
      {std::string("Zm9v\0YmFy", 9), 6, "foobar"},
      {"Zg==", 1, "f"},
      {"Zm8=", 2, "fo"},
      {"Zm9vY", -1, ""},    // 5 characters, no "="
      {"Z=", -1, ""},       // one character of a group before "="
      {"Zm9v=junk", 3, "foo"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.in, &out), c.result) << c.in;
    if (c.result >= 0) {
      EXPECT_EQ(out, c.out);
    }
  }
  std::string out;
  EXPECT_EQ(Decode("Zm9vYmFy", &out, 6), -1);  // 6 bytes + terminator need 7
  EXPECT_EQ(Decode("Zm9vYmFy", &out, 7), 6);
}

class TempFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps parallel runs apart; the removal below clears leftovers from
    // an earlier process with the same id.
    root = fs::temp_directory_path() /
           ("kycom_entry_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "docs");
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");
    ::setenv("PLINOVO_DOCUMENTS_DIR", (root / "docs").c_str(), 1);
    ::setenv("PLINOVO_CONFIG_DIR", (root / "config").c_str(), 1);
    ::setenv("PLINOVO_APPDATA_DIR", (root / "data").c_str(), 1);
    platform::ResetRegistryForTests();
  }
  void TearDown() override {
    // Closed before the folder is deleted, so that later tests don't log into a removed file.
    usys_log_close();
    ::unsetenv("PLINOVO_DOCUMENTS_DIR");
    ::unsetenv("PLINOVO_CONFIG_DIR");
    ::unsetenv("PLINOVO_APPDATA_DIR");
    ::unsetenv("PLINOVO_EXE_DIR");
    platform::ResetRegistryForTests();
    fs::remove_all(root);
  }
  // A file that can't be opened reads as an empty string too. Binary mode keeps "\r\n" intact for
  // the log checks.
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // A null name reads the key's default value. An absent key or value gives "<missing>", which
  // keeps it distinct from a value that exists but is empty.
  static std::u16string RegString(HKEY root, const char16_t* key, const char16_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<missing>";
    char16_t buf[400] = {};
    // Holding back one char16_t of the zeroed buffer guarantees a terminator even if the stored
    // data has none.
    DWORD size = sizeof buf - 2;
    DWORD type = 0;
    const LSTATUS r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? std::u16string(buf) : u"<missing>";
  }
  fs::path root;
};

TEST_F(TempFolders, InitOpensOnlyAnExistingLogAndOnlyOnce) {
  // Without "kycom.log" nothing is created; the log stays closed for good (first call only).
  const fs::path log = root / "docs" / "kycom.log";
  {
    std::ofstream f(log);
    f << "old content";
  }
  kycom_init();
  EXPECT_EQ(Read(log), "");  // emptied
  USYS_LOG("hello %d", 42);
  // Read while the log is still open, so each line must reach the file as it is logged.
  const std::string line = Read(log);
  EXPECT_NE(line.find("] kycom_entry_test.cc("), std::string::npos) << line;
  EXPECT_NE(line.find("): hello 42\r\n"), std::string::npos) << line;
  EXPECT_EQ(line[0], '[');
  kycom_init();  // does nothing: neither reopens nor empties
  EXPECT_EQ(Read(log), line);
}

TEST_F(TempFolders, LogWithoutFileWritesNothing) {
  // Calls usys_init directly because kycom_init acts only once per process.
  usys_init((root / "docs" / "absent.log").c_str());
  USYS_LOG("dropped");
  EXPECT_FALSE(fs::exists(root / "docs" / "absent.log"));
}

TEST_F(TempFolders, BindWritesTheSchemeForTheProgram) {
  // The percent sign matters: in a shell command it introduces placeholders such as "%1", so a
  // literal one must be doubled.
  fs::create_directories(root / "bin%dir");
  ::setenv("PLINOVO_EXE_DIR", (root / "bin%dir").c_str(), 1);
  const std::u16string program = platform::Utf8ToUtf16(platform::ExecutablePath());
  ASSERT_TRUE(kycom_bind(false, u"plinovotest"));
  std::u16string doubled;
  // Turns "bin%dir" into "bin%%dir". Only the command is escaped this way; DefaultIcon holds the
  // plain path.
  for (char16_t c : program) {
    doubled += c;
    if (c == u'%') doubled += u'%';
  }
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest\\shell\\open\\command",
                      nullptr),
            u"\"" + doubled + u"\" \"%1\"");
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest\\DefaultIcon", nullptr),
            program);
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest", nullptr),
            u"URL: plinovotest Protocol");
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest", u"URL Protocol"), u"");
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\plinovotest", nullptr),
            u"<missing>");
  const std::string entry =
      Read(root / "data" / "applications" / "plinovo-plinovotest-handler.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/plinovotest;"), std::string::npos) << entry;
  EXPECT_NE(entry.find("%%dir"), std::string::npos) << entry;

  // Registered with the same command already: true, nothing written.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest", 0, KEY_ALL_ACCESS,
                          &k),
            ERROR_SUCCESS);
  // The deleted value serves as a probe: a second registration that wrote anything would bring it
  // back. The upper-case name also shows that letter case doesn't matter.
  ASSERT_EQ(RegDeleteValueW(k, u"URL Protocol"), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_TRUE(kycom_bind(false, u"PLINOVOTEST"));
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, u"Software\\Classes\\plinovotest", u"URL Protocol"),
            u"<missing>");

  ASSERT_TRUE(kycom_bind(true, u"plinovomachine"));
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\plinovomachine", nullptr),
            u"URL: plinovomachine Protocol");
}

TEST_F(TempFolders, BindRefusesSchemesThatAreNotSchemes) {
  // Covers an empty name, path separators that would reach other registry keys, a leading digit
  // and a space.
  for (const char16_t* bad : {u"", u"a\\..\\b", u"x/y", u"1abc", u"sp ace"})
    EXPECT_FALSE(kycom_bind(false, bad));
  EXPECT_FALSE(kycom_bind(false, nullptr));
}

}  // namespace
