/*
 * Runs the exit dialog modally to check the result and the choice written through the caller's
 * pointer, then modelessly to check its layout and painting.
 */
#include "app/CExitDlg.h"

#include "tests/app/dialog_fixture.h"

namespace dialog_test {
namespace {

using ExitDlgTest = DialogTest;

TEST_F(ExitDlgTest, TheChoiceIsWrittenBeforeTheDialogEnds) {
  const struct {
    UINT button;  // 0: Escape
    int choice;
    INT_PTR result;
  } cases[] = {
      {CExitDlg::kCloseId, CExitDlg::kNoChoice, IDCANCEL},
      {CExitDlg::kChangeLoginId, CExitDlg::kChangeLogin, IDOK},
      {CExitDlg::kExitId, CExitDlg::kExit, IDOK},
      {0, 7, IDCANCEL},  // Escape leaves the caller's int as it was
  };
  for (const auto& c : cases) {
    // A starting value that differs from the choices the buttons are expected to write, so an
    // untouched int can be told from a written one.
    int choice = 7;
    CExitDlg dlg(&choice, nullptr);
    CRect window;
    // DoModal blocks, so the input is registered beforehand and runs once the dialog's loop is
    // idle. The window's rectangle is taken here too, because the window is gone when DoModal
    // returns.
    harness_.OnIdle([&] {
      dlg.GetWindowRect(&window);
      if (c.button == 0) {
        platform::wnd::InjectKey(VK_ESCAPE, true);
        platform::wnd::InjectKey(VK_ESCAPE, false);
      } else {
        ClickAt(dlg, ChildCentre(dlg, c.button));
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.result) << c.button;
    EXPECT_EQ(choice, c.choice) << c.button;
    EXPECT_FALSE(harness_.stuck());
    EXPECT_EQ(window.Width(), CExitDlg::kWidth);
    EXPECT_EQ(window.Height(), CExitDlg::kHeight);
  }
}

TEST_F(ExitDlgTest, PaintsItsFrameAndPictureButtons) {
  int choice = 0;
  CExitDlg dlg(&choice, nullptr);
  ASSERT_TRUE(dlg.Create(CExitDlg::kTemplateId));
  dlg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  const RECT change = ChildRect(dlg, CExitDlg::kChangeLoginId);
  const RECT exit = ChildRect(dlg, CExitDlg::kExitId);
  const RECT close = ChildRect(dlg, CExitDlg::kCloseId);
  EXPECT_EQ(change.left, 50);
  EXPECT_EQ(change.top, 50);
  EXPECT_EQ(exit.left, 190);
  EXPECT_EQ(exit.right - exit.left, 80);
  EXPECT_EQ(exit.bottom - exit.top, 84);
  EXPECT_EQ(close.left, CExitDlg::kWidth - 50);
  // The desktop names the dialog as its painted title does.
  CString title;
  dlg.GetWindowText(title);
  EXPECT_EQ(title, CString(u"系统提示"));
  SavedPicture picture(harness_, dlg, "exit_dialog");
  ASSERT_TRUE(picture.ok());
  // The corners are cut (magenta in the frame picture) and the caption band is drawn.
  EXPECT_NE(picture.Pixel(160, 150), picture.Pixel(160, 10));
  dlg.DestroyWindow();
}

}  // namespace
}  // namespace dialog_test
