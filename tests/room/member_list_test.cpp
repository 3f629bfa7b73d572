// The member order, the member lists (replace, remove, filter, ticks, bursts of enter and
// leave), the panel's update operations and the member image cache.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/UserId.h"
#include "platform/base/path.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/wnd/test_harness.h"
#include "room/members/CMemberBmpMgr.h"
#include "room/members/CMemberPage.h"
#include "room/members/MemberList.h"
#include "room/members/MemberPanelContent.h"

namespace {

MemberItem Item(const char16_t* id, int badge = 0, int queue = 0, int title = 0, int role = 0) {
  MemberItem item;
  item.idText = id;
  item.nick = CString(u"n") + CString(id);
  item.badgeLevel = badge;
  item.queueNumber = queue;
  item.title = title;
  item.managerRole = role;
  return item;
}

std::vector<std::u16string> Ids(const MemberList& list) {
  std::vector<std::u16string> ids;
  for (const MemberItem& item : list.Items()) ids.emplace_back(item.idText.GetString());
  return ids;
}

TEST(CompareMembers, Table) {
  struct Case {
    const char* what;
    MemberItem first, second;
    bool newTable;
  };
  const Case cases[] = {
      {"unnumbered before queue 3", Item(u"9", 0, 0), Item(u"1", 19, 3), false},
      {"smaller queue number first", Item(u"9", 0, 1), Item(u"1", 19, 2), false},
      {"title 2 above level 19", Item(u"9", 0, 0, 2), Item(u"1", 19), false},
      {"title 2 above title 4", Item(u"9", 0, 0, 2), Item(u"1", 0, 0, 4), false},
      {"old table: 19 above super manager", Item(u"9", 19), Item(u"1", 20), false},
      {"new table: super manager above 19", Item(u"9", 20), Item(u"1", 19), true},
      {"priority, not level: 10 above 11", Item(u"9", 10), Item(u"1", 11), false},
      {"same priority: higher level", Item(u"9", 4), Item(u"1", 2), false},
      {"manager above temporary manager", Item(u"9", 0, 0, 0, 1), Item(u"1", 0, 0, 0, 2), false},
      {"agent above owner", Item(u"9", 0, 0, 0, 5), Item(u"1", 0, 0, 0, 4), false},
      {"smaller 64-bit id", Item(u"5"), Item(u"4294967301"), false},
      {"level outside the table has priority 0", Item(u"9", 1), Item(u"1", 30), false},
  };
  for (const Case& c : cases) {
    const CompareMembers order{c.newTable};
    EXPECT_TRUE(order(c.first, c.second)) << c.what;
    EXPECT_FALSE(order(c.second, c.first)) << c.what;
  }
}

TEST(MemberList, AddReplacesRemoveAndLargeIds) {
  MemberList list;
  MemberItem a = Item(u"5");
  a.checked = 1;
  list.Add(a);
  list.Add(Item(u"4294967301"));
  list.Add(Item(u"7", 12));
  EXPECT_EQ(Ids(list), (std::vector<std::u16string>{u"7", u"5", u"4294967301"}));

  // Same id again: the row is replaced, new data and the new item's tick.
  list.Add(Item(u"5", 19));
  EXPECT_EQ(list.MemberCount(), 3);
  EXPECT_EQ(Ids(list).front(), u"5");
  EXPECT_EQ(list.CheckedCount(), 0);

  list.Remove(u"4294967301");
  list.Remove(u"123");  // not listed: nothing
  EXPECT_EQ(list.RowCount(), 2);
  EXPECT_EQ(list.GetItemAt(2), nullptr);
}

TEST(MemberList, FilterIsCaseBlindAndCountsRows) {
  MemberList list;
  MemberItem a = Item(u"100");
  a.nick = u"abcd";
  MemberItem b = Item(u"200");
  b.nick = u"xyz";
  MemberItem c = Item(u"3001");
  c.nick = u"Q";
  for (const auto& item : {a, b, c}) list.Add(item);
  list.SetFilter(u"BC");
  EXPECT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.GetItemAt(list.PositionOfRow(0))->idText, CString(u"100"));
  list.SetFilter(u"00");  // matches ids too
  EXPECT_EQ(list.RowCount(), 3);
  list.SetFilter(u"300");
  EXPECT_EQ(list.RowOfId(3001), 0);
  EXPECT_EQ(list.RowOfId(100), -1);  // hidden by the filter
  list.Add(Item(u"3002"));           // the filter applies to new rows
  EXPECT_EQ(list.RowCount(), 2);
  list.SetFilter(u"");
  EXPECT_EQ(list.RowCount(), 4);
  EXPECT_EQ(list.MemberCount(), 4);
}

