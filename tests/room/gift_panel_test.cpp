// The gift catalogue reader (hostile entries, numbers), the gift grid (copies, tooltip texts,
// the tooltip pause after a click) and the panel's recipient list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/path.h"
#include "platform/gdi/cut_text.h"
#include "platform/gdi/picture_budget.h"
#include "platform/wnd/CWndDC.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/test_harness.h"
#include "room/core/RoomMessages.h"
#include "room/gifts/CGiftPage.h"
#include "room/gifts/CToolWnd.h"
#include "room/gifts/GiftCatalogue.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/picture_bombs.h"
#include "tests/picture_budgets.h"
#include "tests/test_patience.h"

namespace {

std::string Utf8(const CString& text) {
  return platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
}

std::string PrivateFolder() {
  char pattern[] = PLINOVO_TEST_OUTPUT_DIR "/giftsXXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? made : "";
}

GiftItem Gift(const char16_t* id, const char16_t* name, int price = 0, const char16_t* tip = u"") {
  GiftItem item;
  SetGiftText(item.id, id);
  SetGiftText(item.propid, id);
  SetGiftText(item.name, name);
  SetGiftText(item.tip, tip);
  item.price = price;
  return item;
}

TEST(GiftCatalogue, ReadsGroupsAndSkipsHostileItems) {
  const std::string dir = PrivateFolder();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/gift.xml";
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<Gifts>
  <Gift type="普通" index="0">
    <item id="101" name="玫瑰" value="10" flag="1" unit="朵" tip="好看" flash="rose"/>
    <item id="102" propid="9102" name="蛋糕" value="99999999999" index="6"/>
    <item id="..\..\x" name="路径"/>
    <item id="abc" name="字母"/>
    <item id="1234567890123456" name="太长"/>
    <item id="103" propid="1/2" name="斜线"/>
    <other id="321" name="受限" value="-5" flag="x"/>
  </Gift>
  <Gift type="其他" index="01"><item id="104" name="一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五"/></Gift>
  <Gift type="七" index="7"><item id="105" name="七"/></Gift>
</Gifts>)";
  const auto groups = ReadGiftCatalogue(CString(platform::Utf8ToUtf16(path).c_str()));
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 3u);
  const GiftGroup& first = (*groups)[0];
  EXPECT_EQ(Utf8(first.type), "普通");
  ASSERT_EQ(first.items.size(), 3u);  // 101, 102 and 321 (any tag); the four hostile ids skipped
  const GiftItem& rose = first.items[0];
  EXPECT_EQ(Utf8(rose.propid), "101");  // copied from the id
  EXPECT_EQ(Utf8(rose.picture), "101.gif");
  EXPECT_EQ(Utf8(rose.type), "普通");
  EXPECT_EQ(rose.price, 10);
  EXPECT_EQ(rose.flag, 1);
  EXPECT_EQ(rose.index, 0);
  EXPECT_EQ(Utf8(rose.flash), "rose");
  const GiftItem& cake = first.items[1];
  EXPECT_EQ(Utf8(cake.propid), "9102");
  EXPECT_EQ(cake.price, 2147483647);  // saturated, not wrapped
  EXPECT_EQ(cake.index, 6);
  EXPECT_EQ(first.items[2].price, -5);
  EXPECT_EQ(first.items[2].flag, 0);
  // The group index "01" is the number 1 for the items, and the name is cut to its field.
  EXPECT_EQ(Utf8((*groups)[1].index), "01");
  EXPECT_EQ((*groups)[1].items[0].index, 1);
  EXPECT_EQ(CString((*groups)[1].items[0].name).GetLength(), 31);
  EXPECT_FALSE(ReadGiftCatalogue(CString(platform::Utf8ToUtf16(dir + "/none.xml").c_str())));
  std::filesystem::remove_all(dir);
}

