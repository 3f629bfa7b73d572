// The web-page dialogs: sizes and the view's place, the registration page's login link, the
// system message's links (web addresses only), and Navigate with an empty address.
#include <gtest/gtest.h>

#include "lobby/CBankDlg.h"
#include "lobby/CRegDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "client/HostText.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/process.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/dialog_fixture.h"
#include "ui/CKtvBaseDlg.h"

namespace {

// A parent that reads the registration login while the call lasts.
class LoginReceiver : public dialog_test::RecordingWindow {
 public:
  std::vector<std::pair<uint64_t, CString>> logins;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    // The login is recorded before the base class handles the message. wParam carries the account
    // number itself, and lParam carries the password as a text handle that is read while the
    // message is being handled.
    if (message == WM_LOGIN_WITH_ACCOUNT)
      logins.emplace_back(static_cast<uint64_t>(wparam), CString(HostText(lparam)));
    return RecordingWindow::WindowProc(message, wparam, lparam);
  }
};

class WebPageDlgTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    // The hook takes the place of starting a real program and keeps only the last argument, or an
    // empty string when there are none. It holds `this`, so it must not outlive the fixture.
    platform::SetSpawnHook(
        [this](const std::string&, const std::vector<std::string>& args, const std::string&) {
          // A web page arrives through a forwarding page: the address it leads to is kept.
          opened.push_back(app_test::OpenedAddress(args.empty() ? std::string() : args.back()));
          return platform::SpawnResult{0, 4242};
        });
  }
  void TearDown() override {
    platform::SetSpawnHook(nullptr);
    dialog_test::DialogTest::TearDown();
  }
  // Posts the page's command with the command word in wParam and a new text in lParam, then runs
  // the queue dry. The dialog has therefore dealt with the command by the time this returns, and
  // tests can check the result at once.
  void Command(CWnd& dlg, int index, const char16_t* text) {
    dlg.PostMessage(WM_HTML_COMMAND, index, NewHtmlMessageText(text));
    harness_.RunUntilIdle();
  }
  std::vector<std::string> opened;
};

TEST(RegistrationLink, NumberAndPasswordAreBothRequired) {
  struct Case {
    const char16_t* text;
    bool ok;
    uint64_t number;
    const char16_t* password;
  };
  // Each value counts only when an "&" closes it, so "name=123&pwd=abc" is refused although both
  // parts are there. The order of the parts is free. The number must be all digits and fit 64
  // bits: 18446744073709551615 is taken, one more is refused.
  const Case cases[] = {
      {u"name=123&pwd=abc&", true, 123, u"abc"},
      {u"pwd=x&name=18446744073709551615&", true, UINT64_MAX, u"x"},
      {u"name=123&", false, 0, u""},
      {u"name=123&pwd=abc", false, 0, u""},
      {u"name=123", false, 0, u""},
      {u"name=12a&pwd=abc&", false, 0, u""},
      {u"name=&pwd=abc&", false, 0, u""},
      {u"name=18446744073709551616&pwd=abc&", false, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    uint64_t number = 0;
    CString password;
    EXPECT_EQ(CRegDlg::ParseRegistration(c.text, number, password), c.ok);
    // After a refusal the two outputs are not checked, so callers get no promise about their
    // contents.
    if (!c.ok) continue;
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(password, CString(c.password));
  }
}

TEST_F(WebPageDlgTest, RegistrationPageHandsTheNewAccountToItsParent) {
  LoginReceiver parent;
  ASSERT_TRUE(parent.Make());
  CRegDlg reg(&parent);
  ASSERT_TRUE(reg.Create(CKtvBaseDlg::kTemplateId, &parent));
  reg.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect rect;
  reg.GetWindowRect(&rect);
  EXPECT_EQ(rect.Size(), CSize(CRegDlg::kWidth, CRegDlg::kHeight));
  CRect client, view;
  reg.GetClientRect(&client);
  reg.html().GetWindowRect(&view);
  // GetWindowRect answers in screen coordinates, so the view is converted before it is compared
  // with the dialog's client area.
  reg.ScreenToClient(&view);
  EXPECT_EQ(view, CRect(2, 28, client.right - 4, client.bottom - 30));

  Command(reg, 9, u"name=77&");        // no password: nothing, the page stays
  Command(reg, 5, u"name=77&pwd=x&");  // another command word
  EXPECT_TRUE(reg.IsWindowVisible());
  EXPECT_TRUE(parent.logins.empty());
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would show up as ...992.
  Command(reg, 9, u"name=9007199254740993&pwd=新密码&");
  EXPECT_FALSE(reg.IsWindowVisible());
  EXPECT_EQ(parent.logins,
            (std::vector<std::pair<uint64_t, CString>>{{9007199254740993ull, u"新密码"}}));
}

TEST_F(WebPageDlgTest, SystemMessageOpensOnlyWebAddressesAndAlwaysCloses) {
  struct Case {
    const char16_t* text;
    const char* opened;  // null: nothing opened
  };
  const Case cases[] = {
      {u"url=http://127.0.0.1/notice?id=1&", "http://127.0.0.1/notice?id=1"},
      {u"url=http://127.0.0.1/a", nullptr},  // no "&"
      {u"url=file:///etc/passwd&", nullptr},
      {u"url=/usr/bin/xterm&", nullptr},
      {u"url=&", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    // The list belongs to the fixture and is shared by the cases; without this an address from the
    // first case would count against the next.
    opened.clear();
    CSysMsgDlg popup(nullptr);
    ASSERT_TRUE(popup.Create(CKtvBaseDlg::kTemplateId));
    popup.ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
    CRect rect;
    popup.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(CSysMsgDlg::kWidth, CSysMsgDlg::kHeight));
    EXPECT_TRUE(popup.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_TRUE(popup.GetExStyle() & WS_EX_TOOLWINDOW);
    Command(popup, 6, c.text);
    // The popup must go away for refused addresses too, so this is checked before the cases part.
    EXPECT_FALSE(popup.IsWindowVisible());
    if (c.opened == nullptr) {
      EXPECT_TRUE(opened.empty());
    } else {
      EXPECT_EQ(opened, (std::vector<std::string>{c.opened}));
    }
  }
}

TEST_F(WebPageDlgTest, BankDialogTakesItsSizeAndKeepsItsPageOnAnEmptyAddress) {
  CBankDlg bank(nullptr, 350, 186, u"银行");
  ASSERT_TRUE(bank.Create(CKtvBaseDlg::kTemplateId));
  bank.ShowWindow(SW_SHOW);
  harness_.RunUntilIdle();
  CRect rect;
  bank.GetWindowRect(&rect);
  EXPECT_EQ(rect.Size(), CSize(350, 186));
  bank.Navigate(u"about:blank#bank");
  harness_.RunUntilIdle();
  // The address is read after the queue has run dry, so the comparison below starts from a settled
  // page and not from one still being loaded.
  const CString before = bank.html().GetLocationURL();
  bank.Navigate(u"");
  harness_.RunUntilIdle();
  EXPECT_EQ(bank.html().GetLocationURL(), before);
}

}  // namespace