TEST(MemberList, AddMembersKeepsTicksAndLeavesOutOwnUser) {
  MemberList list;
  MemberItem kept = Item(u"11");
  kept.checked = 1;
  list.Add(kept);
  list.Add(Item(u"12"));
  list.AddMembers({Item(u"12"), Item(u"11"), Item(u"99"), Item(u"13")}, u"99");
  EXPECT_EQ(Ids(list), (std::vector<std::u16string>{u"11", u"12", u"13"}));
  EXPECT_EQ(list.GetItemAt(0)->checked, 1);
  EXPECT_EQ(list.CheckedCount(), 1);
}

TEST(MemberList, BurstsOfEnterAndLeaveKeepTheOrder) {
  MemberList list;
  std::mt19937 random(7);
  std::vector<int> present;
  for (int step = 0; step < 3000; ++step) {
    const int id = static_cast<int>(random() % 500) + 1;
    const std::u16string text = std::u16string(CString(std::to_string(id).c_str()).GetString());
    if (random() % 3 == 0) {
      list.Remove(text.c_str());
      present.erase(std::remove(present.begin(), present.end(), id), present.end());
    } else {
      list.Add(Item(text.c_str(), static_cast<int>(random() % 24)));
      if (std::find(present.begin(), present.end(), id) == present.end()) present.push_back(id);
    }
  }
  EXPECT_EQ(list.MemberCount(), static_cast<int>(present.size()));
  const std::vector<MemberItem> items = list.Items();
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), list.Order()));
  for (int id : present) EXPECT_GE(list.RowOfId(id), 0) << id;
}

// A list handed over in parts ends as the same list handed over whole, sorted after every part,
// a later record of an id (in the same part or a later one) replacing the earlier one.
TEST(MemberList, PartsMergeToWhatOneReloadGives) {
  std::mt19937 random(11);
  std::vector<MemberItem> records;
  for (int i = 0; i < 2000; ++i) {
    const int id = static_cast<int>(random() % 1500) + 1;  // some ids come twice
    records.push_back(
        Item(CString(std::to_string(id).c_str()).GetString(), static_cast<int>(random() % 24)));
    records.back().nick = CString(std::to_string(i).c_str());  // which record it is
  }
  auto owned = [&](size_t from, size_t to) {
    std::vector<std::unique_ptr<MemberItem>> items;
    for (size_t i = from; i < to; ++i) items.push_back(std::make_unique<MemberItem>(records[i]));
    return items;
  };
  MemberList whole;
  {
    // As the panel's whole reload does it: the last record of an id first, the first one kept.
    std::vector<std::unique_ptr<MemberItem>> reversed = owned(0, records.size());
    std::reverse(reversed.begin(), reversed.end());
    whole.AddMembers(std::move(reversed), CString());
  }
  MemberList parts;
  for (size_t from = 0; from < records.size(); from += 300) {
    parts.MergeMembers(owned(from, std::min(records.size(), from + 300)));
    const std::vector<MemberItem> items = parts.Items();
    ASSERT_TRUE(std::is_sorted(items.begin(), items.end(), parts.Order())) << from;
  }
  const std::vector<MemberItem> a = whole.Items(), b = parts.Items();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].idText, b[i].idText) << i;
    EXPECT_EQ(a[i].nick, b[i].nick) << "the same record of " << i;
  }
}

TEST(MemberList, LocatesRow4000Of5000) {
  std::vector<MemberItem> items;
  for (int i = 1; i <= 5000; ++i) items.push_back(Item(CString(std::to_string(i).c_str())));
  MemberList list;
  list.AddMembers(std::move(items), CString());
  EXPECT_EQ(list.RowOfId(4001), 4000);
}

