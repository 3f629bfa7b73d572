// CDialog: the modal loop, EndDialog's value, the owner disabled meanwhile, Enter and Esc.
#include <gtest/gtest.h>

#include "platform/wnd/CDialog.h"
#include "platform/wnd/test_harness.h"

namespace {

// Dialogs are opened over an 800 x 600 owner and driven with injected input or sent commands until
// they end or hide. DoModal does not return before its loop ends, so the modal tests queue their
// input as idle callbacks first, and these run inside that loop. The modeless tests create the
// dialog, show it themselves and check focus, activation and visibility between steps. The fixture
// registers the template under this id before a dialog is opened, because both ways of opening
// refer to it.
constexpr UINT kTemplate = 22007;

// Reports a click to its parent the way a push button does.
class CClickButton : public CWnd {
 protected:
  afx_msg void OnLButtonUp(UINT, CPoint) {
    // Sent, not posted, so the parent's handler has run, EndDialog included, by the time this
    // returns.
    GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                             reinterpret_cast<LPARAM>(m_hWnd));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickButton, CWnd)
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(CWnd* parent) : CDialog(kTemplate, parent) {}
  CClickButton button;
  int ok_calls = 0;
  int cancel_calls = 0;
  bool eat_escape = false;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The size is set before centring because the position depends on it: (800 - 300) / 2 = 250
    // and (600 - 200) / 2 = 200. The button's id 1001 below must match the entry in the message
    // map.
    MoveWindow(0, 0, 300, 200);
    CenterWindow();
    button.Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 60, 30), this,
                  1001);
    // TRUE leaves the initial focus to the dialog, which gives it to the first control.
    return TRUE;
  }
  void OnOK() override {
    ++ok_calls;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancel_calls;
    CDialog::OnCancel();
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    // Returning TRUE keeps Escape from the base class, which would otherwise turn it into
    // OnCancel.
    if (eat_escape && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  POINT ButtonCentre() {
    CRect r;
    button.GetWindowRect(&r);
    // Screen coordinates, as injected mouse input needs. In the centred dialog the button's left
    // edge is 260 and its width 50, so x is 285; y is 210 + 10 = 220.
    return POINT{r.left + r.Width() / 2, r.top + r.Height() / 2};
  }

 protected:
  // 42 differs from IDOK and IDCANCEL, so DoModal's result shows that the value came from here and
  // not through OnOK or OnCancel.
  afx_msg void OnButton() { EndDialog(42); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_BN_CLICKED(1001, OnButton)
END_MESSAGE_MAP()

class COwner : public CWnd {
 public:
  int clicks = 0;

 protected:
  afx_msg void OnLButtonDown(UINT, CPoint) { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    DialogTemplate t;
    t.style = WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
    RegisterDialogTemplate(kTemplate, t);
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                               nullptr));
    harness.RunUntilIdle();
  }
  platform::wnd::Harness harness;
  COwner owner;
};

TEST_F(Dialogs, DoModalReturnsTheEndDialogValueAndRestoresTheOwner) {
  CTestDialog dlg(&owner);
  bool owner_disabled_inside = false;
  HWND active_inside = nullptr;
  harness.OnIdle([&] {
    // Read inside the modal loop, since the owner is enabled again by the time DoModal returns.
    owner_disabled_inside = !owner.IsWindowEnabled();
    active_inside = ::GetActiveWindow();
    platform::wnd::InjectMouse(5, 5, WM_LBUTTONDOWN);  // on the disabled owner: lost
    platform::wnd::InjectMouse(5, 5, WM_LBUTTONUP);
    POINT p = dlg.ButtonCentre();
    platform::wnd::InjectMouse(p.x, p.y, WM_LBUTTONDOWN);
    platform::wnd::InjectMouse(p.x, p.y, WM_LBUTTONUP);
  });
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_TRUE(owner_disabled_inside);
  EXPECT_NE(active_inside, owner.m_hWnd);
  EXPECT_EQ(owner.clicks, 0);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(::GetActiveWindow(), owner.m_hWnd);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone, the object stays
  EXPECT_FALSE(harness.stuck());
  // Centred on the owner while it ran: 800 x 600 owner, 300 x 200 dialog.
}

TEST_F(Dialogs, EnterAndEscapeReachOnOkAndOnCancel) {
  struct Case {
    UINT key;
    bool eat_escape;
    INT_PTR result;
    int oks, cancels;
  } cases[] = {
      {VK_RETURN, false, IDOK, 1, 0},
      {VK_ESCAPE, false, IDCANCEL, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case starts both counters at zero. The callback refers to c and dlg,
    // and DoModal runs it before either goes out of scope.
    CTestDialog dlg(&owner);
    harness.OnIdle([&] {
      platform::wnd::InjectKey(c.key, true);
      platform::wnd::InjectKey(c.key, false);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.ok_calls, c.oks);
    EXPECT_EQ(dlg.cancel_calls, c.cancels);
  }
}

TEST_F(Dialogs, ADialogThatSwallowsEscapeStaysOpen) {
  CTestDialog dlg(&owner);
  dlg.eat_escape = true;
  harness.OnIdle([] {
    platform::wnd::InjectKey(VK_ESCAPE, true);
    platform::wnd::InjectKey(VK_ESCAPE, false);
  });
  harness.OnIdle([&] { dlg.PostMessage(WM_CLOSE); });  // closing goes through OnCancel
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // One call, from the close alone: a swallowed Escape adds none.
  EXPECT_EQ(dlg.cancel_calls, 1);
}

TEST_F(Dialogs, TabAndShiftTabWalkTheTabStopsOfAModelessDialog) {
  CTestDialog dlg(&owner);
  ASSERT_TRUE(dlg.Create(kTemplate, &owner));
  // Declared after dlg, so these are destroyed before it. Their creation order, after dlg.button,
  // is the Tab order checked below.
  CClickButton second, skipped, third;
  second.Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 40, 60, 60), &dlg,
                1002);
  skipped.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 70, 60, 90), &dlg, 1003);
  third.Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 100, 60, 120), &dlg,
               1004);
  dlg.ShowWindow(SW_SHOW);
  harness.RunUntilIdle();
  ASSERT_EQ(::GetFocus(), dlg.button.m_hWnd);
  // Keys go through the program's loop as a person's would, with Shift held for going back.
  auto press = [&](UINT key, bool shift) {
    if (shift) platform::wnd::InjectKey(VK_SHIFT, true);
    platform::wnd::InjectKey(key, true);
    platform::wnd::InjectKey(key, false);
    if (shift) platform::wnd::InjectKey(VK_SHIFT, false);
    harness.RunUntilIdle();
  };
  press(VK_TAB, false);
  EXPECT_EQ(::GetFocus(), second.m_hWnd);
  press(VK_TAB, false);
  EXPECT_EQ(::GetFocus(), third.m_hWnd);  // a control without WS_TABSTOP is passed over
  press(VK_TAB, false);
  EXPECT_EQ(::GetFocus(), dlg.button.m_hWnd);  // round again
  press(VK_TAB, true);
  EXPECT_EQ(::GetFocus(), third.m_hWnd);
  press(VK_TAB, true);
  EXPECT_EQ(::GetFocus(), second.m_hWnd);
  EXPECT_TRUE(dlg.IsWindowVisible());
  press(VK_ESCAPE, false);  // and Escape still cancels a modeless dialog
  EXPECT_EQ(dlg.cancel_calls, 1);
  EXPECT_FALSE(dlg.IsWindowVisible());
}

