// The complex controls through their messages and injected input, with a parent that records
// every notification it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ctl/CComboBox.h"
#include "platform/ctl/CListCtrl.h"
#include "platform/ctl/CScrollBar.h"
#include "platform/ctl/CSliderCtrl.h"
#include "platform/ctl/CTreeCtrl.h"
#include "platform/ctl/ctl.h"
#include "platform/wnd/dialog.h"
#include "platform/wnd/test_harness.h"

namespace {

struct Event {
  UINT message;
  UINT code;
  int pos;
};

std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}
UINT g_refuse = 0;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lparam);
      Events().push_back({message, hdr->code, 0});
      return hdr->code == g_refuse ? 1 : 0;
    }
    case WM_COMMAND:
      Events().push_back({message, HIWORD(wparam), 0});
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Events().push_back({message, LOWORD(wparam), static_cast<int>(HIWORD(wparam))});
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

std::vector<UINT> Codes(UINT message) {
  std::vector<UINT> out;
  for (const auto& e : Events())
    if (e.message == message) out.push_back(e.code);
  return out;
}

class ComplexControls : public ::testing::Test {
 protected:
  void SetUp() override {
    Events().clear();
    g_refuse = 0;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ComplexTestParent";
    RegisterClassExW(&wc);
    parent_.Attach(CreateWindowExW(0, u"ComplexTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100,
                                   400, 300, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(parent_.m_hWnd, nullptr);
  }
  void TearDown() override { parent_.Detach(); }
  // Screen point of a client point of a window.
  static POINT Screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
  }

  platform::wnd::Harness harness_;
  CWnd parent_;
};

TEST_F(ComplexControls, TreeKeepsParentsChildrenExpandStateAndRows) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 200), &parent_, 7));
  tree.SetItemHeight(20);
  HTREEITEM site = tree.InsertItem(u"site");
  HTREEITEM room1 = tree.InsertItem(u"room 1", site);
  HTREEITEM room2 = tree.InsertItem(u"room 2", site);
  HTREEITEM other = tree.InsertItem(u"other");
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_EQ(tree.GetRootItem(), site);
  EXPECT_EQ(tree.GetChildItem(site), room1);
  EXPECT_EQ(tree.GetNextSiblingItem(room1), room2);
  EXPECT_EQ(tree.GetParentItem(room2), site);
  EXPECT_EQ(tree.GetParentItem(site), nullptr);
  EXPECT_TRUE(tree.ItemHasChildren(site));
  EXPECT_FALSE(tree.ItemHasChildren(other));

  // Collapsed: children have no rectangle and "other" is the second row.
  CRect r;
  EXPECT_FALSE(tree.GetItemRect(room1, &r, FALSE));
  ASSERT_TRUE(tree.GetItemRect(other, &r, FALSE));
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(tree.HitTest(CPoint(50, 25)), other);

  ASSERT_TRUE(tree.Expand(site, TVE_EXPAND));
  EXPECT_TRUE(tree.GetItemState(site, TVIS_EXPANDED) & TVIS_EXPANDED);
  ASSERT_TRUE(tree.GetItemRect(other, &r, FALSE));
  EXPECT_EQ(r.top, 60);
  EXPECT_EQ(tree.GetNextVisibleItem(site), room1);
  CRect text;
  ASSERT_TRUE(tree.GetItemRect(room1, &text, TRUE));
  CRect top_text;
  tree.GetItemRect(site, &top_text, TRUE);
  EXPECT_EQ(text.left - top_text.left, static_cast<int>(tree.GetIndent()));
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));

  // Data and text round trips; a refused expansion changes nothing.
  tree.SetItemData(room2, 42);
  EXPECT_EQ(tree.GetItemData(room2), 42u);
  tree.SetItemText(room2, u"房间二");
  EXPECT_EQ(tree.GetItemText(room2), CString(u"房间二"));
  g_refuse = TVN_ITEMEXPANDINGW;
  EXPECT_FALSE(tree.Expand(site, TVE_COLLAPSE));
  EXPECT_TRUE(tree.GetItemState(site, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(ComplexControls, TreeClickSelectsAndNotifiesDeletionDropsBranches) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &parent_, 7));
  HTREEITEM a = tree.InsertItem(u"a");
  HTREEITEM b = tree.InsertItem(u"b");
  tree.InsertItem(u"b1", b);
  const int h = tree.GetItemHeight();
  POINT p = Screen(tree.m_hWnd, 10, h + h / 2);
  harness_.Click(p.x, p.y);
  EXPECT_EQ(tree.GetSelectedItem(), b);
  const auto codes = Codes(WM_NOTIFY);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], TVN_SELCHANGINGW);
  EXPECT_EQ(codes[1], TVN_SELCHANGEDW);
  EXPECT_EQ(codes[2], NM_CLICK);

  Events().clear();
  EXPECT_TRUE(tree.DeleteItem(b));
  EXPECT_EQ(Codes(WM_NOTIFY), (std::vector<UINT>{TVN_DELETEITEMW, TVN_DELETEITEMW}));
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_FALSE(tree.DeleteItem(b));  // a stale handle is refused
  EXPECT_EQ(tree.GetRootItem(), a);
}