// A list that reads records: the records by id, and an item made of one as the panel does.
struct Records {
  std::map<int64_t, RoomUser> users;
  int built = 0;

  MemberList::Records Reader() {
    return {[this](int64_t id) -> const RoomUser* {
              auto it = users.find(id);
              return it == users.end() ? nullptr : &it->second;
            },
            [this](const RoomUser& user, int title, MemberItem& item) {
              ++built;
              item.idText = user.idText;
              item.nick = user.nick;
              item.badgeLevel = user.rank;
              item.managerRole = user.adminRole;
              item.title = title;
            }};
  }
  // The record of `id` and the item a list is given for it.
  MemberItem Enter(int id, int rank, const std::u16string& nick, int title = 0) {
    RoomUser& user = users[id];
    user.idText = CString(std::to_string(id).c_str());
    user.nick = CString(nick);
    user.rank = static_cast<int8_t>(rank);
    MemberItem item = Item(user.idText, rank, 0, title);
    item.nick = user.nick;
    return item;
  }
};

// The same changes reach a list that keeps items and one that reads records: both list the same
// members in the same order and filter alike; the second keeps no item but for the rows asked.
TEST(MemberList, ReadingRecordsListsAsKeepingItemsDoesWithoutTheItems) {
  Records records;
  MemberList kept, read;
  read.ReadRecords(records.Reader());
  ASSERT_TRUE(read.ReadsRecords());
  std::mt19937 random(5);
  auto nick = [&](int id) { return u"n" + std::u16string(CString(std::to_string(id).c_str())); };
  for (int step = 0; step < 120; ++step) {
    const int op = static_cast<int>(random() % 4);
    if (op == 0) {  // one enters or changes
      const int id = static_cast<int>(random() % 400) + 1;
      const MemberItem item = records.Enter(id, static_cast<int>(random() % 24), nick(id));
      kept.Add(item);
      read.Add(item);
    } else if (op == 1) {  // a burst enters, some ids twice
      std::vector<std::unique_ptr<MemberItem>> a, b;
      for (int i = 0; i < 60; ++i) {
        const int id = static_cast<int>(random() % 400) + 1;
        const MemberItem item =
            records.Enter(id, static_cast<int>(random() % 24), nick(id), i % 17 == 0 ? 2 : 0);
        a.push_back(std::make_unique<MemberItem>(item));
        b.push_back(std::make_unique<MemberItem>(item));
      }
      kept.MergeMembers(std::move(a));
      read.MergeMembers(std::move(b));
    } else {  // one or a burst leaves
      std::vector<CString> gone;
      for (int i = 0; i < (op == 2 ? 1 : 20); ++i)
        gone.push_back(CString(std::to_string(random() % 400 + 1).c_str()));
      kept.RemoveMembers(gone);
      read.RemoveMembers(gone);
      for (const CString& id : gone) records.users.erase(ParseId64(id));
    }
    ASSERT_EQ(Ids(kept), Ids(read)) << step;
  }
  EXPECT_EQ(read.ShownItems(), 0u) << "no row was asked for: copies only";
  kept.Reorder(CompareMembers{true});
  read.Reorder(CompareMembers{true});
  EXPECT_EQ(Ids(kept), Ids(read)) << "the other priority table";
  records.built = 0;

  // Rows read the records: an item is built once, until its member changes.
  ASSERT_GT(read.MemberCount(), 300);
  const MemberItem* first = read.GetItemAt(0);
  EXPECT_EQ(first->nick, kept.GetItemAt(0)->nick);
  EXPECT_EQ(first->title, kept.GetItemAt(0)->title);
  EXPECT_EQ(read.GetItemAt(0), first);
  EXPECT_EQ(records.built, 1);
  const int64_t id = read.KeyAt(0)->id;
  records.users[id].nick = u"renamed";
  read.ForgetShown(id);
  EXPECT_EQ(read.GetItemAt(0)->nick, CString(u"renamed"));
  records.users.erase(id);  // gone before the list heard of it: the row shows the id alone
  read.ForgetShown(id);
  EXPECT_EQ(read.GetItemAt(0)->idText, FormatUserId(id));
  EXPECT_TRUE(read.GetItemAt(0)->nick.IsEmpty());

  // A screenful is kept; past a few of them the kept items go at the next trim.
  for (int at = 0; at < 300; ++at) read.GetItemAt(at);
  EXPECT_EQ(read.ShownItems(), 300u);
  read.TrimShown();
  EXPECT_EQ(read.ShownItems(), 0u);
  for (int at = 0; at < 20; ++at) read.GetItemAt(at);
  read.TrimShown();
  EXPECT_EQ(read.ShownItems(), 20u);

  // The filter reads the nicknames (without control characters) and the ids of the records.
  const int64_t named = read.KeyAt(5)->id;
  records.users[named].nick = u"Zz\nQq";
  read.SetFilter(u"zzqq");
  ASSERT_EQ(read.RowCount(), 1);
  EXPECT_EQ(read.KeyAt(read.PositionOfRow(0))->id, named);
  read.SetFilter(CString(std::to_string(named).c_str()));
  EXPECT_GE(read.RowOfId(named), 0);
}

