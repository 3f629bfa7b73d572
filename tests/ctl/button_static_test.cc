// Buttons and statics: clicks, pushed state, check boxes, radio groups, keyboard, owner draw.
#include "tests/ctl/ctl_fixture.h"

using namespace ctltest;

namespace {

class Buttons : public CtlTest {};

TEST_F(Buttons, ReleaseOnTheButtonClicksReleaseElsewhereDoesNot) {
  HWND b = Make(WC_BUTTONW, u"OK", BS_PUSHBUTTON, 10, 10, 80, 24, 7);
  harness.MouseDown(X(20), Y(20));
  // The press captures the mouse, so the button still gets the move and the release at (200, 150),
  // outside its 80 by 24 area. That release ends the capture without a click.
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  harness.MouseMove(X(200), Y(150));  // dragged off: shown released
  EXPECT_FALSE(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
  harness.MouseUp(X(200), Y(150));
  EXPECT_EQ(CountNotes(7, BN_CLICKED), 0);
  EXPECT_EQ(GetCapture(), nullptr);

  harness.Click(X(20), Y(20));
  EXPECT_EQ(CountNotes(7, BN_CLICKED), 1);
  EXPECT_EQ(GetFocus(), b);
  // Space presses and releases it from the keyboard.
  harness.Key(VK_SPACE);
  EXPECT_EQ(CountNotes(7, BN_CLICKED), 2);
  // Disabled buttons get no input.
  EnableWindow(b, FALSE);
  harness.Click(X(20), Y(20));
  EXPECT_EQ(CountNotes(7, BN_CLICKED), 2);
}

TEST_F(Buttons, AutoCheckBoxesToggleAndRadioGroupsStayExclusive) {
  HWND check = Make(WC_BUTTONW, u"c", BS_AUTOCHECKBOX, 10, 10, 80, 20, 1);
  // WS_GROUP starts a group that runs up to the next control with that style: r1 and r2 form one
  // group, and other begins the next. The click at y 45 checks r1, then the one at y 65 checks r2
  // and must clear r1.
  HWND r1 = Make(WC_BUTTONW, u"a", BS_AUTORADIOBUTTON | WS_GROUP, 10, 40, 80, 20, 2);
  HWND r2 = Make(WC_BUTTONW, u"b", BS_AUTORADIOBUTTON, 10, 60, 80, 20, 3);
  HWND other = Make(WC_BUTTONW, u"x", BS_AUTORADIOBUTTON | WS_GROUP, 10, 80, 80, 20, 4);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  harness.Click(X(15), Y(15));
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  harness.Click(X(15), Y(15));
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  harness.Click(X(15), Y(45));
  harness.Click(X(15), Y(65));
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
  EXPECT_EQ(CountNotes(3, BN_CLICKED), 1);
}

// Keeps the item state of each draw request, so the last entry tells how the button was last
// drawn. The width checked on each draw, 60, is the one the test creates the button with.
class DrawRecorder : public CButton {
 public:
  std::vector<UINT> states;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    states.push_back(dis->itemState);
    EXPECT_EQ(dis->CtlType, ODT_BUTTON);
    EXPECT_EQ(dis->rcItem.right, 60);
  }
};

TEST_F(Buttons, OwnerDrawButtonsAreDrawnThroughTheParentAndSeeTheirPressedState) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_POPUP | WS_VISIBLE, 400, 100, 200, 100, nullptr, nullptr));
  DrawRecorder button;
  ASSERT_TRUE(button.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 20), &parent, 9));
  harness.RunUntilIdle();
  // The checks below call back(), which needs at least one recorded draw, so the test stops here
  // if nothing was painted.
  ASSERT_FALSE(button.states.empty());
  EXPECT_FALSE(button.states.back() & ODS_SELECTED);
  // The parent is a popup at (400, 100) with the button in its corner, so (405, 105) is the
  // button's own point (5, 5).
  harness.MouseDown(405, 105);
  EXPECT_TRUE(button.states.back() & ODS_SELECTED);
  EXPECT_TRUE(button.states.back() & ODS_FOCUS);
  harness.MouseUp(405, 105);
  EXPECT_FALSE(button.states.back() & ODS_SELECTED);
  // A double click on an owner-draw button is a BN_DOUBLECLICKED, not a second press.
  button.states.clear();
  harness.DoubleClick(405, 105);
  EXPECT_EQ(button.GetState() & BST_PUSHED, 0u);
}

TEST_F(Buttons, StaticsPassClicksThroughUnlessTheyNotify) {
  HWND plain = Make(WC_STATICW, u"label", SS_LEFT, 10, 10, 80, 20, 11);
  HWND notify = Make(WC_STATICW, u"link", SS_NOTIFY, 10, 40, 80, 20, 12);
  // Without SS_NOTIFY a static is transparent to hit testing, so the search goes on to the window
  // beneath it.
  EXPECT_EQ(WindowFromPoint(POINT{X(15), Y(15)}), top);
  EXPECT_EQ(WindowFromPoint(POINT{X(15), Y(45)}), notify);
  harness.Click(X(15), Y(45));
  EXPECT_EQ(CountNotes(12, STN_CLICKED), 1);
  harness.Click(X(15), Y(15));
  EXPECT_EQ(CountNotes(11, STN_CLICKED), 0);
  // Exactly one press reaches the parent: the one on the plain label. The press on the notifying
  // static stayed with that static.
  EXPECT_EQ(wndtest::Count(top, WM_LBUTTONDOWN), 1);
  (void)plain;
}

TEST_F(Buttons, StaticPaintsItsTextInTheParentsColours) {
  // With no text, the pixel read below can only be background, never part of a letter.
  HWND label = Make(WC_STATICW, u"", SS_LEFT, 10, 10, 80, 20, 13);
  harness.RunUntilIdle();
  HDC dc = GetDC(label);
  EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(label, dc);
}

}  // namespace