TEST_F(ComplexControls, ListViewKeepsColumnsRowsSubItemsDataAndSelection) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(0, 0, 300, 200),
                          &parent_, 9));
  EXPECT_EQ(list.InsertColumn(0, u"name", LVCFMT_LEFT, 100), 0);
  EXPECT_EQ(list.InsertColumn(1, u"count", LVCFMT_LEFT, 60), 1);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 2);
  EXPECT_EQ(list.InsertItem(0, u"alpha"), 0);
  EXPECT_EQ(list.InsertItem(1, u"beta"), 1);
  EXPECT_TRUE(list.SetItemText(1, 1, u"12"));
  EXPECT_FALSE(list.SetItemText(1, 2, u"no such column"));
  list.SetItemData(0, 77);
  EXPECT_EQ(list.GetItemText(1, 1), CString(u"12"));
  EXPECT_EQ(list.GetItemText(1, 0), CString(u"beta"));
  EXPECT_EQ(list.GetItemData(0), 77u);
  EXPECT_EQ(list.GetColumnWidth(1), 60);

  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // single selection moves it
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);

  // A click on the first row selects it.
  CRect row;
  ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
  Events().clear();
  POINT p = Screen(list.m_hWnd, 20, row.top + 2);
  harness_.Click(p.x, p.y);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.HitTest(CPoint(20, row.top + 2)), 0);
  const auto codes = Codes(WM_NOTIFY);
  EXPECT_NE(std::find(codes.begin(), codes.end(), LVN_ITEMCHANGED), codes.end());
  EXPECT_EQ(codes.back(), NM_CLICK);

  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ComplexControls, HeaderDividerDragAsksTheListsParent) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent_, 9));
  list.InsertColumn(0, u"a", LVCFMT_LEFT, 100);
  list.InsertColumn(1, u"b", LVCFMT_LEFT, 60);
  HWND header = list.GetHeaderCtrl()->m_hWnd;

  g_refuse = HDN_BEGINTRACKW;
  POINT at = Screen(header, 100, 5), to = Screen(header, 130, 5);
  harness_.MouseDown(at.x, at.y);
  harness_.MouseMove(to.x, to.y);
  harness_.MouseUp(to.x, to.y);
  EXPECT_EQ(list.GetColumnWidth(0), 100);

  g_refuse = 0;
  harness_.Advance(1000);  // not a double click
  harness_.MouseDown(at.x, at.y);
  harness_.MouseMove(to.x, to.y);
  harness_.MouseUp(to.x, to.y);
  EXPECT_EQ(list.GetColumnWidth(0), 130);

  g_refuse = HDN_DIVIDERDBLCLICKW;
  harness_.Advance(1000);
  POINT div = Screen(header, 130, 5);
  harness_.DoubleClick(div.x, div.y);
  EXPECT_EQ(list.GetColumnWidth(0), 130);
}

