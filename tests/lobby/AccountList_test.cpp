// The account list file: byte fixtures for the load rules, the round trip through the user's
// folder, and the fields that must never over-read or split a character.
#include "lobby/AccountList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// strncpy pads the rest of a field with zeros but never touches its last byte, so a text that
// fills the field gets its terminator only from the record's initial value.
AccountRecord Record(const char* account, const char* password, int32_t remember,
                     int32_t head = 1) {
  AccountRecord r;
  std::strncpy(r.account, account, sizeof r.account - 1);
  std::strncpy(r.nickname, "nick", sizeof r.nickname - 1);
  std::strncpy(r.password, password, sizeof r.password - 1);
  r.headImage = head;
  r.rememberPassword = remember;
  return r;
}

// A file as another build of the same format writes it: the password scrambled whatever the
// flag (so a record with flag 0 still carries its password).
std::string RawFile(int32_t count, const std::vector<AccountRecord>& records) {
  // The count is written apart from the records and is not checked against them. That lets a
  // fixture claim 3 records and carry 2, or claim -1. The bytes go out in host order, with nothing
  // between the count and the first record.
  std::string out(4, '\0');
  std::memcpy(out.data(), &count, 4);
  // The loop variable is a copy because ScramblePassword works in place; the records passed in
  // keep their readable passwords.
  for (AccountRecord r : records) {
    ScramblePassword(r.password);
    out.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return out;
}

// Reads up to the first zero byte, so it may only be given records whose account field is
// terminated, as those in a loaded list must be.
std::string Account(const AccountRecord& r) { return std::string(r.account); }

// One input file and what loading it must do. A null check means that the result code and the
// account order say enough.
struct Fixture {
  const char* name;
  std::string bytes;
  AccountLoad expected;
  std::vector<std::string> accounts;  // after the load, starting from one record "old"
  std::function<void(const std::vector<AccountRecord>&)> check;
};

TEST(AccountListFile, LoadRulesOverByteFixtures) {
  // memset covers each text field to its last byte, leaving no terminator anywhere. The loader has
  // to put one in itself, which costs the last character: a 40-byte account comes back as 39
  // letters.
  AccountRecord unterminated = Record("", "", 1);
  std::memset(unterminated.account, 'a', sizeof unterminated.account);
  std::memset(unterminated.nickname, 'n', sizeof unterminated.nickname);
  std::memset(unterminated.password, 'p', sizeof unterminated.password);

  // The outcomes fall into three groups. A file of unusable size, too small or over the limit,
  // leaves the list as it was. A file whose count does not agree with its bytes empties the list.
  // Anything else replaces the list, with single fields corrected on the way.
  const std::vector<Fixture> fixtures = {
      {"count zero, four bytes", RawFile(0, {}), AccountLoad::kUnchanged, {"old"}, nullptr},
      {"one byte short",
       RawFile(1, {Record("a", "", 0)}).substr(0, 343),
       AccountLoad::kUnchanged,
       {"old"},
       nullptr},
      {"count 3 with 2 records",
       RawFile(3, {Record("a", "", 0), Record("b", "", 0)}),
       AccountLoad::kEmptied,
       {},
       nullptr},
      {"negative count", RawFile(-1, {Record("a", "", 0)}), AccountLoad::kEmptied, {}, nullptr},
      {"trailing bytes",
       RawFile(1, {Record("a", "", 0)}) + "xy",
       AccountLoad::kEmptied,
       {},
       nullptr},
      {"oversize file",
       std::string(kMaxAccountFileBytes + 1, '\0'),
       AccountLoad::kUnchanged,
       {"old"},
       nullptr},
      {"later duplicate wins at the later place",
       RawFile(3, {Record("a", "first", 1), Record("b", "", 0), Record("a", "second", 1)}),
       AccountLoad::kLoaded,
       {"b", "a"},
       [](const std::vector<AccountRecord>& l) { EXPECT_STREQ(l[1].password, "second"); }},
      {"head image zero and negative read as one",
       RawFile(2, {Record("a", "", 0, 0), Record("b", "", 0, -7)}),
       AccountLoad::kLoaded,
       {"a", "b"},
       [](const std::vector<AccountRecord>& l) {
         EXPECT_EQ(l[0].headImage, 1);
         EXPECT_EQ(l[1].headImage, 1);
       }},
      {"flag 0 drops a stored password, flag 2 keeps it",
       RawFile(2, {Record("a", "secret", 0), Record("b", "kept", 2)}),
       AccountLoad::kLoaded,
       {"a", "b"},
       [](const std::vector<AccountRecord>& l) {
         // Comparing all 40 bytes shows that the whole password was wiped; a string comparison
         // would already pass with only the first byte cleared.
         EXPECT_EQ(std::string(l[0].password, 40), std::string(40, '\0'));
         EXPECT_STREQ(l[1].password, "kept");
       }},
      {"unterminated fields are cut at their width",
       RawFile(1, {unterminated}),
       AccountLoad::kLoaded,
       {std::string(39, 'a')},
       [](const std::vector<AccountRecord>& l) {
         EXPECT_EQ(GetAccountField(l[0].nickname), CString(std::u16string(255, u'n')));
         EXPECT_EQ(std::strlen(l[0].password), 39u);
       }},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // The starting record tells the outcomes apart: it must survive kUnchanged and be gone after
    // kEmptied and kLoaded. On an empty list the first two would look the same.
    std::vector<AccountRecord> list = {Record("old", "", 0)};
    EXPECT_EQ(ParseAccountFile(f.bytes, list), f.expected);
    std::vector<std::string> accounts;
    for (const AccountRecord& r : list) accounts.push_back(Account(r));
    EXPECT_EQ(accounts, f.accounts);
    // The EXPECT above does not stop the test, and the checks index l[0] and l[1], so they run
    // only when the list has the expected length.
    if (f.check && list.size() == f.accounts.size()) f.check(list);
  }
}

TEST(AccountListFile, SaveScramblesAndNeverStoresAPasswordNotToBeRemembered) {
  const std::vector<AccountRecord> list = {Record("keep", "pw1", 1), Record("drop", "pw2", 0)};
  const std::string bytes = SerializeAccountFile(list);
  ASSERT_EQ(bytes.size(), 4 + 2 * kAccountRecordBytes);
  // The length is passed because the literal holds zero bytes; without it the string would end
  // after the first byte. The count 2 is stored with its lowest byte first.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
  // The remembered password is not in the clear; the other one is 40 zero bytes, scrambled.
  EXPECT_EQ(bytes.find("pw1"), std::string::npos);
  char dropped[40];
  // Skips the count and the whole first record, then the 296 bytes ahead of the password in the
  // second: 40 of account and 256 of nickname.
  std::memcpy(dropped, bytes.data() + 4 + kAccountRecordBytes + 296, 40);
  // Scrambling a second time undoes the first, so one function serves both saving and loading.
  ScramblePassword(dropped);
  EXPECT_EQ(std::string(dropped, 40), std::string(40, '\0'));

  std::vector<AccountRecord> back;
  ASSERT_EQ(ParseAccountFile(bytes, back), AccountLoad::kLoaded);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_STREQ(back[0].password, "pw1");
  EXPECT_STREQ(back[1].password, "");
  // An empty list is saved as a bare zero count. Loading those four bytes reports kUnchanged, as
  // the first fixture above shows, so they do not clear a list that already has records.
  EXPECT_EQ(SerializeAccountFile({}), std::string(4, '\0'));
}

TEST(AccountListFile, GbkFieldsAreCutAtACharacterBoundary) {
  char field[40];
  // 20 two-byte characters make 40 bytes; 19 fit with the terminator (38 bytes).
  SetAccountField(field, CString(std::u16string(20, u'账')));
  EXPECT_EQ(std::strlen(field), 38u);
  EXPECT_EQ(GetAccountField(field), CString(std::u16string(19, u'账')));
  // One ASCII letter first: the 20th character would end on byte 40, so it is left out whole.
  SetAccountField(field, CString(u"a") + CString(std::u16string(20, u'账')));
  EXPECT_EQ(std::strlen(field), 39u);
  EXPECT_EQ(GetAccountField(field), CString(u"a") + CString(std::u16string(19, u'账')));
  // The field still holds the longer text from before, so this also shows that a short text is
  // terminated properly and no old bytes follow it.
  SetAccountField(field, u"demo");
  EXPECT_EQ(GetAccountField(field), CString(u"demo"));
}

TEST(AccountListFile, RoundTripThroughTheUserFolderOwnerOnly) {
  ASSERT_TRUE(app_test::kEnvironment);
  const std::string current = platform::NativePath(CurrentAccountFilePath());
  const std::string older = platform::NativePath(OlderAccountFilePath());
  // The fallback is only tried when the current file is absent, so one left by another test would
  // hide it.
  std::remove(current.c_str());

  // Without the current file the older version's file is read.
  ASSERT_TRUE(platform::WriteFileAtomic(older, RawFile(1, {Record("legacy", "x", 1)})));
  std::vector<AccountRecord> list;
  EXPECT_EQ(LoadAccountList(list), AccountLoad::kLoaded);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].account, "legacy");

  // The new record goes in front of the one read from the older file. Saving then writes both to
  // the current path, which moves the old account over.
  list.insert(list.begin(), Record("demo", "pw", 1));
  ASSERT_TRUE(SaveAccountList(list));
  struct stat st {};
  ASSERT_EQ(stat(current.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::vector<AccountRecord> again;
  EXPECT_EQ(LoadAccountList(again), AccountLoad::kLoaded);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_STREQ(again[0].account, "demo");
  EXPECT_STREQ(again[0].password, "pw");

  // A damaged current file empties the list; the older file is no longer consulted.
  ASSERT_TRUE(platform::WriteFileAtomic(current, RawFile(5, {Record("a", "", 0)})));
  // The list still holds two records and the older file still holds a valid one. An empty result
  // therefore proves both that the list was cleared and that there was no fallback.
  EXPECT_EQ(LoadAccountList(again), AccountLoad::kEmptied);
  EXPECT_TRUE(again.empty());
  std::remove(current.c_str());
  // If it stayed, the older file would be loaded by whatever runs next without a current file.
  std::remove(older.c_str());
}

}  // namespace