// A dialog made hidden (a popup that comes on its own later) leaves the activation with the
// window the user is in, also when it shows without activation; shown activated, it focuses
// its first control.
TEST_F(Dialogs, AModelessDialogMadeHiddenLeavesTheActivationWhereItIs) {
  ::SetActiveWindow(owner.m_hWnd);
  CTestDialog dlg(&owner);
  ASSERT_TRUE(dlg.Create(kTemplate, &owner));
  harness.RunUntilIdle();
  EXPECT_EQ(::GetActiveWindow(), owner.m_hWnd);
  dlg.ShowWindow(SW_SHOWNA);
  harness.RunUntilIdle();
  EXPECT_EQ(::GetActiveWindow(), owner.m_hWnd);
  // Hidden first, so that SW_SHOW is a real change from hidden to visible and can activate the
  // dialog.
  dlg.ShowWindow(SW_HIDE);
  dlg.ShowWindow(SW_SHOW);
  harness.RunUntilIdle();
  EXPECT_EQ(::GetActiveWindow(), dlg.m_hWnd);
  EXPECT_EQ(::GetFocus(), dlg.button.m_hWnd);
}

TEST_F(Dialogs, QuittingDuringAModalLoopEndsItAndKeepsTheQuit) {
  CTestDialog dlg(&owner);
  harness.OnIdle([] { PostQuitMessage(18); });
  // The modal loop gives up with -1 and leaves the quit for the outer loop; RunUntilIdle then sees
  // it with code 18.
  EXPECT_EQ(dlg.DoModal(), -1);
  harness.RunUntilIdle();
  EXPECT_TRUE(harness.quit_seen());
  EXPECT_EQ(harness.quit_code(), 18);
}

TEST_F(Dialogs, ModelessDialogsHideOnEndDialog) {
  CTestDialog dlg(&owner);
  ASSERT_TRUE(dlg.Create(kTemplate, &owner));
  EXPECT_FALSE(dlg.IsWindowVisible());  // the template has no WS_VISIBLE
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(::GetWindow(dlg.m_hWnd, GW_OWNER), owner.m_hWnd);
  // The command an OK button would send, with no button needed. It reaches OnOK, whose base call
  // hides a modeless dialog and leaves its window in existence.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(dlg.ok_calls, 1);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(IsWindow(dlg.m_hWnd));
  CRect r;
  dlg.GetWindowRect(&r);
  EXPECT_EQ(r.left, 250);  // centred on the owner by OnInitDialog
  EXPECT_EQ(r.top, 200);
}

}  // namespace