// A list that follows another's keys (a dialog over the panel's list) lists those its filter
// takes in the other's order, keeps its ticks by id across rows made again and copies taken
// again, and drops the ticks of members who left: its count is of members it lists.
TEST(MemberList, AFollowingListKeepsTicksOfWhoStaysOnly) {
  Records records;
  MemberList panel, dialog;
  panel.ReadRecords(records.Reader());
  dialog.ReadRecords(records.Reader());
  std::vector<std::unique_ptr<MemberItem>> entering;
  for (int id = 1; id <= 40; ++id)
    entering.push_back(std::make_unique<MemberItem>(records.Enter(id, id % 24, u"m")));
  panel.MergeMembers(std::move(entering));
  const auto not_seven = [](const MemberOrderKey& key) { return key.id != 7; };
  dialog.ListKeysOf(panel, not_seven);
  ASSERT_EQ(dialog.MemberCount(), 39);
  for (int at = 0; at < dialog.MemberCount(); ++at)
    ASSERT_EQ(dialog.KeyAt(at)->id, panel.KeyAt(at < panel.PositionOf(u"7") ? at : at + 1)->id);

  // Every member of an even id ticked at once, one more by itself; the row made shows it.
  dialog.SetCheckedWhere([&](int at) { return dialog.KeyAt(at)->id % 2 == 0; });
  const int odd = dialog.PositionOf(u"9");
  EXPECT_EQ(dialog.GetItemAt(odd)->checked, 0);
  dialog.SetChecked(odd, true);
  EXPECT_EQ(dialog.GetItemAt(odd)->checked, 1) << "the row's item follows its tick";
  EXPECT_EQ(dialog.CheckedCount(), 21);
  dialog.TrimShown();
  EXPECT_TRUE(dialog.Checked(dialog.PositionOf(u"9")));

  // Two ticked members leave, one who was not enters: the copy taken again keeps the others'.
  panel.RemoveMembers({u"2", u"9"});
  records.users.erase(2);
  records.users.erase(9);
  panel.Add(records.Enter(41, 3, u"new"));
  dialog.ListKeysOf(panel, not_seven);
  EXPECT_EQ(dialog.MemberCount(), 38);
  EXPECT_EQ(dialog.CheckedCount(), 19);
  EXPECT_TRUE(dialog.Checked(dialog.PositionOf(u"4")));
  EXPECT_FALSE(dialog.Checked(dialog.PositionOf(u"41")));
  EXPECT_EQ(dialog.RecordAt(dialog.PositionOf(u"41")), &records.users[41]);
  // A member removed from the following list itself takes his tick with him.
  dialog.Remove(u"4");
  EXPECT_EQ(dialog.CheckedCount(), 18);
}

RoomUser User(const char16_t* id, int role = 0, int mic = 0) {
  RoomUser user;
  user.idText = id;
  user.nick = u"nick";
  user.adminRole = role;
  user.micState = mic;
  return user;
}

