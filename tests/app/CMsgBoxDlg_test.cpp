/*
 * Tests the message box in its two uses: as a question, run by DoModal, which answers 1 or 2, and
 * as a notice, a window created once and shown again for each text, which closes on a timer and
 * reports to its parent. Modal cases register their input before DoModal, since that call returns
 * only when the box has ended. Layout and text are checked on modeless boxes.
 */
#include "app/CMsgBoxDlg.h"

#include "client/HostMessages.h"
#include "platform/ctl/CEdit.h"
#include "platform/wnd/CDialog.h"
#include "tests/app/dialog_fixture.h"

namespace dialog_test {
namespace {

using MsgBoxTest = DialogTest;

// With one button, OK keeps 105 to 175 at both widths; its middle, 140, is half of 280, so it does
// not follow the box's width. The close button does, at width - 50: 230 and 250. With two buttons
// the gap is 20 (130 to 150) and the margins at width 280 are 60 on either side.
TEST_F(MsgBoxTest, ButtonsSitWhereTheKindPutsThem) {
  const struct {
    int kind, width;
    RECT ok, cancel;
  } cases[] = {
      // One button: OK centred at x 105; the cancel button has no area.
      {1, 280, {105, 130, 175, 152}, {0, 0, 0, 0}},
      {1, 300, {105, 130, 175, 152}, {0, 0, 0, 0}},
      {2, 280, {60, 130, 130, 152}, {150, 130, 220, 152}},
  };
  for (const auto& c : cases) {
    CMsgBoxDlg box(u"text", c.kind, FALSE, nullptr, c.width, 165);
    ASSERT_TRUE(box.Create(CKtvBaseDlg::kTemplateId));
    harness_.RunUntilIdle();
    CRect client;
    box.GetClientRect(&client);
    EXPECT_EQ(client.Width(), c.width);
    EXPECT_EQ(client.Height(), 165);
    const RECT ok = ChildRect(box, CMsgBoxDlg::kOkId);
    const RECT cancel = ChildRect(box, CMsgBoxDlg::kCancelId);
    const RECT close = ChildRect(box, CMsgBoxDlg::kCloseId);
    EXPECT_TRUE(EqualRect(&ok, &c.ok)) << c.kind << " " << ok.left;
    // For one button only the width is compared: without an area, the position of the cancel
    // button has no meaning.
    EXPECT_EQ(cancel.right - cancel.left, c.cancel.right - c.cancel.left) << c.kind;
    if (c.kind == 2) {
      EXPECT_TRUE(EqualRect(&cancel, &c.cancel));
    }
    EXPECT_EQ(close.left, c.width - 50);
    EXPECT_EQ(close.right - close.left, 47);
    box.DestroyWindow();
  }
}

TEST_F(MsgBoxTest, DoModalAnswersOneForOkAndTwoForTheOtherButtons) {
  RecordingWindow main;
  UseMainWindow(main);
  const struct {
    int kind;
    UINT button;
    bool link;  // click the quick-upgrade link instead of a button
    INT_PTR result;
  } cases[] =
      {
          {1, CMsgBoxDlg::kOkId, false, 1},
          {1, CMsgBoxDlg::kCloseId, false, 2},  // the caption's close button cancels a kind 1 box
          {2, CMsgBoxDlg::kCancelId, false, 2},
          {2, CMsgBoxDlg::kOkId, false, 1},
          {1, 0, true, 1},
      };
  for (const auto& c : cases) {
    CMsgBoxDlg box(u"您确定吗？", c.kind, TRUE, nullptr, 280, 165);
    box.SetLink(c.link);
    harness_.OnIdle([&] {
      EXPECT_TRUE(box.GetExStyle() & WS_EX_TOPMOST);
      const POINT link{140, 110};
      // A point inside the link's text; SetLink has to come before DoModal for it to be there.
      ClickAt(box, c.link ? link : ChildCentre(box, c.button));
    });
    EXPECT_EQ(box.DoModal(), c.result) << c.button;
    EXPECT_FALSE(harness_.stuck());
    // Lets messages still queued for the main window arrive, so that the count after the loop is
    // complete.
    harness_.RunUntilIdle();
  }
  // Only the link asks the main window for the quick-upgrade page.
  ASSERT_EQ(main.Count(WM_ROOM_OPEN_PAGE), 1);
  EXPECT_EQ(main.received.back(), (Posted{WM_ROOM_OPEN_PAGE, 1, 3}));
}

// The keys act on the focused button, which is OK at first. Tab moves on to a button that cancels
// in a box of kind 2, but in kind 1 Return after Tab still answers 1.
TEST_F(MsgBoxTest, KeysPressTheFocusedButtonAndEscapeCancels) {
  RecordingWindow main;
  UseMainWindow(main);
  const struct {
    int kind;
    std::vector<UINT> keys;
    INT_PTR result;
  } cases[] = {
      {1, {VK_RETURN}, 1},          {1, {VK_SPACE}, 1},          {1, {VK_ESCAPE}, 2},
      {2, {VK_RETURN}, 1},          {2, {VK_SPACE}, 1},          {2, {VK_ESCAPE}, 2},
      {2, {VK_TAB, VK_RETURN}, 2},  {2, {VK_TAB, VK_SPACE}, 2},  {1, {VK_TAB, VK_RETURN}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.keys.size() << " " << c.keys.back());
    CMsgBoxDlg box(u"密码错误", c.kind, TRUE, &main, 280, 165);
    harness_.OnIdle([&] {
      // The box names itself to the desktop, and OK has the keyboard.
      CString title;
      box.GetWindowText(title);
      EXPECT_EQ(title, CString(u"系统提示"));
      EXPECT_EQ(::GetFocus(), box.GetDlgItem(CMsgBoxDlg::kOkId)->m_hWnd);
      for (UINT key : c.keys) {
        // Each key goes down and up again, so a button that acts on release is pressed as well.
        platform::wnd::InjectKey(key, true);
        platform::wnd::InjectKey(key, false);
      }
    });
    EXPECT_EQ(box.DoModal(), c.result);
    EXPECT_FALSE(harness_.stuck());
    harness_.RunUntilIdle();
  }
}

TEST_F(MsgBoxTest, TheKeyboardGoesBackToTheWindowThatWasActive) {
  // A box of the main window raised while another window (a login dialog) was in use: after
  // OK that window has the keyboard again, in the control that had it.
  RecordingWindow main;
  UseMainWindow(main);
  main.ShowWindow(SW_SHOW);
  CDialog work;
  ASSERT_TRUE(work.Create(CKtvBaseDlg::kTemplateId, nullptr));
  // The second edit gets the focus, not the first, so merely focusing the dialog's first control
  // would not pass. The box's parent is the main window, so going back to the parent would not
  // pass either.
  CEdit first, second;
  ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 110, 30), &work, 7));
  ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 40, 110, 60), &work, 8));
  const HWND other = second.m_hWnd;
  work.ShowWindow(SW_SHOW);
  ::SetFocus(other);
  harness_.RunUntilIdle();
  // These conditions must hold before the box opens, or the checks after it would prove nothing.
  ASSERT_EQ(::GetFocus(), other);
  ASSERT_EQ(::GetActiveWindow(), work.m_hWnd);
  CMsgBoxDlg box(u"密码错误", 1, TRUE, &main, 280, 165);
  harness_.OnIdle([&] {
    EXPECT_EQ(::GetActiveWindow(), box.m_hWnd);
    platform::wnd::InjectKey(VK_RETURN, true);
    platform::wnd::InjectKey(VK_RETURN, false);
  });
  EXPECT_EQ(box.DoModal(), 1);
  harness_.RunUntilIdle();
  EXPECT_EQ(::GetActiveWindow(), work.m_hWnd);
  EXPECT_EQ(::GetFocus(), other);
  work.DestroyWindow();
}

