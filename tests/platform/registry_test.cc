/*
 * Checks the registry calls against a store kept in hive files under a temporary configuration
 * folder. Most tests write through a handle and then call ResetRegistryForTests, which drops the
 * cached copy, so that what they read next has to come from the hive file. Others put a
 * hand-written, unreadable or replaced file where the hive belongs and look at what the calls
 * report. A handle opened before a reset is still used after it, so handles have to outlive the
 * cache.
 */
#include "platform/base/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "tests/platform/temp_dir.h"
#include "tests/platform/test_util.h"

namespace {

using platform_test::IsolatedFolders;

// The byte count covers a terminator that the view itself does not include, so the text must be
// followed by a zero in memory, as the literals passed here are. For u"abcdef" that is (6 + 1) * 2
// = 14 bytes. A null name sets the key's default value.
LONG SetString(HKEY key, const WCHAR* name, std::u16string_view value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

std::u16string GetString(HKEY key, const WCHAR* name) {
  WCHAR buffer[256] = {};
  DWORD size = sizeof buffer, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return u"<none>";
  return std::u16string(buffer);
}

class RegistryTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT needs a function returning void; after a failure the test goes on
  // with whatever handle the call left, null at first. The caller owns the handle and closes it.
  HKEY Create(HKEY root, const WCHAR* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
        ERROR_SUCCESS);
    return key;
  }
  // GoogleTest builds a new fixture for each test, so every test here starts with an empty
  // configuration folder and a dropped cache.
  IsolatedFolders folders_;
};

TEST_F(RegistryTest, RoundTripSurvivesReload) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\kyupdate\\Plinovo", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(SetString(key, u"version", u"2.0.1"), ERROR_SUCCESS);
  // The null name stands for the default value. The non-ASCII character, percent sign, backslash
  // and at sign must all come back unchanged from a text file.
  EXPECT_EQ(SetString(key, nullptr, u"default \u4e2d % \\ @"), ERROR_SUCCESS);
  // Above 0x7FFFFFFF, so going through a signed 32-bit number on the way to the file or back would
  // show up.
  DWORD time = 0xFEDCBA98;
  EXPECT_EQ(RegSetValueExW(key, u"time", 0, REG_DWORD, reinterpret_cast<BYTE*>(&time), 4),
            ERROR_SUCCESS);
  // Starts with a zero byte, so handling the data as a C string would lose all of it.
  const BYTE blob[] = {0, 1, 2, 0xff};
  EXPECT_EQ(RegSetValueExW(key, u"blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  struct stat st;
  // Looked at before the reset, so the changes must already be on disk without any explicit flush.
  ASSERT_EQ(stat(folders_.File("config/registry-hkcu").c_str(), &st), 0);
  // The mask leaves only the permission bits: the owner may read and write, nobody else may do
  // anything.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  platform::ResetRegistryForTests();  // everything below comes from the file
  // Key path and value names are spelled in another case than when written, so the lookups after
  // the reload must ignore case too.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\KYUPDATE\\plinovo", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, u"Version"), u"2.0.1");
  // Written with a null name and read with an empty one: both mean the default value.
  EXPECT_EQ(GetString(key, u""), u"default \u4e2d % \\ @");
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"TIME", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0xFEDCBA98u);
  BYTE read[8];
  // Goes in as the capacity, 8, and comes back as the stored length, 4, so the vectors below
  // compare exactly the four bytes of the blob.
  size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, u"blob", nullptr, &type, read, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<BYTE>(read, read + size), std::vector<BYTE>(blob, blob + 4));
  RegCloseKey(key);

  // The hives are separate files.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\kyupdate", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QuerySizesAndErrors) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
  SetString(key, u"name", u"abcdef");  // 14 bytes with the terminator
  DWORD size = 0, type = 0;
  // With no buffer the call succeeds and only reports the type and the size needed.
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 14u);
  BYTE small[8];
  // The previous call left 14 here, which would claim more room than the 8 bytes that small has.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, small, &size),
            static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(RegQueryValueExW(key, u"other", nullptr, &type, nullptr, &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nope", 0, KEY_READ, &missing),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(missing, nullptr);
  // Deletes under another spelling; the second delete then finds nothing, which shows that both
  // names meant the same value.
  EXPECT_EQ(RegDeleteValueW(key, u"NAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"name"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
}

TEST_F(RegistryTest, CaseInsensitiveKeysKeepTheirSpelling) {
  HKEY first = Create(HKEY_CURRENT_USER, u"Software\\MixedCase");
  DWORD disposition = 0;
  HKEY second = Create(HKEY_CURRENT_USER, u"software\\MIXEDCASE", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  SetString(second, u"Value", u"1");
  SetString(first, u"VALUE", u"2");  // the same value, its first spelling kept
  WCHAR name[32];
  DWORD length = 32;
  // The name goes in as room for 32 units. Index 0 must give the spelling used first, although the
  // later write through the other handle replaced the data.
  EXPECT_EQ(RegEnumValueW(first, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Value");
  EXPECT_EQ(GetString(second, u"value"), u"2");
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  length = 32;
  EXPECT_EQ(RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"MixedCase");
  // On return the length leaves out the terminator: "MixedCase" has 9 units.
  EXPECT_EQ(length, 9u);
  RegCloseKey(software);
  RegCloseKey(first);
  RegCloseKey(second);
}

TEST_F(RegistryTest, Enumeration) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Enum");
  // Created out of order on purpose: subkeys are expected back sorted, while values keep the order
  // in which they were set.
  for (const char16_t* sub : {u"zeta", u"Alpha", u"beta"}) RegCloseKey(Create(key, sub));
  SetString(key, u"second", u"2");
  SetString(key, u"first", u"1");
  std::vector<std::u16string> keys, values;
  WCHAR name[32];
  DWORD length = 32;
  // The length is reset before each call because the call overwrites it with the name's length.
  // Without that, "Alpha" would leave 5 and "beta" 4, and "zeta", needing 5 with its terminator,
  // would end the loop early.
  for (DWORD i = 0; (length = 32, RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr,
                                                nullptr)) == ERROR_SUCCESS;
       ++i)
    keys.emplace_back(name);
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));
  BYTE data[16];
  DWORD size = 0, type = 0;
  // Here the data size is overwritten as well, so both are reset before each call.
  for (DWORD i = 0;
       (length = 32, size = sizeof data,
       RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size)) == ERROR_SUCCESS;
       ++i)
    values.emplace_back(name);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"second", u"first"}));
  EXPECT_EQ(RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_NO_MORE_ITEMS));
  length = 3;  // "second" does not fit
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_MORE_DATA));
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeys) {
  // One call creates the whole chain, including the missing parents Del and Child.
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Del\\Child\\Grandchild");
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_ALL_ACCESS, &parent),
            ERROR_SUCCESS);
  // Child still holds Grandchild, so the plain delete refuses it; the tree delete below removes
  // both.
  EXPECT_EQ(RegDeleteKeyW(parent, u"child"), static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteTreeW(parent, u"child"), ERROR_SUCCESS);
  // A handle to a deleted key reports it.
  EXPECT_EQ(SetString(key, u"x", u"y"), static_cast<LONG>(ERROR_KEY_DELETED));
  // Works now that Del has no subkeys, even though the parent handle is still open.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Del"), ERROR_SUCCESS);
  platform::ResetRegistryForTests();
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_READ, &gone),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
  RegCloseKey(parent);
}