TEST(MemberPanelContent, OperationsAndTabCounts) {
  MemberPanelContent panel;
  std::vector<RoomUser> users = {User(u"5", 1), User(u"4294967301", 0, 2), User(u"8", 0, 6),
                                 User(u"9", 0, 6)};
  panel.Reload(users);
  EXPECT_EQ(panel.members.MemberCount(), 4);
  EXPECT_EQ(panel.managers.MemberCount(), 1);
  EXPECT_EQ(panel.micOrder.MemberCount(), 3);
  EXPECT_GE(panel.members.RowOfId(4294967301), 0);
  EXPECT_GE(panel.members.RowOfId(5), 0);

  // Queue: numbers 1.. for the queued users in queue order; a user on a mike but not in the
  // vector keeps its row.
  std::vector<RoomUser*> queue = {&users[3], &users[0], &users[2]};
  panel.Queue(queue);
  EXPECT_EQ(panel.micOrder.MemberCount(), 3);
  EXPECT_EQ(panel.micOrder.GetItemAt(0)->idText, CString(u"4294967301"));  // unnumbered first
  EXPECT_EQ(panel.micOrder.GetItemAt(1)->idText, CString(u"9"));
  EXPECT_EQ(panel.micOrder.GetItemAt(1)->queueNumber, 1);
  EXPECT_EQ(panel.micOrder.GetItemAt(2)->queueNumber, 2);

  // Change after the manager role was dropped: gone from the managers page only.
  panel.Change(User(u"5"));
  EXPECT_EQ(panel.managers.MemberCount(), 0);
  EXPECT_EQ(panel.members.MemberCount(), 4);

  panel.Remove(User(u"8"));
  EXPECT_EQ(panel.micOrder.MemberCount(), 2);
  EXPECT_EQ(panel.members.MemberCount(), 3);
  panel.Add(User(u"77", 3));
  EXPECT_EQ(panel.managers.MemberCount(), 1);
}

TEST(MemberPanelContent, FillCutsTextsAndStripsControlCharacters) {
  MemberPanelContent panel;
  panel.badges = {{0, 2, u"vip", u"/s/head/vipuser.bmp", u"/s/head/vipuser.gif"}};
  RoomUser user = User(u"12");
  user.nick = CString(u"a\nb") + CString(std::u16string(80, u'x').c_str());
  user.rank = 2;
  user.level = 2;
  const MemberItem item = panel.FillMemberItem(user);
  EXPECT_EQ(item.nick.GetLength(), 63);
  EXPECT_EQ(item.nick.Left(3), CString(u"abx"));
  EXPECT_EQ(item.badgePicture, CString(u"/s/head/vipuser.bmp"));
  // A lookup hands out a copy; the table keeps its names.
  EXPECT_TRUE(panel.FindBadge(2, 3).has_value());
  EXPECT_EQ(panel.badges[0].picture, CString(u"/s/head/vipuser.bmp"));
}

