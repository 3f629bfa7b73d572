// The account combo headless: popup heights and scrolling, replacing items, choosing and
// deleting from the list (the delete mark only on the hovered row), and the avatar of typed
// accounts. Notifications carry heap copies of the account text.
#include "lobby/CComboxList.h"

#include <gtest/gtest.h>

#include "lobby/LobbyMessages.h"
#include "shell/FileUtil.h"
#include "tests/app/LoginTestSupport.h"
#include "ui/CSkinScrollWnd.h"

namespace {

using dialog_test::Posted;
using dialog_test::RecordingWindow;

// The combo sits in a recording window that stands in for the login dialog. What the combo reports
// arrives there as WM_ACCOUNT_LIST_NOTIFY, with the kind in the WPARAM (0 to delete an account, 1
// for the account now in the field) and the text in the LPARAM.
class ComboTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    ASSERT_TRUE(parent_.Make());
    parent_.MoveWindow(100, 100, 300, 300, FALSE);
    ASSERT_TRUE(combo_.CreateCombo(CRect(10, 10, 195, 34), &parent_, 3408));
    harness_.RunUntilIdle();
    // Creating the windows produces messages of its own; they are dropped so that each test sees
    // only what it caused.
    parent_.received.clear();
  }
  // The accounts of the notifications the parent received, in order, freed here.
  std::vector<std::pair<WPARAM, CString>> TakeNotifications() {
    std::vector<std::pair<WPARAM, CString>> out;
    for (const Posted& p : parent_.received)
      if (p.message == WM_ACCOUNT_LIST_NOTIFY) {
        // The text is copied before it is freed. Whoever receives a notification owns its text, so
        // each one must be freed exactly once.
        out.emplace_back(p.wparam, CString(HostText(p.lparam)));
        FreeHostText(p.lparam);
      }
    // The recorded LPARAMs now point to freed memory, so they must not remain for a second call to
    // find.
    parent_.received.clear();
    return out;
  }
  // Accounts are named "0", "1" and so on in the order added, so in a fresh list the name of an
  // account is also its row.
  void AddAccounts(int n) {
    for (int i = 0; i < n; ++i)
      combo_.AddItem(ComboAccountItem{u"nick", CString(std::to_string(i).c_str()), u"", u""});
  }
  // Sends the command that a click on the drop button would send. It toggles: the first call opens
  // the list and the next one closes it.
  void Drop() {
    combo_.SendMessage(
        WM_COMMAND, MAKEWPARAM(CComboxList::kDropButtonId, BN_CLICKED),
        reinterpret_cast<LPARAM>(::GetDlgItem(combo_.m_hWnd, CComboxList::kDropButtonId)));
    harness_.RunUntilIdle();
  }
  void TearDown() override {
    // Frees the texts of notifications that a test did not look at.
    TakeNotifications();
    dialog_test::DialogTest::TearDown();
  }
  // Declared before the combo so that it is destroyed after it; members go in reverse order, and
  // the child must not outlive its parent object.
  RecordingWindow parent_;
  CComboxList combo_;
};

TEST_F(ComboTest, PopupHeightFollowsTheNumberOfAccounts) {
  struct Case {
    int accounts;
    bool shown;
    int height;
    bool scrolling;
  };
  // Each row adds 48 pixels to a fixed 2: 1 * 48 + 2 = 50, 2 * 48 + 2 = 98, 3 * 48 + 2 = 146. A
  // fourth account no longer adds height and turns scrolling on instead.
  const Case cases[] = {{0, false, 0, false},
                        {1, true, 50, false},
                        {2, true, 98, false},
                        {3, true, 146, false},
                        {4, true, 146, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accounts);
    // Clears what the previous case added. Items are matched by account alone, as the nickname
    // here is empty, and removing an account that is not in the list must do nothing.
    for (int i = 0; i < 5; ++i)
      combo_.RemoveItem(ComboAccountItem{u"", CString(std::to_string(i).c_str()), u"", u""});
    AddAccounts(c.accounts);
    Drop();
    CComListDlg& popup = combo_.popup();
    EXPECT_EQ(popup.IsWindowVisible() != FALSE, c.shown);
    if (!c.shown) continue;
    CRect rect, field;
    popup.GetWindowRect(&rect);
    combo_.GetWindowRect(&field);
    // The list hangs directly under the field and has exactly its width.
    EXPECT_EQ(rect, CRect(field.left, field.bottom, field.right, field.bottom + c.height));
    EXPECT_EQ(popup.page().m_bScroll != FALSE, c.scrolling);
    Drop();  // a second press closes it
    EXPECT_FALSE(popup.IsWindowVisible());
  }
}