TEST_F(MsgBoxTest, TextIsCentredOnOneLineOrWrappedAndCentredVertically) {
  const struct {
    const char16_t* name;
    const char16_t* text;
    int lines;
  } cases[] = {
      {u"short", u"进入房间超时！", 1},
      {u"long",
       u"您正在聊天室里，是否关闭原来的聊天室？关闭以后您可以在大厅里重新选择一个房间进入，"
       u"原来房间里的私聊记录不会保留。",
       2},
  };
  for (const auto& c : cases) {
    CMsgBoxDlg box(c.text, 1, FALSE, nullptr, 280, 165);
    ASSERT_TRUE(box.Create(CKtvBaseDlg::kTemplateId));
    box.ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
    const std::string name = std::string("msgbox_") + (c.lines == 1 ? "short" : "long");
    SavedPicture picture(harness_, box, name);
    ASSERT_TRUE(picture.ok()) << picture.path();
    CRect client;
    box.GetClientRect(&client);
    const RECT area = CMsgBoxDlg::TextArea(client);
    const RECT ink = picture.InkBox(area, IsDark);
    // Without ink the middles computed below would be meaningless, so the test stops here.
    ASSERT_LT(ink.left, ink.right) << "no text drawn";
    EXPECT_GE(picture.InkLineCount(area, IsDark), c.lines);
    // The long text may take two or three lines; the short one is only required to show at least
    // one.
    if (c.lines > 1) {
      EXPECT_LE(picture.InkLineCount(area, IsDark), c.lines + 1);
    }
    const int area_mid_y = (area.top + area.bottom) / 2;
    const int area_mid_x = (area.left + area.right) / 2;
    // The box around the ink is measured, not the text's layout box, and glyphs do not fill their
    // cells, so both middles have a tolerance, the wider one across.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, area_mid_y, 3) << picture.path();
    EXPECT_NEAR((ink.left + ink.right) / 2, area_mid_x, 8) << picture.path();
    EXPECT_GE(ink.top, area.top);
    EXPECT_LE(ink.bottom, area.bottom);
    box.DestroyWindow();
  }
}