TEST(GiftCatalogue, NumbersAndIds) {
  struct Case {
    const char16_t* text;
    int64_t as64;
    int32_t as32;
    bool id;
  };
  const Case cases[] = {
      {u"12", 12, 12, true},
      {u" 12abc", 12, 12, false},
      {u"abc", 0, 0, false},
      {u"", 0, 0, false},
      {u"-3", -3, -3, false},
      {u"99999999999", 99999999999, 2147483647, true},
      {u"-99999999999", -99999999999, -2147483647 - 1, false},
      {u"99999999999999999999", INT64_MAX, 2147483647, false},
      {u"123456789012345", 123456789012345, 2147483647, true},
      {u"1234567890123456", 1234567890123456, 2147483647, false},
      {u"1.5", 1, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GiftNumber64(c.text), c.as64) << Utf8(c.text);
    EXPECT_EQ(GiftNumber32(c.text), c.as32) << Utf8(c.text);
    EXPECT_EQ(IsGiftIdText(c.text), c.id) << Utf8(c.text);
  }
}

TEST(GiftItemText, CutNeverSplitsASurrogatePair) {
  WCHAR field[4];
  SetGiftText(field, u"ab\U0001F339");  // the pair would need units 2 and 3
  EXPECT_EQ(CString(field), CString(u"ab"));
  SetGiftText(field, u"a\U0001F339z");
  EXPECT_EQ(CString(field), CString(u"a\U0001F339"));
}

class GiftGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                 nullptr, nullptr));
    page_.m_nColumnWidth = 46;
    page_.m_nRowHeight = 52;
    page_.m_nLineStep = 52;
    ASSERT_TRUE(page_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 230, 156),
                             &parent_, CToolWnd::kGridId));
  }
  platform::wnd::Harness harness_;
  CWnd parent_;
  CGiftPage page_;
};

TEST_F(GiftGridTest, KeepsOneCopyPerNameAndClearsToTheTop) {
  page_.AddItem(Gift(u"1", u"玫瑰"));
  page_.AddItem(Gift(u"2", u"玫瑰"));
  page_.AddItem(Gift(u"3", u"蛋糕"));
  ASSERT_EQ(page_.items().size(), 2u);
  EXPECT_EQ(Utf8(page_.items()[1].id), "3");
  EXPECT_EQ(page_.m_nItemCount, 2);
  page_.SetSelection(1);
  page_.SetSelection(5);
  EXPECT_EQ(page_.selected(), 1);
  page_.ClearItems();
  EXPECT_EQ(page_.m_nItemCount, 0);
  EXPECT_EQ(page_.selected(), -1);
  EXPECT_EQ(page_.m_nVertPos, 0);
}

// A grid whose pictures come from a folder of the test's own.
class FolderGiftPage : public CGiftPage {
 public:
  std::string folder;

 protected:
  CString PicturePath(const GiftItem& item) const override {
    return CString(platform::Utf8ToUtf16(folder + "/" + Utf8(CString(item.id)) + ".bmp").c_str());
  }
};

