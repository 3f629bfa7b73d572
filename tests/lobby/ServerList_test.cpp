/*
 * Checks how server lists pass between text, memory and the registry. Text of the form
 * host:port:id:status, with entries separated by semicolons, is parsed into records, sorted and
 * formatted back. Sorting puts a preferred line first, then orders by line and by host, in a
 * direction decided by a coin that is drawn once and kept. The saved list is read and written only
 * while a process-wide flag is on, so the registry tests switch it on and clear the stored values
 * first.
 */
#include "lobby/ServerList.h"

#include "shell/CRegisterKey.h"
#include "shell/ShellValues.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

// The number fields have fixed narrow widths, so an expected value must be given as it looks after
// cutting.
struct Expected {
  const char16_t* host;
  uint16_t port;
  uint8_t id;
  uint8_t status;
};

void ExpectList(const std::vector<ServerEntry>& list, const std::vector<Expected>& expected) {
  // Stops the helper when the lengths differ, as the loop would otherwise index past the end of
  // the shorter list.
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].host, CString(expected[i].host));
    EXPECT_EQ(list[i].port, expected[i].port);
    EXPECT_EQ(list[i].id, expected[i].id);
    EXPECT_EQ(list[i].status, expected[i].status);
  }
}

TEST(ServerListText, ParsesEntriesFieldsAndCutsNumbersToTheirWidth) {
  struct Case {
    const char16_t* text;
    std::vector<Expected> items;  // ParseItemList
    std::vector<Expected> addrs;  // ParseServerAddrs (duplicates by host and port skipped)
  };
  // Numbers wrap to their width: 70000 - 65536 = 4464 for the 16-bit port and 300 - 256 = 44 for
  // the 8-bit id. Reading stops at the first character that is not a digit, so "80x" gives 80 and
  // "x" gives 0. Empty entries are skipped, missing fields are 0 and a fifth field is ignored.
  // Hosts differing only in case are not duplicates.
  const Case cases[] = {
      {u"10.0.0.1:8000:3:0;10.0.0.2:8001:4:255",
       {{u"10.0.0.1", 8000, 3, 0}, {u"10.0.0.2", 8001, 4, 255}},
       {{u"10.0.0.1", 8000, 3, 0}, {u"10.0.0.2", 8001, 4, 255}}},
      {u";;", {}, {}},
      {u"lobby.example", {{u"lobby.example", 0, 0, 0}}, {{u"lobby.example", 0, 0, 0}}},
      {u"h::5", {{u"h", 0, 5, 0}}, {{u"h", 0, 5, 0}}},
      {u"h:70000:300:x;", {{u"h", 4464, 44, 0}}, {{u"h", 4464, 44, 0}}},
      {u"h:1:2:3;;h:1:5:6;", {{u"h", 1, 2, 3}, {u"h", 1, 5, 6}}, {{u"h", 1, 2, 3}}},
      {u"h:80x:7:1:extra", {{u"h", 80, 7, 1}}, {{u"h", 80, 7, 1}}},
      {u"H:1;h:1", {{u"H", 1, 0, 0}, {u"h", 1, 0, 0}}, {{u"H", 1, 0, 0}, {u"h", 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).view().size());
    std::vector<ServerEntry> items;
    ParseItemList(items, c.text);
    ExpectList(items, c.items);
    std::vector<ServerEntry> addrs;
    ParseServerAddrs(addrs, c.text);
    ExpectList(addrs, c.addrs);
  }
  // Entries already in the list stay; the duplicate test also looks at them.
  std::vector<ServerEntry> list = {{0, 1, 1, u"h"}};
  ParseItemList(list, u"h:1");
  EXPECT_EQ(list.size(), 2u);
  // h:1 is already present and is skipped; only g:1 is added, which makes 3.
  ParseServerAddrs(list, u"h:1;g:1");
  EXPECT_EQ(list.size(), 3u);
}

TEST(ServerListText, FormatsWhatItParses) {
  std::vector<ServerEntry> list;
  ParseItemList(list, u"h1:8000:2:0;h2:8001:1:255;");
  // Each entry is written with a closing semicolon, the last one too, and the parser makes no
  // extra entry of it.
  EXPECT_EQ(FormatServerList(list), CString(u"h1:8000:2:0;h2:8001:1:255;"));
  EXPECT_EQ(FormatServerList({}), CString());
}

TEST(ServerListOrder, PreferredLineFirstThenByLineThenByHostAsTheCoinFell) {
  std::vector<ServerEntry> list;
  ParseItemList(list, u"b:1:3:0;h1:8000:2:0;a:1:3:0;h2:8001:1:0;c:1:3:0;");
  auto sorted = [&](int32_t preferred, bool ascending) {
    std::vector<ServerEntry> copy = list;
    std::sort(copy.begin(), copy.end(), ServerOrder{preferred, ascending});
    return FormatServerList(copy);
  };
  EXPECT_EQ(sorted(1, true), CString(u"h2:8001:1:0;h1:8000:2:0;a:1:3:0;b:1:3:0;c:1:3:0;"));
  // The coin turns round only the order of the hosts within a line. The lines after the preferred
  // one still go upwards, 1 before 2.
  EXPECT_EQ(sorted(3, false), CString(u"c:1:3:0;b:1:3:0;a:1:3:0;h2:8001:1:0;h1:8000:2:0;"));
  EXPECT_EQ(sorted(0, true), CString(u"h2:8001:1:0;h1:8000:2:0;a:1:3:0;b:1:3:0;c:1:3:0;"));
}

// Starts each test with the flag on and no stored list or net type, and switches the flag off
// afterwards so that other tests neither read nor write the saved list.
class SavedServerList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    SetServerAddrFlag(1);
    CRegisterKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
    key.DeleteValue(u"ServerAddrs");
    key.DeleteValue(u"nettype");
  }
  void TearDown() override { SetServerAddrFlag(0); }
};