TEST_F(ComboTest, TheFourthAccountIsReachedThroughTheSkinnedScrollBar) {
  parent_.ShowWindow(SW_SHOW);
  AddAccounts(4);
  Drop();
  CComListDlg& popup = combo_.popup();
  ASSERT_TRUE(popup.IsWindowVisible());
  CSkinScrollWnd* frame = popup.scroll_frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  ASSERT_TRUE(frame->m_sbVert.IsWindowVisible()) << "a bar shows there is more below";
  CComListPage& page = popup.page();
  CRect view;
  page.GetClientRect(&view);
  CRect bar;
  frame->m_sbVert.GetWindowRect(&bar);
  CRect shown;
  frame->GetWindowRect(&shown);
  EXPECT_GE(bar.left, shown.left);
  EXPECT_LE(bar.right, shown.right);
  EXPECT_GT(page.GetItemRect(3).bottom, view.bottom) << "the fourth row starts out of sight";
  // Presses on the bar's lower arrow bring the fourth row whole into the list.
  for (int i = 0; i < 6; ++i) {
    // GetWindowRect gives screen coordinates, which Click takes. Three pixels above the bottom
    // edge lies inside the arrow.
    harness_.Click(bar.left + bar.Width() / 2, bar.bottom - 3);
    harness_.RunUntilIdle();
  }
  // Item rectangles move with the scroll position, so the row has to be asked for again; before
  // the clicks its bottom lay below the view.
  const CRect fourth = page.GetItemRect(3);
  EXPECT_GE(fourth.top, view.top);
  EXPECT_LE(fourth.bottom, view.bottom);
  EXPECT_TRUE(popup.IsWindowVisible()) << "scrolling keeps the list open";
}

TEST_F(ComboTest, PopupClosesWhenItLosesActivation) {
  AddAccounts(2);
  Drop();
  ASSERT_TRUE(combo_.popup().IsWindowVisible());
  dialog_test::RecordingWindow other;
  ASSERT_TRUE(other.Make());
  other.ShowWindow(SW_SHOW);
  ::SetActiveWindow(other.m_hWnd);
  harness_.RunUntilIdle();
  EXPECT_FALSE(combo_.popup().IsWindowVisible());
}

TEST_F(ComboTest, AnAccountAddedAgainReplacesTheOldItemAtTheEnd) {
  AddAccounts(3);
  // Account "0" starts in row 0. Adding it again with another nickname removes that row and
  // appends the new one, so the count stays at 3 and the item is now in row 2.
  combo_.AddItem(ComboAccountItem{u"new nick", u"0", u"pw", u""});
  CComListPage& page = combo_.popup().page();
  ASSERT_EQ(page.GetCount(), 3);
  EXPECT_EQ(page.GetItem(2)->account, CString(u"0"));
  EXPECT_EQ(page.GetItem(2)->nickname, CString(u"new nick"));
  combo_.SelectItem(2);
  combo_.SelectItem(7);  // out of range: nothing
  EXPECT_EQ(combo_.GetText(), CString(u"0"));
}

TEST_F(ComboTest, ChoosingAndDeletingFromTheList) {
  AddAccounts(2);
  Drop();
  CComListPage& page = combo_.popup().page();
  // The same point serves both clicks below, so the hover state is the only difference between
  // them.
  const CRect mark = page.DeleteMarkRect(1);
  // A click where the delete mark of a row that is not hovered would be does nothing.
  page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mark.left + 2, mark.top + 2));
  harness_.RunUntilIdle();
  EXPECT_TRUE(TakeNotifications().empty());
  // Hovered, the same click asks to delete that account.
  page.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(mark.left + 2, mark.top + 2));
  EXPECT_EQ(page.hover(), 1);
  page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mark.left + 2, mark.top + 2));
  harness_.RunUntilIdle();
  EXPECT_EQ(TakeNotifications(), (std::vector<std::pair<WPARAM, CString>>{{0, u"1"}}));
  EXPECT_FALSE(combo_.popup().IsWindowVisible());

  // Elsewhere in a row: the account is chosen and shown in the field.
  Drop();
  const CRect row0 = page.GetItemRect(0);
  page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row0.left + 10, row0.top + 10));
  harness_.RunUntilIdle();
  EXPECT_EQ(combo_.GetText(), CString(u"0"));
  const auto notes = TakeNotifications();
  ASSERT_FALSE(notes.empty());
  // Choosing a row may notify more than once, since the field's text changes too. The number is
  // left open, but each notification must name the chosen account.
  for (const auto& note : notes) EXPECT_EQ(note, (std::pair<WPARAM, CString>{1, u"0"}));
}

TEST_F(ComboTest, TypedAccountsShowTheirAvatarOrTheDefault) {
  combo_.AddItem(ComboAccountItem{u"n", u"demo", u"", u"C:\\site\\imageheader\\3.bmp"});
  combo_.SetText(u"demo");
  harness_.RunUntilIdle();
  // The field shows a variant of the stored picture: "-1" goes in before the extension, so 3.bmp
  // becomes 3-1.bmp.
  EXPECT_EQ(combo_.shown_avatar(), CString(u"C:\\site\\imageheader\\3-1.bmp"));
  // One letter more than a known account must not match it; the whole text is compared, not its
  // beginning.
  combo_.SetText(u"demox");
  harness_.RunUntilIdle();
  // Only the last 20 characters are compared, exactly the length of the expected tail, because the
  // folder in front depends on where the skin lies.
  EXPECT_EQ(combo_.shown_avatar().Right(20), CString(u"/imageheader/0-1.bmp"));
  EXPECT_TRUE(FileExists(combo_.shown_avatar())) << "the default skin has the default avatar";
  EXPECT_EQ(TakeNotifications(),
            (std::vector<std::pair<WPARAM, CString>>{{1, u"demo"}, {1, u"demox"}}));
  combo_.EnableInput(FALSE);
  EXPECT_FALSE(combo_.edit().IsWindowEnabled());
}

}  // namespace