// Creates `page` in `rect` of a new popup `parent`, as the tool window holds its grid.
bool CreateInParent(CWnd* parent, CGiftPage* page, const CRect& rect) {
  return parent->CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr,
                          nullptr) &&
         page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, CToolWnd::kGridId);
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A gift's name under its picture is shown whole where its cell holds it, and otherwise ends
// with "…": never cut to its first characters without a sign.
TEST(GiftGridNames, ShowTheWholeNameOrEndItWithAnEllipsis) {
  platform::wnd::Harness harness;
  const std::string dir = PrivateFolder();
  ASSERT_FALSE(dir.empty());
  for (const char* id : {"1", "2", "3"})
    std::ofstream(dir + "/" + id + ".bmp", std::ios::binary) << plinovo_test::GifBomb(24);
  CWnd parent;
  FolderGiftPage page;
  page.folder = dir;
  page.m_nColumnWidth = 50;  // as the world dialogs' prop grids
  page.m_nRowHeight = 60;
  page.m_nLineStep = 60;
  ASSERT_TRUE(CreateInParent(&parent, &page, CRect(0, 0, 200, 120)));
  page.AddItem(Gift(u"1", u"世界喇叭"));
  page.AddItem(Gift(u"2", u"生日快乐"));
  page.AddItem(Gift(u"3", u"一二三四五六七八九十"));
  ASSERT_TRUE(harness.RunUntil([&] { return page.pictures_pending() == 0; },
                               10000 * plinovo_test::Patience()));
  harness.RunUntilIdle();
  std::vector<platform::gdi::CutText> cuts;
  platform::gdi::SetCutTextObserver(
      [&](const platform::gdi::CutText& cut) { cuts.push_back(cut); });
  RedrawWindow(page.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  platform::wnd::PaintTree(parent.m_hWnd);
  platform::gdi::SetCutTextObserver({});
  // The whole name went to be drawn, shortened with an ellipsis where the cell ends.
  bool long_name_ends_with_ellipsis = false;
  for (const platform::gdi::CutText& cut : cuts) {
    EXPECT_EQ(cut.text.find("世界"), std::string::npos) << "a four-character name was cut";
    EXPECT_EQ(cut.text.find("生日"), std::string::npos) << "a four-character name was cut";
    if (cut.ellipsized && cut.text == "一二三四五六七八九十") long_name_ends_with_ellipsis = true;
  }
  std::string seen;
  for (const platform::gdi::CutText& cut : cuts) seen += " \"" + cut.text + "\"";
  EXPECT_TRUE(long_name_ends_with_ellipsis) << "a long name was cut without a sign:" << seen;
  parent.DestroyWindow();
}

// Gift pictures (they come with the site's resource pack) are decoded on a worker: the grid
// shows its items at once, and small files that declare large pictures, or a FIFO in the
// picture's place, never hold the window thread; an item without its picture keeps the
// default one.
TEST(GiftGridPictures, DecodeOffTheWindowThread) {
  platform::wnd::Harness harness;
  const std::string dir = PrivateFolder();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/1.bmp", std::ios::binary) << plinovo_test::GifBomb(32);
  std::vector<std::string> ids = {"1"};
  int n = 2;
  for (const auto& bomb : plinovo_test::SmallPictureBombs()) {
    std::ofstream(dir + "/" + std::to_string(n) + ".bmp", std::ios::binary) << bomb.bytes;
    ids.push_back(std::to_string(n++));
  }
  ASSERT_EQ(::mkfifo((dir + "/" + std::to_string(n) + ".bmp").c_str(), 0600), 0);
  ids.push_back(std::to_string(n));

  CWnd parent;
  FolderGiftPage page;
  page.folder = dir;
  ASSERT_TRUE(CreateInParent(&parent, &page, CRect(0, 0, 230, 156)));
  const double before = ThreadCpuMs();
  const plinovo_test::DecoderActivity window_before = plinovo_test::DecoderActivityOnThisThread();
  const plinovo_test::DecoderActivity all_before = plinovo_test::DecoderActivityEverywhere();
  for (const std::string& id : ids) {
    const std::u16string id16 = platform::Utf8ToUtf16(id);
    page.AddItem(Gift(id16.c_str(), (u"礼物" + id16).c_str()));
  }
  harness.RunUntilIdle();  // painted with the default pictures
  const double window_ms = ThreadCpuMs() - before;
  ASSERT_EQ(page.items().size(), ids.size());
  EXPECT_TRUE(harness.RunUntil([&] { return page.pictures_pending() == 0; },
                               10000 * plinovo_test::Patience()));
  // The good picture was decoded, by a worker: the window thread started no decoder.
  EXPECT_EQ((plinovo_test::DecoderActivityOnThisThread() - window_before).started, 0);
  EXPECT_GE((plinovo_test::DecoderActivityEverywhere() - all_before).started, 1);
  harness.RunUntilIdle();
  BITMAP bm{};
  ASSERT_NE(page.items()[0].bitmap, nullptr);
  ::GetObjectW(page.items()[0].bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(page.items()[i].bitmap, nullptr) << ids[i];
  std::printf("gift grid: %zu items added and painted in %.1f ms of window-thread CPU\n",
              ids.size(), window_ms);

  // Cleared while pictures are on the way: they come back to nobody.
  page.ClearItems();
  page.AddItem(Gift(u"1", u"玫瑰"));
  page.ClearItems();
  EXPECT_EQ(page.pictures_pending(), 0u);
  harness.RunUntilIdle();
  EXPECT_TRUE(page.items().empty());
  page.DestroyWindow();
  std::filesystem::remove_all(dir);
}

// The grid's pictures are charged to the budget of decoded pictures: one the budget lets go is
// freed and read again when its cell is drawn; one the budget cannot hold shows the default
// picture, is not asked for again at once, and comes when there is room.
TEST(GiftGridPictures, AreKeptWithinTheBudgetOfDecodedPictures) {
  using platform::gdi::PictureBudget;
  platform::wnd::Harness harness;
  const std::string dir = PrivateFolder();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/1.bmp", std::ios::binary) << plinovo_test::GifBomb(32);
  CWnd parent;
  FolderGiftPage page;
  page.folder = dir;
  ASSERT_TRUE(CreateInParent(&parent, &page, CRect(0, 0, 230, 156)));
  PictureBudget& budget = platform::gdi::Pictures();
  const plinovo_test::ScopedDecodedPictureRoom room(budget.charged() + (256u << 10));
  constexpr size_t kBytes = 32 * 32 * 4;
  const auto arrive = [&] {
    EXPECT_TRUE(harness.RunUntil([&] { return page.pictures_pending() == 0; },
                                 10000 * plinovo_test::Patience()));
    harness.RunUntilIdle();
  };
  const auto draw = [&] {
    RedrawWindow(page.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    platform::wnd::PaintTree(parent.m_hWnd);
  };

  // Charged when kept.
  const size_t before = budget.charged();
  page.AddItem(Gift(u"1", u"玫瑰"));
  arrive();
  ASSERT_NE(page.items()[0].bitmap, nullptr);
  EXPECT_GE(budget.charged() - before, kBytes);

  // Let go for a picture kept after it was last shown, then read again when drawn.
  harness.Advance(PictureBudget::kPinnedMs);
  PictureBudget::Id other = budget.Charge(budget.limit() - kBytes / 2,
                                          PictureBudget::Holder::kWindowThread, [&] { other = 0; });
  ASSERT_NE(other, 0u);
  EXPECT_EQ(page.items()[0].bitmap, nullptr);
  budget.Release(other);
  draw();
  arrive();
  EXPECT_NE(page.items()[0].bitmap, nullptr);

  // Refused while the budget is held by pictures shown now: the default picture shows, and a
  // draw does not ask for it again at once. (Cleared, the grid gives back what it kept.)
  const size_t kept = budget.charged();
  page.ClearItems();
  EXPECT_EQ(kept - budget.charged(), kBytes);
  harness.RunUntilIdle();
  other = budget.Charge(budget.limit() - budget.charged() - kBytes / 2,
                        PictureBudget::Holder::kWindowThread, [&] { other = 0; });
  ASSERT_NE(other, 0u);
  page.AddItem(Gift(u"1", u"玫瑰"));
  arrive();
  EXPECT_EQ(page.items()[0].bitmap, nullptr);
  draw();
  EXPECT_EQ(page.pictures_pending(), 0u);

  // With room again, the next draw after the budget's pinned time brings it.
  budget.Release(other);
  harness.Advance(PictureBudget::kPinnedMs);
  draw();
  arrive();
  EXPECT_NE(page.items()[0].bitmap, nullptr);
  page.DestroyWindow();
  std::filesystem::remove_all(dir);
}

TEST_F(GiftGridTest, TooltipTexts) {
  app_test::PrivateRoot();  // the build's string table
  struct Case {
    GiftItem item;
    const char* text;
  };
  const Case cases[] = {
      {Gift(u"1", u"玫瑰", 10), "玫瑰(10币)"},
      {Gift(u"1", u"玫瑰"), "玫瑰"},
      {Gift(u"1", u"玫瑰", 0, u"好看"), "玫瑰(0币)\n好看"},
      {Gift(u"411", u"支票", 100, u"好看"), "支票"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(page_.TooltipText(c.item)), c.text);
}

TEST_F(GiftGridTest, AClickSendsTheCopyAndPausesTooltipsFor200Ms) {
  app_test::PrivateRoot();
  page_.AddItem(Gift(u"1", u"玫瑰", 10));
  page_.AddItem(Gift(u"2", u"蛋糕", 20));
  harness_.RunUntilIdle();
  harness_.MouseMove(10, 10);
  ASSERT_NE(page_.tooltip(), nullptr);
  page_.SetOwner(nullptr);  // a click without an owner still selects
  harness_.MouseDown(10, 10);
  EXPECT_EQ(page_.selected(), 0);
  EXPECT_FALSE(page_.tooltips_on());
  harness_.MouseMove(60, 10);  // over the second item within the pause
  CString text;
  page_.tooltip()->GetText(text, &page_);
  EXPECT_TRUE(text.IsEmpty());
  harness_.Advance(200);
  EXPECT_TRUE(page_.tooltips_on());
  harness_.MouseMove(62, 12);
  page_.tooltip()->GetText(text, &page_);
  EXPECT_EQ(Utf8(text), "蛋糕(20币)");
}

// A panel whose room only records what reaches it.
class RecordingPanel : public CToolWnd {
 public:
  struct Sent {
    int64_t target;
    int32_t count;
  };
  std::vector<Sent> sent;

 protected:
  bool HasRoom() const override { return true; }
  LRESULT SendToRoom(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ROOM_USE_ITEM)
      sent.push_back({static_cast<int64_t>(wparam), reinterpret_cast<GiftItem*>(lparam)->count});
    return 0;
  }
  void PostToRoom(UINT, WPARAM, LPARAM) override {}
  void ShowRoomLine(const CString& html) override { lines.push_back(html); }

 public:
  std::vector<CString> lines;
};

class GiftPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::PrivateRoot();  // the build's default site with its gift catalogue
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300,
                                 nullptr, nullptr));
    ASSERT_TRUE(panel_.Create(&parent_, 1011));
  }
  void Update(int64_t id, const char16_t* nick, int add, int select) {
    RoomUser user;
    user.idText.Format(u"%lld", static_cast<long long>(id));
    user.nick = nick;
    panel_.UpdateTargetList(user, add, select);
  }
  std::string Entry(int i) {
    CString text;
    panel_.targets().GetLBText(i, text);
    return Utf8(text);
  }
  platform::wnd::Harness harness_;
  CWnd parent_;
  RecordingPanel panel_;
};