// A window one types in (a chat window) keeps the keyboard in its inputs: a click works its
// button without taking the keyboard (Tab still reaches it), a drop-down list picked from by
// the mouse gives the keyboard back when it closes, and the window active again gives it to the
// input that last had it, never to a button (one Tab reached), where a typed Space would press
// it. An ordinary
// dialog gives the keyboard to what was clicked and back to it.
TEST(KeepTyping, AWindowOneTypesInKeepsTheKeyboardInItsInputs) {
  platform::wnd::Harness harness;
  InitCommonControls();
  platform::ctl::RegisterComboBoxClass();
  HWND top = CreateWindowExW(0, platform::wnd::DialogClassName(), u"", WS_POPUP | WS_VISIBLE, 100,
                             100, 200, 100, nullptr, nullptr, nullptr, nullptr);
  for (const bool typing : {false, true}) {
    SCOPED_TRACE(typing ? "a window one types in" : "an ordinary dialog");
    HWND dialog = CreateWindowExW(typing ? WS_EX_KEEPTYPING : 0, platform::wnd::DialogClassName(),
                                  u"", WS_POPUP | WS_VISIBLE, 500, 100, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
    const auto child = [&](LPCWSTR cls, DWORD style, int y, int id) {
      return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, y, 120,
                             20, dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                             nullptr, nullptr);
    };
    HWND input = child(WC_EDITW, 0, 10, 1);
    HWND button = child(WC_BUTTONW, BS_PUSHBUTTON, 40, 2);
    HWND other_input = child(WC_EDITW, 0, 70, 3);
    HWND list = child(WC_COMBOBOXW, CBS_DROPDOWNLIST, 100, 4);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(input);
    ASSERT_TRUE(button);
    ASSERT_TRUE(list);
    for (const char16_t* item : {u"a", u"b"}) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(item));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    SetActiveWindow(dialog);
    SetFocus(input);
    harness.RunUntilIdle();

    harness.Click(500 + 20, 100 + 45);
    EXPECT_EQ(GetFocus(), typing ? input : button) << "the click";
    // The window loses and regains the activation (a dialog of its own came and went).
    SetActiveWindow(top);
    SetActiveWindow(dialog);
    harness.RunUntilIdle();
    EXPECT_EQ(GetFocus(), typing ? input : button) << "active again";
    SetFocus(button);  // as Tab puts it there
    SetActiveWindow(top);
    SetActiveWindow(dialog);
    EXPECT_EQ(GetFocus(), typing ? input : button) << "active again after Tab";
    SetFocus(other_input);
    SetActiveWindow(top);
    SetActiveWindow(dialog);
    EXPECT_EQ(GetFocus(), other_input) << "the input the person put the keyboard in";
    // A list opened and picked from by the mouse.
    harness.Click(500 + 110, 100 + 110);
    harness.Key(VK_DOWN);
    harness.Key(VK_RETURN);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 1) << "the list took the arrow";
    EXPECT_EQ(GetFocus(), typing ? other_input : list) << "the list closed";
    DestroyWindow(dialog);
  }
  DestroyWindow(top);
}

