// The popup menu shown in windows of its own: choosing by mouse through a submenu, dismissing
// by a click outside, the opening click's release choosing nothing, and the keyboard.
#include "platform/ctl/popup_menu_window.h"

#include "platform/ctl/CMenu.h"
#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;
using platform::wnd::InjectKey;
using platform::wnd::InjectMouse;

namespace {

// At (150, 150) the first level is 120 wide: "复制" rows 153-175, a separator, the greyed
// "粘贴" 182-204, "更多" 204-226 whose submenu opens at x 270 with "甲" at rows 204-226.
class PopupMenuWindow : public CtlTest {
 protected:
  void SetUp() override {
    CtlTest::SetUp();
    platform::ctl::SetPopupMenuHook(platform::ctl::ShowPopupMenuWindow);
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 101, u"复制");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"粘贴");
    sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 201, u"甲");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"更多");
  }
  void TearDown() override {
    platform::ctl::SetPopupMenuHook({});
    DestroyMenu(menu);
    CtlTest::TearDown();
  }
  UINT Track() {
    return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, 150, 150, 0, top, nullptr));
  }
  static void Click(int x, int y) {
    InjectMouse(x, y, WM_MOUSEMOVE);
    InjectMouse(x, y, WM_LBUTTONDOWN);
    InjectMouse(x, y, WM_LBUTTONUP);
  }
  int InitPopupsFor(HMENU m) const {
    int n = 0;
    for (const auto& r : wndtest::Log())
      n += r.hwnd == top && r.msg == WM_INITMENUPOPUP && r.w == reinterpret_cast<WPARAM>(m);
    return n;
  }

  HMENU menu = nullptr;
  HMENU sub = nullptr;
};

TEST_F(PopupMenuWindow, HoverOpensTheSubmenuAndAClickChoosesItsItem) {
  harness.OnIdle([] { InjectMouse(160, 214, WM_MOUSEMOVE); });
  harness.OnIdle([] { Click(280, 214); });
  EXPECT_EQ(Track(), 201u);
  EXPECT_EQ(InitPopupsFor(sub), 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PopupMenuWindow, GreyedItemsAndTheOpeningReleaseChooseNothingAClickOutsideDismisses) {
  bool still_open_after_greyed = false;
  harness.OnIdle([] { InjectMouse(150, 150, WM_LBUTTONUP); });  // the opening click's release
  harness.OnIdle([] { Click(160, 192); });                      // greyed
  harness.OnIdle([&] {
    still_open_after_greyed = GetCapture() != nullptr;
    Click(20, 20);  // outside
  });
  EXPECT_EQ(Track(), 0u);
  EXPECT_TRUE(still_open_after_greyed);
}

TEST_F(PopupMenuWindow, KeysMoveTheLightPastSeparatorsAndChoose) {
  struct Case {
    std::vector<UINT> keys;
    UINT want;
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, 101},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, 201},
      {{VK_UP, VK_RIGHT, VK_LEFT, VK_ESCAPE}, 0},
      {{VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, 0},  // greyed: Enter does nothing
  };
  for (const Case& c : cases) {
    for (UINT key : c.keys)
      harness.OnIdle([key] {
        InjectKey(key, true);
        InjectKey(key, false);
      });
    EXPECT_EQ(Track(), c.want) << c.keys.size() << " keys";
  }
}

// A rectangle to leave uncovered: the menu goes below it, or above it where the screen ends
// below it (a tool row near the bottom of the screen).
TEST_F(PopupMenuWindow, TheExcludedRectangleStaysUncovered) {
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  const struct {
    RECT keep;
    POINT at;
    bool above;
  } cases[] = {
      {{100, 140, 400, 170}, {150, 150}, false},
      {{100, screen_h - 60, 400, screen_h - 30}, {150, screen_h - 50}, true},
  };
  for (const auto& c : cases) {
    RECT placed{};
    harness.OnIdle([&] {
      GetWindowRect(GetCapture(), &placed);
      InjectKey(VK_ESCAPE, true);
      InjectKey(VK_ESCAPE, false);
    });
    TPMPARAMS keep{sizeof(TPMPARAMS), c.keep};
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, c.at.x, c.at.y, top, &keep), 0);
    EXPECT_GT(placed.bottom, placed.top) << c.above;
    if (c.above)
      EXPECT_EQ(placed.bottom, c.keep.top);
    else
      EXPECT_EQ(placed.top, c.keep.bottom);
    EXPECT_EQ(placed.left, c.at.x);
  }
}

}  // namespace