// A 2 x 2 24-bit BMP.
void WriteBmp(const std::string& path) {
  const unsigned char header[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                                  2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
                                  0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  const std::string pixels(16, '\x40');
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

TEST(CMemberBmpMgr, ReadsEachPathOnceAndOutlivesTheCache) {
  char pattern[] = "/tmp/member-bmp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  WriteBmp(dir + "/b.bmp");
  const CString path(platform::WindowsPath(dir + "/b.bmp").c_str());
  const CString missing(platform::WindowsPath(dir + "/none.bmp").c_str());

  CMemberBmpMgr::DestroyInstance();
  CMemberBmpMgr* cache = CMemberBmpMgr::Instance();
  auto first = cache->GetBitmap(path);
  ASSERT_TRUE(first && first->handle);
  EXPECT_EQ(cache->GetBitmap(path), first);
  EXPECT_EQ(cache->FileReads(), 1);
  EXPECT_EQ(cache->GetBitmap(CString()), nullptr);

  EXPECT_EQ(cache->GetBitmap(missing)->handle, nullptr);
  EXPECT_EQ(cache->GetBitmap(missing)->handle, nullptr);
  EXPECT_EQ(cache->FileReads(), 2);  // the missing file was tried once

  CString upper = path;
  upper.MakeUpper();
  cache->GetBitmap(upper);
  EXPECT_EQ(cache->FileReads(), 3);  // letter case makes another entry

  auto image = cache->GetImage(missing);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetFrameCount(), 0u);
  EXPECT_EQ(cache->GetImage(missing), image);

  // A held picture stays valid after the cache is gone; a new cache reads the file again.
  CMemberBmpMgr::DestroyInstance();
  BITMAP info{};
  EXPECT_GT(GetObjectW(first->handle, sizeof info, &info), 0);
  CMemberBmpMgr* fresh = CMemberBmpMgr::Instance();
  EXPECT_NE(fresh->GetBitmap(path), first);
  EXPECT_EQ(fresh->FileReads(), 1);
  CMemberBmpMgr::DestroyInstance();
  std::filesystem::remove_all(dir);
}

// A seal is drawn stretched into 44 x 20: a larger picture is kept no larger than that on each
// side, a smaller one at its own size, and each apart from the same file read at its own size.
TEST(CMemberBmpMgr, APictureDrawnSmallerIsKeptAtTheSizeItIsDrawn) {
  char pattern[] = "/tmp/member-bmp-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  CMemberBmpMgr::DestroyInstance();
  CMemberBmpMgr* cache = CMemberBmpMgr::Instance();
  struct Case {
    int width, height;
    SIZE kept;
  };
  for (const Case& c : {Case{200, 90, {44, 20}}, Case{30, 40, {30, 20}}, Case{10, 8, {10, 8}}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string native = dir + "/" + std::to_string(c.width) + ".png";
    HBITMAP picture = CreateBitmap(c.width, c.height, 1, 32, nullptr);
    ASSERT_TRUE(platform::gdi::SaveBitmapPng(picture, native));
    DeleteObject(picture);
    const CString path(platform::WindowsPath(native).c_str());
    const auto seal = cache->GetBitmap(path, SIZE{44, 20});
    ASSERT_TRUE(seal && seal->handle);
    BITMAP info{};
    ASSERT_GT(GetObjectW(seal->handle, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, c.kept.cx);
    EXPECT_EQ(info.bmHeight, c.kept.cy);
    EXPECT_EQ(cache->GetBitmap(path, SIZE{44, 20}), seal);
    const auto whole = cache->GetBitmap(path);
    ASSERT_TRUE(whole && whole->handle);
    ASSERT_GT(GetObjectW(whole->handle, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, c.width);
  }
  CMemberBmpMgr::DestroyInstance();
  std::filesystem::remove_all(dir);
}

TEST(CMemberPage, LocateScrollsFarRowsIntoView) {
  platform::wnd::Harness harness;
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                              nullptr));
  CMemberPage page(TRUE, FALSE, 0);
  ASSERT_TRUE(page.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100,
                            parent.GetSafeHwnd(), nullptr));
  std::vector<MemberItem> items;
  for (int i = 1; i <= 5000; ++i) items.push_back(Item(CString(std::to_string(i).c_str())));
  page.AddMembers(std::move(items), CString());
  harness.RunUntilIdle();
  EXPECT_EQ(page.m_nItemCount, 5000);

  page.Locate(4001);                     // row 4,000: far past a 16-bit pixel offset
  EXPECT_EQ(page.HitTest(5, 99), 4000);  // at the bottom edge
  EXPECT_EQ(page.HighlightedRow(), 4000);
  EXPECT_EQ(page.SelectedId(), CString(u"4001"));
  page.Locate(4);  // above the view: to the top edge
  EXPECT_EQ(page.HitTest(5, 0), 3);
  page.Locate(999999);  // not listed: nothing changes
  EXPECT_EQ(page.HighlightedRow(), 3);
  // The highlight follows the selected user when rows above it come and go.
  page.SetVisibleFlag(1);
  page.Add(Item(u"7", 19));
  harness.Advance(600);
  harness.RunUntilIdle();
  EXPECT_EQ(page.HighlightedRow(), 4);

  page.SetFilter(u"4999");
  EXPECT_EQ(page.m_nItemCount, 1);
  page.Locate(4999);
  EXPECT_EQ(page.HitTest(5, 0), 0);
  page.DestroyWindow();
  parent.DestroyWindow();
}

TEST(CMemberPage, SealPicturesAreReadOnceAndOnlyInsideTheRange) {
  char pattern[] = "/tmp/member-seal-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::filesystem::create_directories(dir + "/sign");
  for (const char* name : {"/sign/20000_a.png", "/sign/10000_a.png", "/sign/50000_a.png"})
    WriteBmp(dir + name);

  platform::wnd::Harness harness;
  CMemberBmpMgr::DestroyInstance();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                              nullptr));
  CMemberPage page(TRUE, FALSE, 0);
  page.SetSkinFolder(CString(platform::WindowsPath(dir).c_str()));
  ASSERT_TRUE(page.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100,
                            parent.GetSafeHwnd(), nullptr));
  std::vector<MemberItem> items = {Item(u"1"), Item(u"2"), Item(u"3")};
  items[0].seal = 20000;
  items[1].seal = 10000;
  items[2].seal = 50000;
  page.AddMembers(std::move(items), CString());
  for (int paint = 0; paint < 2; ++paint) {
    page.Invalidate();
    harness.RunUntilIdle();
  }
  EXPECT_EQ(CMemberBmpMgr::Instance()->FileReads(), 1);
  page.DestroyWindow();
  parent.DestroyWindow();
  CMemberBmpMgr::DestroyInstance();
  std::filesystem::remove_all(dir);
}

