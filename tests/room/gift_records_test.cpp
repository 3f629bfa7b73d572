// The gift detail lists (merging, entries, totals in units of 10,000, 64-bit values), the
// detail dialog's tabs and rows, the end-of-visit summary's views and shop button, and the
// room handing the summary to its host on leaving.
#include <gtest/gtest.h>

#include <memory>

#include "client/HostMessages.h"
#include "platform/wnd/test_harness.h"
#include "room/gifts/CGiftDetailDlg.h"
#include "room/gifts/CGiftStatDlg.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/dialog_fixture.h"
#include "tests/room/RoomTestSupport.h"
#include "ui/CKtvBaseDlg.h"

namespace {

// 2^31 is 2147483648, one above the largest signed 32-bit number, so a party id narrowed anywhere
// on its way would come back negative or fail to match.
constexpr int64_t kBigId = int64_t{1} << 31;
// The braces make the first factor 64-bit, so the product is formed in 64 bits. It is
// 5,000,000,000, more than 32 bits hold; cut to 32 bits it would be 705,032,704.
constexpr int64_t kChequeValue = int64_t{500000} * 10000;  // a 500,000-unit cheque

std::vector<CString> Row(CSmpList& list, int row, int columns) {
  std::vector<CString> texts;
  for (int c = 0; c < columns; ++c) texts.push_back(list.GetItemText(row, c));
  return texts;
}

// The dialog's window is never created here: the lists work on their own. The table runs against
// one object, so each row depends on what the earlier rows left behind.
TEST(GiftDetailLists, MergeOnNameOtherPartyAndValue) {
  CGiftDetailDlg detail;
  struct Add {
    const char16_t* name;
    int64_t id;
    int64_t value;
    int count;
    int list;
    int returned;
  } adds[] = {
      {u"玫瑰", kBigId, 10, 2, 1, 1}, {u"玫瑰", kBigId, 10, 3, 1, 1},  // same key: merged
      {u"玫瑰", 7, 10, 1, 1, 1},                                       // another user
      {u"玫瑰", kBigId, 20, 1, 1, 1},                                  // another value
      {u"蛋糕", kBigId, 10, 1, 1, 1},                                  // another name
      {u"玫瑰", kBigId, 10, 4, 0, 1},                                  // the other list
      {u"玫瑰", kBigId, 10, 1, 2, 0},                                  // no such list
      {u"玫瑰", kBigId, 10, 0, 1, 0},                                  // nothing to add
  };
  // AddGift answers 1 when the gift was recorded, whether as a new entry or merged into an old
  // one, and 0 when it was refused.
  for (const Add& a : adds)
    EXPECT_EQ(detail.AddGift(a.name, u"Bob", a.id, a.value, a.count, a.list), a.returned)
        << platform::Utf16ToUtf8(a.name) << " " << a.count << " " << a.list;
  // An assertion, because the loop below indexes four entries of this list.
  ASSERT_EQ(detail.GetCount(1), 4);
  EXPECT_EQ(detail.GetCount(0), 1);
  EXPECT_EQ(detail.GetCount(2), 0);
  // Entries stay in the order in which their keys first came, and the first holds 2 + 3 = 5
  // pieces.
  const std::vector<int64_t> counts{5, 1, 1, 1};
  for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(detail.entries(1)[i].count, counts[i]) << i;

  // The party's name is the first one given for the key; overlong names are cut.
  detail.AddGift(u"玫瑰", u"Renamed", kBigId, 10, 1, 1);
  EXPECT_EQ(detail.entries(1)[0].party, CString(u"Bob"));
  // 40 and 300 repeated characters, both beyond the kept lengths of 31 and 259.
  CString long_name(u'名', 40), long_party(u'x', 300);
  detail.AddGift(long_name, long_party, 1, 1, 1, 0);
  // List 0 already holds the rose entry from the table; the new key is appended behind it, so
  // back() is the cut one.
  EXPECT_EQ(detail.entries(0).back().name.GetLength(), 31);
  EXPECT_EQ(detail.entries(0).back().party.GetLength(), 259);
}

TEST(GiftDetailLists, EntriesKeepTheWholeValue) {
  CGiftDetailDlg detail;
  detail.AddGift(u"支票", u"Bob", kBigId, kChequeValue, 1, 0);
  // The question mark is a marker: it shows whether GetEntry wrote to the buffer.
  WCHAR name[8] = {u'?', 0};
  int64_t value = 0, count = 0;
  EXPECT_EQ(detail.GetEntry(0, 0, &value, &count, name, 8), 1);
  EXPECT_EQ(CString(name), CString(u"支票"));
  EXPECT_EQ(value, kChequeValue);
  EXPECT_EQ(count, 1);

  // A buffer too small for the name still gives the numbers.
  WCHAR small[2] = {u'?', 0};
  // The name has two characters and needs a third place for the terminator. It is left out whole,
  // not cut, and the call still counts as a success.
  EXPECT_EQ(detail.GetEntry(0, 0, &value, &count, small, 2), 1);
  EXPECT_EQ(small[0], u'?');

  // In order: an unknown list, an index one past the end, a negative index, no buffer, a buffer of
  // size 0, and a list that is empty. Size 0 is refused, unlike a buffer that is merely too small.
  struct Bad {
    int list, index;
    WCHAR* buffer;
    int size;
  } bad[] = {{2, 0, name, 8},    {0, 1, name, 8}, {0, -1, name, 8},
             {0, 0, nullptr, 8}, {0, 0, name, 0}, {1, 0, name, 8}};
  for (const Bad& b : bad)
    EXPECT_EQ(detail.GetEntry(b.list, b.index, &value, &count, b.buffer, b.size), 0)
        << b.list << " " << b.index << " " << b.size;
}

TEST(GiftDetailLists, TotalsInUnitsOfTenThousand) {
  // The rest after dividing by 10,000 is padded to four digits and then loses its trailing zeros:
  // 12300 gives 1 and 2300, shown as 1.23, while 5 gives 0 and 0005, shown as 0.0005.
  struct Case {
    int64_t total;
    const char16_t* text;
  } cases[] = {{20000, u"2"},     {25000, u"2.5"},           {12300, u"1.23"},
               {12340, u"1.234"}, {12345, u"1.2345"},        {0, u"0"},
               {5, u"0.0005"},    {kChequeValue, u"500000"}, {kChequeValue + 1, u"500000.0001"}};
  for (const Case& c : cases)
    EXPECT_EQ(CGiftDetailDlg::FormatTenThousands(c.total), CString(c.text)) << c.total;

  CGiftDetailDlg detail;
  detail.AddGift(u"花", u"a", 1, 3000, 4, 1);
  detail.AddGift(u"车", u"b", 2, 345, 1, 1);
  // 3000 * 4 + 345 * 1 = 12345: values are multiplied by their counts before they are added.
  EXPECT_EQ(detail.Total(1), 12345);
  EXPECT_EQ(detail.Total(0), 0);
  // Half the 64-bit maximum times three does not fit, so the multiplication itself has to be
  // guarded, not just the addition.
  detail.AddGift(u"大", u"c", 3, INT64_MAX / 2, 3, 0);
  EXPECT_EQ(detail.Total(0), INT64_MAX) << "held at the bound, not wrapped";
}

class GiftDialogTest : public ::testing::Test {
 protected:
  GiftDialogTest() {
    EXPECT_TRUE(app_test::kEnvironment);
    host_.CreateEx(0, nullptr, u"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0);
  }
  // Declared before the host window, so it is set up first and destroyed last.
  platform::wnd::Harness harness_;
  room_test::RecorderWnd host_;
};

TEST_F(GiftDialogTest, DetailOpensOnTheReceivedListAndSwitchesTabs) {
  CGiftDetailDlg detail;
  // Both gifts are added before the window exists; opening it must fill the list from the stored
  // entries.
  detail.AddGift(u"玫瑰", u"Bob", kBigId, 10, 3, 1);
  detail.AddGift(u"支票", u"Eve", 5, kChequeValue, 1, 0);
  ASSERT_TRUE(detail.Create(&host_));
  harness_.RunUntilIdle();
  detail.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();

  EXPECT_EQ(detail.current_list(), 1);
  EXPECT_TRUE(detail.tab(1).IsPressed());
  EXPECT_FALSE(detail.tab(0).IsPressed());
  EXPECT_EQ(detail.list().m_header.m_titles.at(1), CString(u"赠送用户"));
  ASSERT_EQ(detail.list().GetItemCount(), 1);
  // The party column joins name and id, and the id must appear in full.
  EXPECT_EQ(Row(detail.list(), 0, 4),
            (std::vector<CString>{u"玫瑰", u"Bob(2147483648)", u"10", u"3"}));
  // 10 * 3 = 30 coins, which is 0.003 units of 10,000.
  EXPECT_EQ(detail.total_text(), CString(u"0.003"));

  // The low word carries the tab's id and the high word 0 is BN_CLICKED, so this equals a click.
  // SendMessage returns after the handler ran, so the checks can follow at once.
  detail.SendMessage(WM_COMMAND, CGiftDetailDlg::kGivenTabId, 0);
  EXPECT_EQ(detail.current_list(), 0);
  EXPECT_TRUE(detail.tab(0).IsPressed());
  EXPECT_EQ(detail.list().m_header.m_titles.at(1), CString(u"接收用户"));
  ASSERT_EQ(detail.list().GetItemCount(), 1);
  EXPECT_EQ(Row(detail.list(), 0, 4),
            (std::vector<CString>{u"支票", u"Eve(5)", u"5000000000", u"1"}));
  EXPECT_EQ(detail.total_text(), CString(u"500000"));

  detail.SendMessage(WM_COMMAND, CGiftDetailDlg::kReceivedTabId, 0);
  EXPECT_EQ(detail.current_list(), 1);
  // Still one row: switching tabs refills the list and does not append to it.
  EXPECT_EQ(detail.list().GetItemCount(), 1);
  EXPECT_EQ(detail.list().GetItemText(0, 0), CString(u"玫瑰"));
}

class SummaryDialog : public CGiftStatDlg {
 public:
  using CGiftStatDlg::CGiftStatDlg;
  // Creates the dialog modeless, so that the test keeps control; a modal run would block in its
  // own message loop.
  BOOL Open() { return CDialog::Create(CKtvBaseDlg::kTemplateId, m_pParentWnd); }
};

TEST_F(GiftDialogTest, SummaryViewsListTheirKindWithWholeProducts) {
  SummaryDialog summary(&host_, CGiftStatDlg::kGainsView);
  EXPECT_EQ(summary.AddRow(1, u"玫瑰", 10, 3), 1);
  // 2,000,000,000 * 3 = 6,000,000,000 overflows 32 bits, so the product column checked below must
  // be computed in 64.
  EXPECT_EQ(summary.AddRow(0, u"蛋糕", 2000000000, 3), 1);
  // A row without a name is refused and not stored, hence two rows below.
  EXPECT_EQ(summary.AddRow(0, u"", 1, 1), 0);
  EXPECT_EQ(summary.rows().size(), 2u);
  ASSERT_TRUE(summary.Open());
  harness_.RunUntilIdle();

  EXPECT_TRUE(summary.view_button(CGiftStatDlg::kGainsView).IsPressed());
  ASSERT_EQ(summary.list().GetItemCount(), 1);
  // The columns are name, count and product, here 3 * 10 = 30; the detail dialog shows the single
  // value before the count instead.
  EXPECT_EQ(Row(summary.list(), 0, 3), (std::vector<CString>{u"玫瑰", u"3", u"30"}));

  summary.SendMessage(WM_COMMAND, CGiftStatDlg::kSpendingId, 0);
  EXPECT_EQ(summary.view(), CGiftStatDlg::kSpendingView);
  EXPECT_TRUE(summary.view_button(CGiftStatDlg::kSpendingView).IsPressed());
  EXPECT_FALSE(summary.view_button(CGiftStatDlg::kGainsView).IsPressed());
  ASSERT_EQ(summary.list().GetItemCount(), 1);
  EXPECT_EQ(Row(summary.list(), 0, 3), (std::vector<CString>{u"蛋糕", u"3", u"6000000000"}));

  summary.SendMessage(WM_COMMAND, CGiftStatDlg::kGainsId, 0);
  EXPECT_EQ(summary.list().GetItemText(0, 0), CString(u"玫瑰"));
}

TEST_F(GiftDialogTest, ShopButtonAsksForTheCoinPageAndCloses) {
  SummaryDialog summary(&host_, CGiftStatDlg::kSpendingView);
  summary.AddRow(0, u"蛋糕", 5, 1);
  ASSERT_TRUE(summary.Open());
  summary.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  summary.SendMessage(WM_COMMAND, CGiftStatDlg::kShopId, 0);
  harness_.RunUntilIdle();
  // An assertion, since back() below needs at least one recorded message.
  ASSERT_EQ(host_.Count(WM_ROOM_OPEN_PAGE), 1u);
  EXPECT_EQ(host_.seen.back().wparam, 1u);
  EXPECT_EQ(host_.seen.back().lparam, 9);
  EXPECT_FALSE(summary.IsWindowVisible());
}

// The summary shown on leaving and the detail dialog: no block over the last column's title.
TEST_F(GiftDialogTest, ListHeadersShowEveryTitleAndTheShopButtonItsLabel) {
  SummaryDialog summary(&host_, CGiftStatDlg::kSpendingView);
  summary.AddRow(0, u"蛋糕", 5, 1);
  ASSERT_TRUE(summary.Open());
  summary.ShowWindow(SW_SHOW);
  CGiftDetailDlg detail;
  detail.AddGift(u"玫瑰", u"Bob", kBigId, 10, 3, 1);
  ASSERT_TRUE(detail.Create(&host_));
  detail.ShowWindow(SW_SHOW);
  // Lets both dialogs finish painting before their pictures are taken.
  harness_.RunUntilIdle();
  // The header's background runs unbroken to its right end, under the last title.
  auto check = [&](CWnd& dialog, CSmpList& list, const char* name) {
    // A failed assertion leaves only this lambda, so the second dialog is still checked when the
    // first one fails.
    dialog_test::SavedPicture picture(harness_, dialog.m_hWnd, name);
    ASSERT_TRUE(picture.ok());
    // This is the rectangle of the whole list control; the header is the strip at its top, so the
    // samples are taken 3 pixels below the upper edge.
    const RECT header = dialog_test::ChildRect(dialog.m_hWnd, list.GetDlgCtrlID());
    const COLORREF left = picture.Pixel(header.left + 4, header.top + 3);
    // Covers 28 neighbouring pixels, from right - 30 to right - 3, leaving out the last two at the
    // edge.
    for (int x = header.right - 30; x < header.right - 2; ++x)
      ASSERT_EQ(picture.Pixel(x, header.top + 3), left) << name << " x " << x;
  };
  check(summary, summary.list(), "summary_header");
  check(detail, detail.list(), "detail_header");
  // The shop button says where it leads.
  CString label;
  summary.GetDlgItem(CGiftStatDlg::kShopId)->GetWindowText(label);
  EXPECT_EQ(label, CString(u"查看消费记录"));
}

// ---- Leaving the room ------------------------------------------------------------------------

class LeavingTest : public ::testing::Test {
 protected:
  // The current balances equal the starting ones, so a visit begins with nothing moved and each
  // test shifts only what it needs.
  LeavingTest() {
    own_.idText = u"10001";
    own_.nick = u"me";
    own_.coins = 500;
    own_.balance2 = 40;
    // The room keeps a pointer to the fixture's own user, so changing own_ changes what the room
    // sees.
    room().m_pOwnUser = &own_;
    room().m_startCoins = 500;
    room().m_startBalance2 = 40;
    room_test::MarkLoggedIn(room(), false);
  }
  ~LeavingTest() override {
    // own_ is declared after f_ and so destroyed before it; without this the room would be left
    // with a dangling pointer while it is torn down.
    room().m_pOwnUser = nullptr;
    // A posted summary is a raw pointer that belongs to whoever takes the message, so those a test
    // left in the queue are deleted here.
    for (CGiftStatDlg* dialog : TakeSummaries()) delete dialog;
  }
  CChatRoomWnd& room() { return *f_.room_; }
  // The summaries posted to the host, taken over from its queue.
  std::vector<CGiftStatDlg*> TakeSummaries() {
    // Messages are removed as they are read: a second call returns only what was posted since, and
    // the caller owns the dialogs it gets.
    std::vector<CGiftStatDlg*> out;
    MSG msg{};
    while (PeekMessageW(&msg, f_.host_.m_hWnd, WM_HOST_RUN_DIALOG, WM_HOST_RUN_DIALOG, PM_REMOVE))
      out.push_back(reinterpret_cast<CGiftStatDlg*>(msg.lParam));
    return out;
  }