TEST_F(GiftPanelTest, RecipientListRenewsMovesAndRemoves) {
  constexpr int64_t kBig = 4294967301;
  Update(5, u"甲", 1, 0);
  Update(kBig, u"乙", 1, 1);
  EXPECT_EQ(panel_.SelectedTarget(), kBig);
  Update(5, u"丙", 1, 1);  // renewed, moved to the end and selected
  ASSERT_EQ(panel_.targets().GetCount(), 2);
  EXPECT_EQ(Entry(0), "乙(4294967301)");
  EXPECT_EQ(Entry(1), "丙(5)");
  EXPECT_EQ(panel_.SelectedTarget(), 5);
  Update(7, u"丁", 0, 1);  // not listed: nothing changes
  EXPECT_EQ(panel_.targets().GetCount(), 2);
  Update(kBig, u"乙", 0, 1);
  EXPECT_EQ(panel_.TargetIndex(kBig), -1);
  EXPECT_EQ(panel_.targets().GetCount(), 1);
}

TEST_F(GiftPanelTest, LoadsTheSiteCatalogueAndKeepsRestrictedItemsOutOfTheGrids) {
  auto shown = [&](const char* group, int64_t id) {
    for (const GiftItem& item : panel_.groups().at(CString(platform::Utf8ToUtf16(group).c_str())))
      if (GiftNumber64(CString(item.id)) == id) return true;
    return false;
  };
  for (int restricted : {0, 1}) {
    ASSERT_EQ(panel_.LoadGiftXml(restricted), 1);
    EXPECT_EQ(panel_.groups().size(), 7u);
    for (int64_t id : {321, 322, 323}) {
      EXPECT_EQ(shown("2", id), restricted == 1) << id;
      ASSERT_NE(panel_.FindGift(id, 1), nullptr) << id;
    }
    ASSERT_NE(panel_.GetGiftVector(), nullptr);
    EXPECT_EQ(Utf8(panel_.GetGiftVector()->front().id), "511");
  }
  harness_.RunUntilIdle();
  EXPECT_EQ(Utf8(panel_.shown_index()), "0");
  EXPECT_EQ(panel_.grid().items().size(), panel_.groups().at(u"0").size());
  panel_.SendMessage(WM_COMMAND, CToolWnd::kFirstTabId + 2, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(Utf8(panel_.shown_index()), "2");
  EXPECT_EQ(Utf8(panel_.grid().items().front().id), "301");
  EXPECT_EQ(panel_.FindGift(CString(u"2001"), 0), panel_.FindGift(2001, 1));
}

TEST_F(GiftPanelTest, TheFirstGroupShowsInASizedGridThatTakesClicks) {
  // The grid sits in a scroll frame that only clips it: unless the panel sizes the grid too, it
  // keeps its empty size, shows nothing and takes no click.
  panel_.MoveWindow(0, 0, 250, 230);
  ASSERT_EQ(panel_.LoadGiftXml(0), 1);
  harness_.RunUntilIdle();
  CRect grid;
  panel_.grid().GetClientRect(&grid);
  EXPECT_GE(grid.Width(), 4 * 46);
  EXPECT_EQ(grid.Height(), 156);
  ASSERT_EQ(panel_.grid().items().size(), panel_.groups().at(u"0").size());
  CRect cell = panel_.grid().GetItemRect(1);
  panel_.grid().ClientToScreen(&cell);
  panel_.sent.clear();
  harness_.Click(cell.CenterPoint().x, cell.CenterPoint().y);
  ASSERT_EQ(panel_.sent.size(), 1u);
  EXPECT_EQ(panel_.sent[0].count, 1);
  EXPECT_EQ(panel_.grid().selected(), 1);
  // The count box's face lies inside the panel, shows the first preset and drops 105 wide.
  CRect face;
  panel_.counts().GetWindowRect(&face);
  panel_.ScreenToClient(&face);
  EXPECT_LE(face.bottom, 230);
  EXPECT_EQ(panel_.counts().GetCurSel(), 0);
  EXPECT_EQ(panel_.counts().GetDroppedWidth(), 105);
  // Its rows hold a preset's whole line ("520(我爱你)") with room above and below, so the
  // dropped list's frame cuts none of the five it shows.
  CClientDC dc(&panel_.counts());
  CFont* old = dc.SelectObject(panel_.counts().GetFont());
  const int line = dc.GetTextExtent(u"520(我爱你)").cy;
  dc.SelectObject(old);
  EXPECT_GE(panel_.counts().GetItemHeight(0), line + 4);
  panel_.counts().ShowDropDown(TRUE);
  HWND list = platform::ctl::ComboDropList(panel_.counts().m_hWnd);
  ASSERT_NE(list, nullptr);
  CRect dropped;
  ::GetClientRect(list, &dropped);
  EXPECT_GE(dropped.Height(), 5 * panel_.counts().GetItemHeight(0) + 2);
  panel_.counts().ShowDropDown(FALSE);
}

TEST_F(GiftPanelTest, EachTabKeepsItsScrollPosition) {
  panel_.MoveWindow(0, 0, 60, 230);  // one column: group "4" (five gifts) scrolls
  ASSERT_EQ(panel_.LoadGiftXml(0), 1);
  harness_.RunUntilIdle();
  auto tab = [&](int k) {
    panel_.SendMessage(WM_COMMAND, CToolWnd::kFirstTabId + k, 0);
    harness_.RunUntilIdle();
  };
  tab(4);
  panel_.grid().SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  harness_.RunUntilIdle();
  ASSERT_EQ(panel_.grid().m_nVertPos, 52);
  tab(0);
  EXPECT_EQ(panel_.grid().m_nVertPos, 0);
  tab(4);
  EXPECT_EQ(panel_.grid().m_nVertPos, 52);
}

TEST_F(GiftPanelTest, ClickHandsOnTheCountAndRecipient) {
  constexpr int64_t kBig = 4294967301;
  struct Case {
    const char16_t* id;
    int index;
    const char16_t* typed;
    bool recipient;
    int32_t sent;  // -1: nothing sent
    const char* after;
  };
  const Case cases[] = {
      {u"101", 0, u"88", true, 88, "88"},
      {u"511", 0, u"88", true, 1, "1"},  // always one piece
      {u"653", 0, u"99", false, 1, "1"},
      {u"654", 0, u"520", true, 1, "1"},
      {u"101", 5, u"88", true, 88, "1"},  // back to the first preset after a send
      {u"101", 6, u"88", true, 88, "1"},
      {u"101", 5, u"88", false, 88, "88"},  // not without a recipient
      {u"101", 0, u"abc", true, -1, "abc"},
      {u"101", 0, u"0", true, -1, "0"},
      {u"101", 0, u"-3", true, -1, "-3"},
      {u"101", 0, u"99999999999", true, -1, "99999999999"},
      {u"101", 0, u"", true, -1, ""},
      {u"101", 0, u"520abc", true, -1, "520abc"},  // a number with more after it is no count
      {u"101", 0, u"2147483647", true, 2147483647, "2147483647"},
  };
  for (const Case& c : cases) {
    panel_.targets().ResetContent();
    if (c.recipient) Update(kBig, u"乙", 1, 1);
    panel_.counts().SetWindowText(c.typed);
    GiftItem item = Gift(c.id, u"礼物");
    item.index = c.index;
    panel_.sent.clear();
    panel_.lines.clear();
    panel_.SendMessage(WM_ROOM_USE_ITEM, 0, reinterpret_cast<LPARAM>(&item));
    const std::string what = Utf8(c.id) + " " + Utf8(c.typed);
    if (c.sent < 0) {
      EXPECT_TRUE(panel_.sent.empty()) << what;
      // Refused with a line that names the fault, not a limit the count never reached.
      ASSERT_EQ(panel_.lines.size(), 1u) << what;
      EXPECT_NE(panel_.lines[0].Find(u"赠送数量必须是大于0的数字"), -1) << what;
    } else {
      EXPECT_TRUE(panel_.lines.empty()) << what;
      ASSERT_EQ(panel_.sent.size(), 1u) << what;
      EXPECT_EQ(panel_.sent[0].count, c.sent) << what;
      EXPECT_EQ(panel_.sent[0].target, c.recipient ? kBig : 0) << what;
    }
    CString shown;
    panel_.counts().GetWindowText(shown);
    EXPECT_EQ(Utf8(shown), c.after) << what;
  }
}

}  // namespace