TEST_F(ComplexControls, ComboDropsSelectsAndCloses) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 30), &parent_, 5));
  for (const char16_t* t : {u"1", u"11", u"88"}) combo.AddString(t);
  combo.SetItemData(2, 880);
  EXPECT_EQ(combo.SetCurSel(0), 0);
  EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), -1);
  combo.SetCurSel(0);
  EXPECT_EQ(combo.FindStringExact(-1, u"88"), 2);
  EXPECT_TRUE(Codes(WM_COMMAND).empty());  // programmatic selection does not notify

  POINT face = Screen(combo.m_hWnd, 5, 5);
  harness_.Click(face.x, face.y);
  ASSERT_TRUE(combo.GetDroppedState());
  HWND drop = platform::ctl::ComboDropList(combo.m_hWnd);
  ASSERT_NE(drop, nullptr);
  const int h = combo.GetItemHeight(0);
  POINT item = Screen(drop, 5, 1 + 2 * h + h / 2);
  harness_.MouseMove(item.x, item.y);
  harness_.Click(item.x, item.y);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 880u);
  CString text;
  combo.GetWindowText(text);
  EXPECT_EQ(text, CString(u"88"));
  EXPECT_EQ(Codes(WM_COMMAND),
            (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

  // A click outside the list closes it without a new selection.
  Events().clear();
  harness_.Click(face.x, face.y);
  POINT outside = Screen(parent_.m_hWnd, 300, 250);
  harness_.Click(outside.x, outside.y);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(Codes(WM_COMMAND), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComplexControls, ComboListOpensAndClosesFromTheKeyboardAndTheWheel) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                           CRect(10, 10, 110, 30), &parent_, 5));
  for (int i = 0; i < 12; ++i) combo.AddString(CString(u"item ") + CString(std::to_string(i).c_str()));
  combo.SetMinVisibleItems(4);
  combo.SetCurSel(0);
  combo.SetFocus();
  auto key = [&](UINT vk, UINT held = 0) {
    if (held) platform::wnd::InjectKey(held, true);
    platform::wnd::InjectKey(vk, true);
    platform::wnd::InjectKey(vk, false);
    if (held) platform::wnd::InjectKey(held, false);
    harness_.RunUntilIdle();
  };
  MSG escape{combo.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
  EXPECT_FALSE(combo.SendMessage(WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) &
               DLGC_WANTALLKEYS);  // closed: Escape is the dialog's

  struct Case {
    UINT open, held;     // the key that opens the list (with a key held)
    UINT moves;          // Down presses in the open list
    UINT close;          // the key that closes it
    int selected_after;  // the selection then
  } cases[] = {
      {VK_F4, 0, 2, VK_RETURN, 2},         // F4, two down, Enter chooses
      {VK_DOWN, VK_MENU, 1, VK_ESCAPE, 2},  // Alt+Down, one down, Escape keeps the old choice
      {VK_F4, 0, 1, VK_F4, 3},              // F4 again closes with the highlighted item
      {VK_DOWN, VK_MENU, 1, 0, 4},          // Alt+Up closes with it too (0: Alt+Up below)
  };
  for (const Case& c : cases) {
    key(c.open, c.held);
    ASSERT_TRUE(combo.GetDroppedState()) << c.open;
    HWND list = platform::ctl::ComboDropList(combo.m_hWnd);
    // A list on the desktop never becomes the active window.
    EXPECT_TRUE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & WS_CHILD, 0);
    escape.hwnd = combo.m_hWnd;
    EXPECT_TRUE(combo.SendMessage(WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)) &
                DLGC_WANTALLKEYS);  // open: Escape closes the list, not the dialog
    for (UINT i = 0; i < c.moves; ++i) key(VK_DOWN);
    if (c.close) key(c.close);
    else key(VK_UP, VK_MENU);
    EXPECT_FALSE(combo.GetDroppedState()) << c.close;
    EXPECT_EQ(combo.GetCurSel(), c.selected_after) << c.close;
  }

  // The wheel turns the open list; a click outside closes it without a choice.
  key(VK_F4);
  HWND list = platform::ctl::ComboDropList(combo.m_hWnd);
  ASSERT_NE(list, nullptr);
  POINT over = Screen(list, 5, 5);
  // The list opened with the chosen item (4) first; two notches down show item 6 first.
  harness_.Wheel(over.x, over.y, -2 * WHEEL_DELTA);
  harness_.MouseMove(over.x, over.y);
  harness_.Click(over.x, over.y);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 6);
  key(VK_F4);
  POINT outside = Screen(parent_.m_hWnd, 300, 250);
  harness_.Click(outside.x, outside.y);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 6);
}