  room_test::RoomFixture f_;
  OwnUser own_;
};

TEST_F(LeavingTest, TheHostGetsTheSummaryOfBothLists) {
  CGiftDetailDlg& detail = room().m_giftDetailDlg;
  ASSERT_TRUE(detail.HasWindow());
  detail.AddGift(u"蛋糕", u"Bob", kBigId, 100, 2, 0);
  detail.AddGift(u"支票", u"Eve", 5, kChequeValue, 1, 1);
  detail.AddGift(u"玫瑰", u"Eve", 5, 10, 3, 1);
  // Coins fall by 200 and the second balance rises from 40 to 55, the 15 points expected below.
  own_.coins = 300;
  own_.balance2 = 55;
  room().visitCoinsSpent = 200;
  room().ShowGiftStatistics();

  std::vector<CGiftStatDlg*> posted = TakeSummaries();
  ASSERT_EQ(posted.size(), 1u);
  std::unique_ptr<CGiftStatDlg> summary(posted[0]);
  EXPECT_EQ(summary->view(), CGiftStatDlg::kGainsView) << "the points moved";
  ASSERT_EQ(summary->rows().size(), 3u);
  // The rows of the given list come first, those of the received list after them.
  EXPECT_EQ(summary->rows()[0].kind, 0);
  EXPECT_EQ(summary->rows()[0].name, CString(u"蛋糕"));
  EXPECT_EQ(summary->rows()[1].kind, 1);
  EXPECT_EQ(summary->rows()[1].value, kChequeValue);
  // 5,000,000,000 * 1 + 10 * 3: the sum over the received list, although the own coins went down.
  EXPECT_EQ(summary->m_coinsReceived, kChequeValue + 30);
  EXPECT_EQ(summary->m_coinsSpent, 200);
  EXPECT_EQ(summary->m_pointsReceived, 15);
}

TEST_F(LeavingTest, NoSummaryWithoutChangesOrGifts) {
  // Coins moved from 500 to 100, but both gift lists are empty.
  own_.coins = 100;
  room().ShowGiftStatistics();
  EXPECT_TRUE(TakeSummaries().empty()) << "no gifts: the summary is deleted";
  // The counter rises even though nothing reached the host.
  EXPECT_EQ(room().m_visitSummaries, 1);

  // Back at the starting balance: a recorded gift alone is not enough for a summary.
  own_.coins = 500;
  room().m_giftDetailDlg.AddGift(u"蛋糕", u"Bob", kBigId, 100, 2, 0);
  room().ShowGiftStatistics();
  EXPECT_TRUE(TakeSummaries().empty()) << "nothing moved";
}

}  // namespace
