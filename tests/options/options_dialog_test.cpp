// The options dialog: pages and list, apply and cancel, the avatar button and the picker.
#include "client/OptionMessages.h"
#include "tests/options/OptionsFixture.h"

namespace options_test {
namespace {

using OptionsDialogTest = OptionsTest;

int VisiblePages(COptionDlg& dlg) {
  int shown = 0;
  for (int page = 1; page <= COptionDlg::kPageCount; ++page)
    shown += dlg.PageWindow(page)->IsWindowVisible() ? 1 : 0;
  return shown;
}

TEST_F(OptionsDialogTest, OpensAtItsSizeOnPageOneWithEveryPageInItsArea) {
  CRect window;
  dlg_.GetWindowRect(&window);
  EXPECT_EQ(window.Width(), COptionDlg::kWidth);
  EXPECT_EQ(window.Height(), COptionDlg::kHeight);
  EXPECT_EQ(dlg_.page(), 1);
  EXPECT_TRUE(Visible(dlg_.profile_page()));
  EXPECT_EQ(VisiblePages(dlg_), 1);
  const RECT area = dialog_test::ChildRect(dlg_, COptionDlg::kFilesId);
  EXPECT_EQ(area.left, 130);
  EXPECT_EQ(area.top, 35);
  EXPECT_EQ(area.right - area.left, 440);
  EXPECT_EQ(area.bottom - area.top, 325);
  EXPECT_EQ(dlg_.option_list().items().size(), 8u);
  EXPECT_EQ(dlg_.option_list().items()[6].name, CString(u"修改密码"));
}

TEST_F(OptionsDialogTest, ListClicksShowTheirPageAndAClickBelowTheRowsChangesNothing) {
  COptionList& list = dlg_.option_list();
  Click(list, POINT{30, 2 * COptionList::kRowHeight + 5});
  EXPECT_EQ(dlg_.page(), 3);
  EXPECT_TRUE(Visible(dlg_.basic_page()));
  EXPECT_EQ(VisiblePages(dlg_), 1);
  EXPECT_EQ(list.selected(), 2);
  // Below the eighth row: no selection, no hover, the page stays.
  Click(list, POINT{30, 8 * COptionList::kRowHeight + 10});
  EXPECT_EQ(list.selected(), -1);
  EXPECT_EQ(list.hovered(), -1);
  EXPECT_EQ(dlg_.page(), 3);
  // A page outside the list shows nothing but still becomes current.
  dlg_.apply_button().EnableWindow(FALSE);
  dlg_.ShowPage(9);
  EXPECT_EQ(dlg_.page(), 9);
  EXPECT_EQ(VisiblePages(dlg_), 0);
  EXPECT_TRUE(dlg_.apply_button().IsWindowEnabled());
}

TEST_F(OptionsDialogTest, ApplyTellsTheLobbyEveryTimeAndDisablesOnlyWhenEveryPageTookItsValues) {
  Command(COptionDlg::kApplyId);
  EXPECT_EQ(Applied(), 1);
  EXPECT_FALSE(dlg_.apply_button().IsWindowEnabled());
  dlg_.ShowPage(2);
  EXPECT_TRUE(dlg_.apply_button().IsWindowEnabled());

  // A wrong old password: the other pages are still applied and the lobby still told.
  dlg_.ShowPage(7);
  CPwdsafePage& pwd = dlg_.password_page();
  Click(pwd, pwd.mark_rect().CenterPoint());
  pwd.field(CPwdsafePage::kOldId).SetWindowText(u"wrong");
  dlg_.profile_page().nickname().SetWindowText(u"新名字");
  Command(COptionDlg::kApplyId);
  EXPECT_EQ(Applied(), 2);
  EXPECT_TRUE(dlg_.apply_button().IsWindowEnabled());
  EXPECT_EQ(dlg_.user_info().nick, CString(u"新名字"));
  EXPECT_EQ(dlg_.user_info().accountText, CString(u"旧密码1"));

  // Without the lobby's settings the system page cannot apply.
  dlg_.SetSettings(nullptr);
  pwd.field(CPwdsafePage::kOldId).SetWindowText(u"");
  Command(COptionDlg::kApplyId);
  EXPECT_TRUE(dlg_.apply_button().IsWindowEnabled());
}

TEST_F(OptionsDialogTest, CancelAppliesNothingHidesAndEmptiesThePasswordFields) {
  dlg_.ShowPage(7);
  CPwdsafePage& pwd = dlg_.password_page();
  Click(pwd, pwd.mark_rect().CenterPoint());
  pwd.field(CPwdsafePage::kOldId).SetWindowText(u"旧密码1");
  pwd.field(CPwdsafePage::kNewId).SetWindowText(u"secret2");
  dlg_.profile_page().nickname().SetWindowText(u"不该保存");
  Command(COptionDlg::kCancelId);
  EXPECT_EQ(Applied(), 0);
  EXPECT_FALSE(dlg_.IsWindowVisible());
  EXPECT_EQ(dlg_.page(), 1);
  EXPECT_EQ(dlg_.user_info().nick, CString(u"小明"));
  for (UINT id : {CPwdsafePage::kOldId, CPwdsafePage::kNewId, CPwdsafePage::kConfirmId})
    EXPECT_EQ(pwd.field(id).GetWindowTextLength(), 0) << id;
  // OK applies, then hides on page 1.
  Open(MakeUser(7));
  dlg_.ShowPage(3);
  Command(COptionDlg::kOkId);
  EXPECT_EQ(Applied(), 1);
  EXPECT_FALSE(dlg_.IsWindowVisible());
  EXPECT_EQ(dlg_.page(), 1);
}

TEST_F(OptionsDialogTest, GuestsAndRegisteredUsersCannotChangeTheirAvatar) {
  const struct {
    int level;
    BOOL enabled;
  } cases[] = {{0, FALSE}, {1, FALSE}, {2, TRUE}, {7, TRUE}};
  for (const auto& c : cases) {
    Open(MakeUser(c.level));
    EXPECT_EQ(dlg_.avatar_button().IsWindowEnabled(), c.enabled) << c.level;
  }
}

TEST_F(OptionsDialogTest, ThePickerListsEachAvatarOnceAndTheChoiceWaitsForItsPicture) {
  CHeaderDlg& picker = dlg_.header_dlg();
  Command(COptionDlg::kAvatarId);
  ASSERT_TRUE(Visible(picker));
  EXPECT_EQ(picker.current_group(), 1);
  // "2" twice, "../1" and the missing "99" are left out.
  ASSERT_EQ(picker.grid().count(), 3);
  EXPECT_EQ(picker.grid().number_at(0), 1);
  EXPECT_EQ(picker.grid().number_at(1), 2);
  EXPECT_EQ(picker.grid().number_at(2), 3);
  SavedPicture picture(harness_, picker, "options_avatar_picker");
  EXPECT_TRUE(picture.ok());

  // The third tab, then closing and opening again: back on the first group.
  picker.SendMessage(WM_COMMAND, CHeaderDlg::kZodiacTabId, 0);
  EXPECT_EQ(picker.grid().count(), 2);
  Command(COptionDlg::kAvatarId);
  EXPECT_FALSE(Visible(picker));
  Command(COptionDlg::kAvatarId);
  EXPECT_EQ(picker.current_group(), 1);

  // A click on the third cell: the picker hides, the dialog takes the number.
  Click(picker.grid(), POINT{2 * CHeaderPage::kCellSize + 30, 30});
  EXPECT_FALSE(Visible(picker));
  EXPECT_EQ(dlg_.user_info().headIndex, 3);
  // A number without a picture changes nothing.
  dlg_.SendMessage(WM_ITEM_CHOSEN, 0, 4321);
  dlg_.SendMessage(WM_ITEM_CHOSEN, 0, -1);
  EXPECT_EQ(dlg_.user_info().headIndex, 3);

  // Losing activation hides it.
  Command(COptionDlg::kAvatarId);
  ASSERT_TRUE(Visible(picker));
  picker.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(Visible(picker));
}

TEST_F(OptionsDialogTest, PicturesOfEveryBuiltPage) {
  const struct {
    int page;
    const char* name;
  } pages[] = {{1, "options_profile"},
               {2, "options_files"},
               {3, "options_system"},
               {7, "options_password"},
               {8, "options_protection"}};
  for (const auto& p : pages) {
    dlg_.ShowPage(p.page);
    harness_.RunUntilIdle();
    SavedPicture picture(harness_, dlg_, p.name);
    ASSERT_TRUE(picture.ok()) << p.name;
    // The page area is white inside its frame line.
    EXPECT_EQ(picture.Pixel(300, 340), RGB(255, 255, 255)) << p.name;
  }
}

}  // namespace
}  // namespace options_test
