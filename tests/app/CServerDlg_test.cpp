/*
 * Drives the status popup on the harness clock and checks how it ends: by its own time-out, by a
 * hide message, or with no main window to tell. The time-out tests set a text with a code, show
 * the popup and then advance the clock. What the popup reports is read from a recording window,
 * which has to be installed as the main window before time runs.
 */
#include "app/CServerDlg.h"

#include "client/HostMessages.h"
#include "tests/app/dialog_fixture.h"

namespace dialog_test {
namespace {

class ServerDlgTest : public DialogTest {
 protected:
  void Open(CServerDlg& popup) {
    ASSERT_TRUE(popup.Create(CKtvBaseDlg::kTemplateId));
    harness_.RunUntilIdle();
  }
};

TEST_F(ServerDlgTest, TimesOutOnTheEleventhTickAndANewTextStartsAFullPeriod) {
  RecordingWindow main;
  UseMainWindow(main);
  CServerDlg popup;
  Open(popup);
  CRect rect;
  popup.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), CServerDlg::kWidth);
  EXPECT_EQ(rect.Height(), CServerDlg::kHeight);
  EXPECT_TRUE(popup.GetExStyle() & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(popup.has_picture()) << "ServerInfo.jpg of the default skin";

  popup.SetText(u"正在登录大厅", CServerDlg::kLobbyLogin);
  EXPECT_FALSE(popup.IsWindowVisible()) << "SetText does not show the popup";
  popup.ShowWindow(SW_SHOW);
  harness_.Advance(9000);
  // Nine ticks have passed. Without a restart the next 10 s would reach tick 19, well past the
  // eleventh, and the popup would already be hidden.
  popup.SetText(u"正在进入房间", CServerDlg::kRoomEntry);
  harness_.Advance(10000);
  EXPECT_TRUE(popup.IsWindowVisible());
  EXPECT_EQ(main.Count(WM_HOST_STATUS_TIMEOUT), 0);
  harness_.Advance(1000);
  harness_.RunUntilIdle();
  EXPECT_FALSE(popup.IsWindowVisible());
  ASSERT_EQ(main.Count(WM_HOST_STATUS_TIMEOUT), 1);
  // The last value is the code of the latest SetText, so the room entry is reported and not the
  // lobby login set first.
  EXPECT_EQ(main.received.back(), (Posted{WM_HOST_STATUS_TIMEOUT, 0, CServerDlg::kRoomEntry}));
  harness_.Advance(30000);
  EXPECT_EQ(main.Count(WM_HOST_STATUS_TIMEOUT), 1) << "the timer stopped";
}

TEST_F(ServerDlgTest, HidingBeforeTheTimeOutReportsNothing) {
  RecordingWindow main;
  UseMainWindow(main);
  CServerDlg popup;
  Open(popup);
  popup.SetText(u"正在更新房间资源，请稍候。。。", CServerDlg::kRoomResources);
  popup.ShowWindow(SW_SHOW);
  harness_.Advance(5000);
  // Sent to the popup itself, this message is a request to hide, which also clears the tick count.
  popup.PostMessage(WM_HOST_STATUS_TIMEOUT, 0, 0);
  harness_.RunUntilIdle();
  EXPECT_FALSE(popup.IsWindowVisible());
  EXPECT_EQ(popup.ticks(), 0);
  harness_.Advance(30000);
  EXPECT_EQ(main.Count(WM_HOST_STATUS_TIMEOUT), 0);
}

TEST_F(ServerDlgTest, WithoutAMainWindowTheTimeOutOnlyHides) {
  CServerDlg popup;
  Open(popup);
  popup.SetText(u"正在登录大厅", CServerDlg::kLobbyLogin);
  popup.ShowWindow(SW_SHOW);
  harness_.Advance(11000);
  EXPECT_FALSE(popup.IsWindowVisible());
  EXPECT_EQ(popup.ticks(), 0);
}

TEST_F(ServerDlgTest, SkinChangeReloadsThePictureFromTheCommonFolder) {
  CServerDlg popup;
  Open(popup);
  ASSERT_TRUE(popup.has_picture());
  // The default site has no common folder: the old picture is dropped, nothing replaces it.
  popup.PostMessage(WM_HOST_SKIN_CHANGED, 0, 0);
  harness_.RunUntilIdle();
  EXPECT_FALSE(popup.has_picture());
  popup.SetText(u"正在登录大厅", 1);
  popup.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();  // paints the text without a picture
}

}  // namespace
}  // namespace dialog_test
