// List boxes: strings and data, sorting, selection by mouse and keys, owner draw, scrolling.
#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;

namespace {

class ListBox : public CtlTest {};

// Both adding order and expected order are spelled out: pear, Apple and fig go in, and LBS_SORT
// must give indexes 0, 1 and 2 to Apple, fig and pear. The later lookups by index rely on that
// order.
TEST_F(ListBox, StringsDataAndSortedInsertion) {
  HWND lb = Make(WC_LISTBOXW, nullptr, LBS_SORT | LBS_NOTIFY, 10, 10, 100, 80, 3);
  for (const char16_t* s : {u"pear", u"Apple", u"fig"})
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  WCHAR buffer[32];
  const char16_t* expected[] = {u"Apple", u"fig", u"pear"};
  for (int i = 0; i < 3; ++i) {
    SendMessageW(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(CString(buffer), expected[i]);
  }
  SendMessageW(lb, LB_SETITEMDATA, 1, 77);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 1, 0), 77);
  // A start of -1 searches from the first item. The exact search ignores case, so FIG finds fig at
  // 1, while LB_FINDSTRING needs only a prefix, so "pe" finds pear at 2.
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"FIG")), 1);
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"pe")), 2);
  EXPECT_EQ(SendMessageW(lb, LB_SETCURSEL, 5, 0), LB_ERR);
  // The answer is the number of strings left, 3 - 1 = 2, not the deleted index.
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
}

TEST_F(ListBox, UserSelectionNotifiesProgrammaticDoesNot) {
  HWND lb = Make(WC_LISTBOXW, nullptr, LBS_NOTIFY, 10, 10, 100, 80, 3);
  for (const char16_t* s : {u"a", u"b", u"c"}) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Selecting item 0 first also makes the later click on the second item a real change.
  SendMessageW(lb, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(CountNotes(3, LBN_SELCHANGE), 0);
  const int h = static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
  harness.Click(X(20), Y(10 + h + 2));  // second item
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(CountNotes(3, LBN_SELCHANGE), 1);
  // The click left the focus on the list, so the key moves the selection from 1 to 2. The notes
  // add up over the test, hence 2 here.
  harness.Key(VK_DOWN);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(CountNotes(3, LBN_SELCHANGE), 2);
  harness.DoubleClick(X(20), Y(10 + 2 * h + 2));
  EXPECT_EQ(CountNotes(3, LBN_DBLCLK), 1);
}

// Each item's data sets its height, and the ids drawn are kept in paint order.
class VariableList : public CListBox {
 public:
  std::vector<UINT> drawn;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = 10 + 10 * static_cast<UINT>(mis->itemData); }
  void DrawItem(LPDRAWITEMSTRUCT dis) override { drawn.push_back(dis->itemID); }
};

TEST_F(ListBox, OwnerDrawVariableMeasuresEachItemAndDrawsOnlyVisibleOnes) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 400, 100, 200, 200, nullptr, nullptr));
  VariableList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE, CRect(0, 0, 100, 60), &parent, 4));
  // Without LBS_HASSTRINGS the list keeps the pointer value itself as item data, so a plain number
  // can pass as a string: item 3 gets data 3 and height 10 + 10 * 3 = 40.
  for (int i = 0; i < 6; ++i) list.AddString(reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(i)));
  // Heights 10, 20, 30, ...: items 0 and 1 fill 30 pixels, item 2 ends at 60.
  struct Case {
    int index, top, bottom;
  } cases[] = {{0, 0, 10}, {1, 10, 30}, {2, 30, 60}, {3, 60, 100}};
  for (const Case& c : cases) {
    RECT r{};
    list.GetItemRect(c.index, &r);
    EXPECT_EQ(r.top, c.top) << c.index;
    EXPECT_EQ(r.bottom, c.bottom) << c.index;
  }
  // Painting happens while the queue runs. The list is 60 pixels high, so item 3, starting at 60,
  // must not be drawn.
  harness.RunUntilIdle();
  EXPECT_EQ(list.drawn, (std::vector<UINT>{0, 1, 2}));
  BOOL outside = FALSE;
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, 35), outside), 2u);
  EXPECT_FALSE(outside);
  list.SetTopIndex(2);
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // The bar counts items, not pixels: position 2 is the top index and 5 the last of six items.
  EXPECT_EQ(si.nPos, 2);
  EXPECT_EQ(si.nMax, 5);
}

}  // namespace