TEST_F(ComplexControls, DropDownBoxIsItsFieldAndTheGivenHeightIsTheList) {
  // Created, and later moved, with room for the list below the field: the window stays as tall
  // as the field, and the list shows every item up to the minimum visible count, or the rows
  // that room holds when they are more.
  for (DWORD kind : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | kind, CRect(10, 10, 110, 110), &parent_, 5));
    for (int i = 0; i < 12; ++i) combo.AddString(CString(std::to_string(i).c_str()));
    const int h = combo.GetItemHeight(0);
    const int field = combo.GetItemHeight(-1) + 6;
    CRect rc;
    combo.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), field) << kind;
    auto rows_in = [&](int asked) { return (asked - field - 2) / h; };
    auto dropped_rows = [&] {
      combo.ShowDropDown(TRUE);
      CRect list;
      ::GetWindowRect(platform::ctl::ComboDropList(combo.m_hWnd), &list);
      combo.ShowDropDown(FALSE);
      EXPECT_EQ(list.top, rc.bottom);
      return (list.Height() - 2) / h;
    };
    EXPECT_EQ(dropped_rows(), 12) << kind << ": a height laid out for fewer rows hid items";
    combo.SetMinVisibleItems(3);
    EXPECT_EQ(dropped_rows(), rows_in(100)) << kind;
    combo.MoveWindow(10, 40, 100, 160);
    combo.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), field) << kind;
    EXPECT_EQ(dropped_rows(), rows_in(160)) << kind;
    // The selection field's own height sets the window's; the list's items keep theirs.
    combo.SetItemHeight(-1, 14);
    combo.GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 20) << kind;
    EXPECT_EQ(combo.GetItemHeight(0), h);
    // A box given no room for a list shows its minimum visible count.
    combo.MoveWindow(10, 40, 100, 10);
    EXPECT_EQ(dropped_rows(), 3) << kind;
  }
  // In the edit field a typed key replaces the chosen item's text; the next ones add to it.
  CComboBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(10, 10, 110, 110), &parent_, 6));
  for (const char16_t* t : {u"1", u"520"}) box.AddString(t);
  box.SetCurSel(1);
  for (UINT ch : {UINT(u'4'), UINT(u'2'), UINT(VK_BACK), UINT(u'7')}) box.SendMessage(WM_CHAR, ch);
  CString typed;
  box.GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"47"));
  EXPECT_EQ(box.GetCurSel(), -1);
  // A click on the text is for typing; the arrow drops the list, and with it open what is typed
  // stands when Enter closes it.
  CRect face;
  box.GetClientRect(&face);
  box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_FALSE(box.GetDroppedState());
  box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(face.right - 3, 5));
  ASSERT_TRUE(box.GetDroppedState());
  box.SendMessage(WM_CHAR, u'9');
  box.SendMessage(WM_KEYDOWN, VK_RETURN);
  EXPECT_FALSE(box.GetDroppedState());
  box.GetWindowText(typed);
  EXPECT_EQ(typed, CString(u"479"));
}

// A dropped list shows its items up to the minimum visible count and has a scroll bar beyond:
// from a box laid out with room for four rows, the last item is reached with the mouse alone,
// through the bar's lower arrow, its track or its dragged thumb.
TEST_F(ComplexControls, DroppedListReachesItsLastItemByTheMouse) {
  enum Way { kArrow, kTrack, kThumb };
  struct Case {
    int count;
    int min_visible;  // 0: as created
    Way way;
    int rows;  // rows the list shows
  } cases[] = {
      {1, 0, kArrow, 1},   {4, 0, kArrow, 4},   {10, 0, kArrow, 10}, {30, 0, kArrow, 30},
      {31, 0, kArrow, 30}, {60, 0, kTrack, 30}, {60, 0, kThumb, 30}, {10, 3, kArrow, 4},
      {10, 3, kThumb, 4},  {10, 3, kTrack, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, way " + std::to_string(c.way));
    CComboBox combo;
    // Ten pixels from the parent's top, with 80 pixels for the list as the gift dialogs give.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 110),
                             &parent_, 5));
    for (int i = 0; i < c.count; ++i) combo.AddString(CString(std::to_string(i + 1).c_str()));
    if (c.min_visible > 0) combo.SetMinVisibleItems(c.min_visible);
    combo.SetCurSel(0);
    CRect face;
    combo.GetWindowRect(&face);
    harness_.Click(face.right - 5, face.CenterPoint().y);
    ASSERT_TRUE(combo.GetDroppedState());
    HWND drop = platform::ctl::ComboDropList(combo.m_hWnd);
    CRect list;
    ::GetWindowRect(drop, &list);
    const int h = combo.GetItemHeight(0);
    EXPECT_EQ(list.Height(), c.rows * h + 2);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const bool has_bar = c.rows < c.count;
    const int bar_x = list.right - 1 - bar / 2;
    switch (c.way) {
      case kArrow:  // the lower arrow, once a row; without a bar the click chooses the last row
        for (int i = 0; i < c.count && combo.GetDroppedState(); ++i)
          harness_.Click(bar_x, list.bottom - 1 - bar / 3);
        break;
      case kTrack:  // the track below the thumb, a page a click
        for (int i = 0; i < c.count; ++i) harness_.Click(bar_x, list.bottom - 1 - bar - 2);
        break;
      case kThumb:  // the thumb, from the top of the track to far below the list
        harness_.MouseDown(bar_x, list.top + 1 + std::min(bar, (list.Height() - 2) / 3) + 2);
        harness_.MouseMove(bar_x, list.bottom + 200);
        harness_.MouseUp(bar_x, list.bottom + 200);
        break;
    }
    if (has_bar) {
      ASSERT_TRUE(combo.GetDroppedState()) << "the scroll bar closed the list";
      harness_.Click(list.left + 5, list.bottom - 1 - h / 2);  // the list's last row
    }
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), c.count - 1) << "the last item was not reached";
    combo.DestroyWindow();
  }
}