class NotifyCounter : public CWnd {
 public:
  int clicks = 0;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == CMemberPage::kCheckClicked) ++clicks;
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

TEST(CMemberPage, CheckBoxClicksToggleOnlyOnTheBoxAndAlwaysNotify) {
  platform::wnd::Harness harness;
  NotifyCounter parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                              nullptr));
  CMemberPage page(TRUE, FALSE, 1);
  ASSERT_TRUE(page.CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 100,
                            parent.GetSafeHwnd(), nullptr));
  page.SetNotifyWindow(&parent);
  page.AddMembers({Item(u"1"), Item(u"2")}, CString());
  struct Click {
    UINT message;
    int x, y;
    int checked, clicks;
  } clicks[] = {{WM_LBUTTONDOWN, 10, 5, 1, 1},    // on the box of row 0: ticked
                {WM_LBUTTONDOWN, 100, 5, 1, 2},   // on the name: no toggle, still notified
                {WM_RBUTTONDOWN, 10, 5, 1, 2},    // ignored
                {WM_LBUTTONDOWN, 10, 5, 0, 3},    // untick
                {WM_LBUTTONDOWN, 10, 90, 0, 3}};  // below the rows: no notice
  for (const Click& c : clicks) {
    page.SendMessage(c.message, 0, MAKELPARAM(c.x, c.y));
    harness.RunUntilIdle();
    EXPECT_EQ(page.GetItemAt(0)->checked, c.checked) << c.x << "," << c.y;
    EXPECT_EQ(parent.clicks, c.clicks) << c.x << "," << c.y;
  }
  page.DestroyWindow();
  parent.DestroyWindow();
}

TEST(MemberPanelContent, LoadsTheBadgeTableKeepingPicturesInTheirFolder) {
  char pattern[] = "/tmp/member-head-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::ofstream(dir + "/head.xml") << R"(<?xml version="1.0" encoding="utf-8"?>
<Heads>
  <Head index="1" level="0" tip="guest" pic="guest.bmp"/>
  <!-- a comment between entries -->
  <Head index="2" level="-2" tip="mike" pic="mic.bmp" gif="mic.gif"/>
  <Head index="3" level="-7" tip="major" pic="../../etc/passwd"/>
</Heads>)";
  MemberPanelContent panel;
  ASSERT_TRUE(panel.LoadBadges(CString(platform::WindowsPath(dir + "/head.xml").c_str()), u"S"));
  ASSERT_EQ(panel.badges.size(), 3u);
  EXPECT_EQ(panel.badges[1].type, -2);
  EXPECT_EQ(panel.badges[1].picture, CString(u"S\\head\\mic.bmp"));
  EXPECT_EQ(panel.badges[1].animation, CString(u"S\\head\\mic.gif"));
  EXPECT_TRUE(panel.badges[2].picture.IsEmpty());
  EXPECT_FALSE(panel.LoadBadges(u"/no/such/head.xml", u"S"));
  EXPECT_TRUE(panel.badges.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