// A path of separators must never stand for the key it starts from: deleting "Software\\x\\"
// + "\\" would otherwise empty every product's key.
TEST_F(RegistryTest, PathsWithEmptyComponentsAreRefused) {
  HKEY base = Create(HKEY_CURRENT_USER, u"Software\\Products\\One");
  ASSERT_EQ(SetString(base, u"v", u"kept"), ERROR_SUCCESS);
  RegCloseKey(base);
  // Covers a doubled and a single separator at the end, one at the start, one doubled in the
  // middle and one alone. Products exists, so a parser that skipped empty parts would reach real
  // keys.
  const char16_t* kBad[] = {u"Software\\Products\\\\", u"Software\\Products\\", u"\\Software",
                            u"Software\\\\Products\\One", u"\\"};
  for (const char16_t* path : kBad) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_BADKEY));
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              static_cast<LONG>(ERROR_BADKEY));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, path), static_cast<LONG>(ERROR_BADKEY));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path), static_cast<LONG>(ERROR_BADKEY));
  }
  // Reads the value back from the file, so damage done by any refused call would be found there
  // too.
  platform::ResetRegistryForTests();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Products\\One", 0, KEY_READ, &base),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(base, u"v"), u"kept");
  RegCloseKey(base);
}

// UTF-8 in the file has no form for a lone surrogate; a name that cannot come back as it was
// given is refused instead of being stored as something else.
TEST_F(RegistryTest, NamesWithLoneSurrogatesAreRefused) {
  // The second name is split into two literals because a hex escape takes every hex digit that
  // follows, and "b" is one. The halves D83D and DE00 are invalid alone but together form one
  // character, U+1F600.
  const std::u16string lone_high = u"a\xD83D",
                       lone_low =
                           u"\xDE00"
                           u"b",
                       pair = u"x\xD83D\xDE00";
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Names");
  for (const std::u16string& name : {lone_high, lone_low}) {
    const std::u16string path = u"Software\\Names\\" + name;
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &sub, nullptr),
              static_cast<LONG>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(SetString(key, name.c_str(), u"v"), static_cast<LONG>(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A proper pair is kept exactly, as key and as value name.
  const std::u16string pair_path = u"Software\\Names\\" + pair;
  RegCloseKey(Create(HKEY_CURRENT_USER, pair_path.c_str()));
  EXPECT_EQ(SetString(key, pair.c_str(), u"v"), ERROR_SUCCESS);
  platform::ResetRegistryForTests();
  WCHAR name[16] = {};
  DWORD length = 16;
  // Uses the handle opened before the reset. The pair must be the first subkey, and index 1 must
  // be past the end, so the refused names left no subkey behind.
  ASSERT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), pair);
  EXPECT_EQ(GetString(key, pair.c_str()), u"v");
  length = 16;
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_NO_MORE_ITEMS));
  RegCloseKey(key);
}