TEST_F(SavedServerList, SavesSortedWithThePreferredLineFirstAndTheSameCoinAllProcess) {
  for (bool coin : {true, false}) {
    // Setting a source must also discard the coin already drawn, or the second pass would still
    // sort by the first one's result.
    SetServerOrderCoinSource([coin] { return coin; });
    std::vector<ServerEntry> list;
    ParseItemList(list, u"h1:8000:2:0;h2:8001:1:0;x:1:1:0;");
    ASSERT_TRUE(SaveServerAddrs(list, 1));
    CString saved;
    ASSERT_TRUE(ReadServerAddrs(saved));
    EXPECT_EQ(saved, CString(coin ? u"h2:8001:1:0;x:1:1:0;h1:8000:2:0;"
                                  : u"x:1:1:0;h2:8001:1:0;h1:8000:2:0;"));
    EXPECT_EQ(ServerOrderAscending(), coin) << "drawn once, then kept";
    EXPECT_EQ(ServerOrderAscending(), coin);
  }
  // Removes the fixed coin so that it does not decide the order in later tests.
  SetServerOrderCoinSource(nullptr);
}

TEST_F(SavedServerList, TheFlagOffNeitherReadsNorWrites) {
  SetServerAddrFlag(0);
  std::vector<ServerEntry> list = {{0, 2, 1, u"b"}, {0, 1, 1, u"a"}};
  EXPECT_FALSE(SaveServerAddrs(list, 0));
  EXPECT_EQ(list[0].host, CString(u"a")) << "still sorted in place";
  CString text = u"unchanged";
  EXPECT_FALSE(ReadServerAddrs(text));
  // A failed read must leave the caller's text alone.
  EXPECT_EQ(text, CString(u"unchanged"));
  SetServerAddrFlag(1);
  // With the flag on again the read still fails, which shows that the save above really wrote
  // nothing.
  EXPECT_FALSE(ReadServerAddrs(text)) << "nothing was saved";
}

TEST_F(SavedServerList, ReadsTheNetType) {
  uint32_t value = 77;
  // SetUp deleted the value, so the first read has to report that it is missing.
  EXPECT_FALSE(ReadNetType(value));
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Plinovo", KEY_ALL_ACCESS), ERROR_SUCCESS);
  key.WriteDword(u"nettype", 3);
  EXPECT_TRUE(ReadNetType(value));
  EXPECT_EQ(value, 3u);
}

}  // namespace