// A list longer than its rows follows the highlighted item the keys move to.
TEST_F(ComplexControls, DroppedListScrollsToTheItemTheKeysChoose) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 110, 30),
                           &parent_, 5));
  for (int i = 0; i < 10; ++i) combo.AddString(CString(std::to_string(i).c_str()));
  combo.SetMinVisibleItems(4);
  combo.SetCurSel(0);
  combo.SetFocus();
  combo.ShowDropDown(TRUE);
  for (int i = 0; i < 7; ++i) harness_.Key(VK_DOWN);
  CRect list;
  ::GetWindowRect(platform::ctl::ComboDropList(combo.m_hWnd), &list);
  // Item 7 is the highlighted one, in the last of the four rows.
  const int h = combo.GetItemHeight(0);
  harness_.Click(list.left + 5, list.bottom - 1 - h / 2);
  EXPECT_EQ(combo.GetCurSel(), 7);
}

TEST_F(ComplexControls, SliderDragSendsTrackPositionAndEnd) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 116, 20), &parent_, 3));
  slider.SetRange(0, 100);
  slider.SetPos(0);
  CRect thumb;
  slider.GetThumbRect(&thumb);
  POINT down = Screen(slider.m_hWnd, thumb.CenterPoint().x, 10);
  POINT mid = Screen(slider.m_hWnd, 58, 10), end = Screen(slider.m_hWnd, 500, 10);
  harness_.MouseDown(down.x, down.y);
  harness_.MouseMove(mid.x, mid.y);
  harness_.MouseMove(end.x, end.y);
  harness_.MouseUp(end.x, end.y);
  EXPECT_EQ(slider.GetPos(), 100);
  std::vector<std::pair<UINT, int>> got;
  for (const auto& e : Events())
    if (e.message == WM_HSCROLL) got.emplace_back(e.code, e.pos);
  EXPECT_EQ(got, (std::vector<std::pair<UINT, int>>{
                     {TB_THUMBTRACK, 50}, {TB_THUMBTRACK, 100}, {TB_THUMBPOSITION, 100}, {TB_ENDTRACK, 0}}));
}

TEST_F(ComplexControls, ScrollBarClampsAndSendsRequests) {
  CScrollBar bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 16, 200), &parent_, 4));
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
  bar.SetScrollInfo(&si);
  EXPECT_EQ(bar.GetScrollPos(), 90);  // nMax - nPage + 1
  EXPECT_EQ(bar.GetScrollLimit(), 90);
  POINT lower = Screen(bar.m_hWnd, 8, 195);
  harness_.Click(lower.x, lower.y);
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
}

}  // namespace
