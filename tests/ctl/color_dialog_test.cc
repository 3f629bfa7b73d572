// The colour dialog without a hook: the chooser runs modally over a disabled owner, a clicked
// swatch is the answer on OK, and Cancel leaves the colour the dialog was given.
#include <gtest/gtest.h>

#include "platform/ctl/CColorDialog.h"
#include "platform/wnd/test_harness.h"

namespace {

TEST(ColorDialog, ChooserAnswersTheClickedSwatchOrCancels) {
  platform::wnd::Harness harness;
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr));
  bool owner_disabled = false;
  auto answer = [&](UINT command, bool click) {
    harness.OnIdle([&, command, click] {
      const HWND chooser = GetActiveWindow();
      owner_disabled = !owner.IsWindowEnabled();
      if (chooser == nullptr || chooser == owner.m_hWnd) return;
      if (click) SendMessageW(chooser, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(22, 22));
      SendMessageW(chooser, WM_COMMAND, command, 0);
    });
  };

  answer(IDOK, true);
  CColorDialog chosen(RGB(1, 2, 3), 0, &owner);
  EXPECT_EQ(chosen.DoModal(), IDOK);
  EXPECT_EQ(chosen.GetColor(), RGB(255, 159, 159));  // the first swatch: light red
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(owner.IsWindowEnabled());

  answer(IDCANCEL, true);
  CColorDialog cancelled(RGB(1, 2, 3), 0, &owner);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 2, 3));
  EXPECT_FALSE(harness.stuck());
}

}  // namespace