TEST_F(RegistryTest, ClassesRootIsTheUsersSoftwareClasses) {
  // Written through one root and read through the other, with the quotes and the percent sign
  // intact.
  HKEY key = Create(HKEY_CLASSES_ROOT, u"plinovo\\shell\\open\\command");
  SetString(key, nullptr, u"\"/opt/p\" \"%1\"");
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\plinovo\\shell\\open\\command", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, nullptr), u"\"/opt/p\" \"%1\"");
  RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedLinesCostOnlyThemselves) {
  // Written before the first registry call of the test, so the open below loads this text. Valid
  // values stand before and after the damaged lines, and reading "also" as 7 shows that loading
  // goes on past them.
  platform_test::WriteText(folders_.File("config/registry-hkcu"),
                           "# plinovo registry 1\nkey Software\\A\nval good 1 s:yes\n"
                           "val bad 1 q:zz\nval %ZZ 1 s:x\ngarbage\nval also 4 d:7\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, u"good"), u"yes");
  EXPECT_EQ(GetString(key, u"bad"), u"<none>");
  DWORD value = 0, size = 4;
  EXPECT_EQ(
      RegQueryValueExW(key, u"also", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, UnsavableChangeIsReportedAndNotKept) {
  // The path leads through a regular file, so the folder cannot be created. The fixture puts the
  // variable back when it goes.
  setenv("PLINOVO_CONFIG_DIR", folders_.File("config/blocker/sub").c_str(), 1);
  platform_test::WriteText(folders_.File("config/blocker"), "a file where a folder must be");
  platform::ResetRegistryForTests();
  HKEY key = nullptr;
  EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The failed create must leave nothing in memory either, or this open would succeed.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, KEY_READ, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, UnreadableHiveIsNeverOverwritten) {
  // A hive file that exists but cannot be read (here: a folder in its place) must survive.
  ASSERT_TRUE(platform::MakeDirs(folders_.File("config/registry-hkcu")));
  platform_test::WriteText(folders_.File("config/registry-hkcu/keep"), "x");
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(platform_test::ReadText(folders_.File("config/registry-hkcu/keep")), "x");
}

}  // namespace

// The program and each library keep their own copy of the store; a change written by one
// copy must be seen by the others, so a cache never outlives a change of its file.
TEST(RegistrySharing, ChangeWrittenByAnotherModuleIsSeen) {
  IsolatedFolders folders;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"v", u"first"), ERROR_SUCCESS);
  const std::string hive = folders.File("config/registry-hkcu");
  // Kept beside the hive so that the rename below stays within one file system and replaces the
  // hive in one step.
  const std::string saved = hive + ".first";
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(hive, bytes));
  ASSERT_TRUE(platform::WriteFileAtomic(saved, bytes, 0600));
  ASSERT_EQ(SetString(key, u"v", u"second"), ERROR_SUCCESS);
  // Makes sure that "second" is what this copy now holds, so the "first" read later cannot be a
  // leftover.
  EXPECT_EQ(GetString(key, u"v"), u"second");

  ASSERT_EQ(std::rename(saved.c_str(), hive.c_str()), 0);  // what another module wrote
  // There is no reset in between: the read itself has to notice that the file was replaced.
  EXPECT_EQ(GetString(key, u"v"), u"first");
  RegCloseKey(key);
}