// The top is the area's top plus half the spare rows: for height 17, 40 + (85 - 17) / 2 = 74. Text
// taller than the area is not clamped but overflows equally at both ends: for 101 the spare is
// -16, so it runs from 32 to 133.
TEST_F(MsgBoxTest, WrappedTextRectCentresAnyHeight) {
  const RECT area{10, 40, 270, 125};  // 85 rows
  const struct { int height, top; } cases[] = {{17, 74}, {51, 57}, {85, 40}, {101, 32}};
  for (const auto& c : cases) {
    const RECT r = CMsgBoxDlg::WrappedTextRect(area, c.height);
    EXPECT_EQ(r.top, c.top) << c.height;
    EXPECT_EQ(r.bottom - r.top, c.height);
    EXPECT_EQ(r.left, area.left);
    EXPECT_EQ(r.right, area.right);
  }
}

TEST_F(MsgBoxTest, NoticeClosesItselfOnTheEleventhTickAndANewNoticeRestartsTheCount) {
  constexpr UINT kNotify = 0x5000;
  RecordingWindow parent;
  ASSERT_TRUE(parent.Make());
  CMsgBoxDlg notice;
  ASSERT_TRUE(notice.Create(CKtvBaseDlg::kTemplateId, &parent));
  harness_.RunUntilIdle();

  notice.ShowNotice(u"", kNotify);
  notice.ShowNotice(nullptr, kNotify);
  EXPECT_FALSE(notice.IsWindowVisible()) << "an empty text shows nothing";

  notice.ShowNotice(u"收藏房间成功！", kNotify);
  EXPECT_TRUE(notice.IsWindowVisible());
  // Two seconds short of closing. After the restart ten more seconds pass, 19 since the first
  // notice, so a count that had not restarted would have closed the box by then.
  harness_.Advance(9000);
  notice.ShowNotice(u"此房间已经在收藏房间列表中！", kNotify);  // restarts the eleven seconds
  EXPECT_EQ(notice.ticks(), 0);
  harness_.Advance(10000);
  EXPECT_TRUE(notice.IsWindowVisible());
  EXPECT_EQ(parent.Count(kNotify), 0);
  // The eleventh tick since the restart hides the notice and sends the parent its single report;
  // running until idle lets that report arrive.
  harness_.Advance(1000);
  harness_.RunUntilIdle();
  EXPECT_FALSE(notice.IsWindowVisible());
  ASSERT_EQ(parent.Count(kNotify), 1);
  EXPECT_EQ(parent.received.back(), (Posted{kNotify, 0, 0xFFFF}));
  // Closing hides the window but keeps its text.
  EXPECT_EQ(notice.text(), u"此房间已经在收藏房间列表中！");

  // Closed by its button: no report, and the timer is gone.
  notice.ShowNotice(u"积分兑换成功！", kNotify);
  harness_.Advance(3000);
  ClickAt(notice, ChildCentre(notice, CMsgBoxDlg::kOkId));
  harness_.RunUntilIdle();
  EXPECT_FALSE(notice.IsWindowVisible());
  // Well past eleven seconds, so a timer still running would have sent a second report.
  harness_.Advance(20000);
  EXPECT_EQ(parent.Count(kNotify), 1);
}

}  // namespace
}  // namespace dialog_test
