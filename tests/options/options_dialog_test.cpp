// The options dialog: pages and list, apply and cancel, the avatar button and the picker.
#include <algorithm>
#include <tuple>
#include <vector>

#include "client/OptionMessages.h"
#include "platform/ctl/tooltip_window.h"
#include "shell/CEnvConfig.h"
#include "shell/Singleton.h"
#include "tests/options/OptionsFixture.h"
#include "ui/CSkinScrollWnd.h"
#include "ui/SkinPaths.h"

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
  // Once drawn, the desktop names it as its caption does.
  dlg_.ShowWindow(SW_SHOW);
  dlg_.UpdateWindow();
  harness_.RunUntilIdle();
  CString title;
  dlg_.GetWindowText(title);
  EXPECT_EQ(title, CString(u"个人设置"));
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

// The button is disabled for them, and the pointer resting on it says why.
TEST_F(OptionsDialogTest, GuestsAndRegisteredUsersCannotChangeTheirAvatar) {
  platform::ctl::ShowToolTipWindows(true);
  struct Hide {
    ~Hide() { platform::ctl::ShowToolTipWindows(false); }
  } hide;
  const struct {
    int level;
    BOOL enabled;
  } cases[] = {{0, FALSE}, {1, FALSE}, {2, TRUE}, {7, TRUE}, {1, FALSE}};
  for (const auto& c : cases) {
    Open(MakeUser(c.level));
    CSkinButton& button = dlg_.avatar_button();
    EXPECT_EQ(button.IsWindowEnabled(), c.enabled) << c.level;
    CRect place;
    button.GetWindowRect(&place);
    harness_.MouseMove(place.left - 20, place.bottom + 60);
    harness_.Advance(1000);
    harness_.MouseMove(place.CenterPoint().x, place.CenterPoint().y);
    harness_.Advance(1000);
    const auto* tip = platform::ctl::GetToolTipRecord(dlg_.avatar_tip().m_hWnd);
    ASSERT_NE(tip, nullptr);
    if (c.enabled)
      EXPECT_TRUE(tip->shown_text.IsEmpty()) << c.level;
    else
      EXPECT_NE(tip->shown_text.Find(u"注册用户和游客不能更改头像"), -1) << c.level;
    harness_.MouseMove(place.left - 20, place.bottom + 60);
    harness_.Advance(1000);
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

TEST_F(OptionsDialogTest, TheDefaultSitesZodiacTabShowsTwelveAvatarsWithTheSkinsScrollBar) {
  ASSERT_TRUE(heads_.Load(GetSkinRootFolder() + Singleton<CEnvConfig>::Instance()->GetSkinPath() +
                          u"/imageheader/imageheader.xml"));
  CHeaderDlg& picker = dlg_.header_dlg();
  Click(dlg_, dialog_test::ChildCentre(dlg_, COptionDlg::kAvatarId));
  ASSERT_TRUE(Visible(picker));
  Click(picker, dialog_test::ChildCentre(picker, CHeaderDlg::kZodiacTabId));
  EXPECT_EQ(picker.current_group(), 3);
  ASSERT_EQ(picker.grid().count(), 12);  // every zodiac picture loads
  CSkinScrollWnd* frame = CSkinScrollWnd::FromControl(picker.grid().m_hWnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  SavedPicture picture(harness_, picker, "options_avatar_zodiac");
  ASSERT_TRUE(picture.ok());
  // Three rows of four do not fit in the grid's 148 pixels: the skin's bar is drawn at the right
  // edge, not the white grid.
  EXPECT_NE(picture.Pixel(260 - 2 - 8, 100), RGB(255, 255, 255));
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
  const auto dark = [](COLORREF c) {
    return GetRValue(c) < 120 && GetGValue(c) < 120 && GetBValue(c) < 120;
  };
  const auto drawn = [](COLORREF c) { return c != RGB(255, 255, 255); };
  const auto empty = [](const RECT& r) { return r.right <= r.left; };
  std::vector<std::tuple<LONG, LONG, LONG, LONG>> contents;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    dlg_.ShowPage(p.page);
    harness_.RunUntilIdle();
    SavedPicture picture(harness_, dlg_, p.name);
    ASSERT_TRUE(picture.ok());
    // The page area is white inside its frame line, below whatever the page draws.
    EXPECT_EQ(picture.Pixel(300, 340), RGB(255, 255, 255));
    // Every page starts with a heading or its first line in the upper part of its area.
    EXPECT_FALSE(empty(picture.InkBox(RECT{140, 40, 560, 120}, dark))) << "no heading: " << p.name;
    // The avatar and the three buttons below the pages stay drawn whatever the page.
    EXPECT_FALSE(empty(picture.InkBox(RECT{39, 47, 93, 101}, drawn))) << "no avatar";
    for (const RECT& button :
         {RECT{330, 365, 400, 387}, RECT{405, 365, 475, 387}, RECT{480, 365, 550, 387}})
      EXPECT_FALSE(empty(picture.InkBox(button, dark))) << "a button without its caption";
    // What the page draws is its own: no two pages leave the same ink in the area.
    const RECT ink = picture.InkBox(RECT{131, 36, 569, 359}, dark);
    contents.emplace_back(ink.left, ink.top, ink.right, ink.bottom);
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(std::adjacent_find(contents.begin(), contents.end()), contents.end())
      << "two pages drew the same thing";
}

}  // namespace
}  // namespace options_test
