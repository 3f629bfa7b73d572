// The login dialog headless: layout by the registry, the login action and what it posts,
// Enter and Escape, remembered accounts in the combo and the password box, deleting an
// account, retries, the registration page's login, and a picture of the dialog.
#include "lobby/CLoginDlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/HostMessages.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/path.h"
#include "tests/app/LoginTestSupport.h"
#include "ui/CKtvBaseDlg.h"

namespace {

using dialog_test::ChildRect;
using dialog_test::Posted;
using dialog_test::RecordingWindow;
using login_test::Account;
using login_test::GetAppValue;
using login_test::SetAppValue;
using login_test::TakeHostTexts;

// Answers the confirmation from a preset value instead of opening a box that would wait for a
// user. The answers are the usual dialog results: 1 is OK and 2 is Cancel. The counter shows
// whether the question was asked at all.
class TestLoginDlg : public CLoginDlg {
 public:
  using CLoginDlg::CLoginDlg;
  int confirm_answer = 1;
  int confirm_asked = 0;

 protected:
  int AskConfirm(const CString&) override {
    ++confirm_asked;
    return confirm_answer;
  }
};

// Two recording windows surround the dialog. main_ takes the place of the main window and receives
// the message texts meant for the user; lobby_ is the parent and receives the login, guest and
// close messages.
class LoginDlgTest : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_test::kEnvironment);
    // Accounts saved by an earlier test would otherwise fill the combo and the password box.
    std::remove(platform::NativePath(CurrentAccountFilePath()).c_str());
    // In these tests -1 stands for a value that is missing from the registry, so each test starts
    // as on a first run.
    for (const char16_t* name : {u"NoGuestLogin", u"intra", u"nettype"}) SetAppValue(name, -1);
    UseMainWindow(main_);
    ASSERT_TRUE(lobby_.Make());
  }
  void TearDown() override {
    TakeHostTexts(main_, WM_HOST_MESSAGE_TEXT);
    dialog_test::DialogTest::TearDown();
  }
  std::unique_ptr<TestLoginDlg> Open() {
    auto dlg = std::make_unique<TestLoginDlg>(&lobby_);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns the dialog.
    EXPECT_TRUE(dlg->Create(CKtvBaseDlg::kTemplateId, &lobby_));
    dlg->ShowWindow(SW_SHOW);
    harness_.RunUntilIdle();
    return dlg;
  }
  // Puts the texts into the two fields and lets their notifications run.
  void Fill(TestLoginDlg& dlg, const CString& account, const CString& password) {
    // The account has to go in first and its notification has to run. A change of account refills
    // the password box from the saved list, so a password set earlier would be overwritten.
    dlg.combo().SetText(account);
    harness_.RunUntilIdle();
    ::SetWindowTextW(::GetDlgItem(dlg.m_hWnd, CLoginDlg::kPasswordId), password.GetString());
  }
  // Picks out one kind of message but leaves the record as it is. A test that performs several
  // actions must clear lobby_.received between them.
  std::vector<Posted> LobbyPosts(UINT message) const {
    std::vector<Posted> out;
    for (const Posted& p : lobby_.received)
      if (p.message == message) out.push_back(p);
    return out;
  }
  RecordingWindow main_;
  RecordingWindow lobby_;
};

TEST_F(LoginDlgTest, ButtonsAndConnectionTypeFollowTheRegistry) {
  struct Case {
    long no_guest;
    long net_type;
    RECT login;
    RECT guest;
    int shown_net_type;
  };
  const Case cases[] = {
      {-1, -1, {100, 270, 181, 300}, {204, 270, 285, 300}, 0},
      {0, 2, {100, 270, 181, 300}, {204, 270, 285, 300}, 2},
      {1, 5, {165, 270, 246, 300}, {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_guest);
    // Both values are set before the dialog is opened, because the layout and the chosen line are
    // checked right after creation.
    SetAppValue(u"NoGuestLogin", c.no_guest);
    SetAppValue(u"nettype", c.net_type);
    auto dlg = Open();
    EXPECT_EQ(CRect(ChildRect(dlg->m_hWnd, CLoginDlg::kLoginId)), CRect(c.login));
    const RECT guest = ChildRect(dlg->m_hWnd, CLoginDlg::kGuestId);
    // A zero rectangle in the table means there is no guest button to see. Then only the width is
    // compared, as its position has no meaning.
    EXPECT_EQ(guest.right - guest.left, c.guest.right - c.guest.left);
    if (c.guest.right > 0) {
      EXPECT_EQ(CRect(guest), CRect(c.guest));
    }
    EXPECT_EQ(dlg->net_type(), c.shown_net_type);
    // A missing value is written as 0 at once; a stray one stays until the next click.
    if (c.net_type < 0) {
      EXPECT_EQ(GetAppValue(u"nettype"), 0);
    }
    CRect window;
    dlg->GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(CLoginDlg::kWidth, CLoginDlg::kHeight));
  }
}

TEST_F(LoginDlgTest, ClicksToggleTheBoxesChooseTheLineAndAlwaysWriteIt) {
  // The stray value 5 differs from the 0 that the dialog shows, so the write done by the first
  // click can be seen in the registry.
  SetAppValue(u"nettype", 5);
  auto dlg = Open();
  EXPECT_EQ(dlg->net_type(), 0);
  dialog_test::ClickAt(dlg->m_hWnd, POINT{10, 310});  // bare surface
  harness_.RunUntilIdle();
  EXPECT_EQ(GetAppValue(u"nettype"), 0) << "any click writes the shown choice back";

  dialog_test::ClickAt(dlg->m_hWnd, POINT{170, 215});  // the China Telecom option
  dialog_test::ClickAt(dlg->m_hWnd, POINT{100, 245});  // remember password
  dialog_test::ClickAt(dlg->m_hWnd, POINT{200, 245});  // auto login
  harness_.RunUntilIdle();
  EXPECT_EQ(dlg->net_type(), 1);
  EXPECT_EQ(GetAppValue(u"nettype"), 1);
  EXPECT_EQ(dlg->remember_password(), 1);
  EXPECT_EQ(dlg->auto_login(), 1);
  dialog_test::ClickAt(dlg->m_hWnd, POINT{100, 245});
  harness_.RunUntilIdle();
  // Unticking the password box must take the automatic login with it. The click further down tests
  // the other direction, where ticking the automatic login also ticks the password box.
  EXPECT_EQ(dlg->remember_password(), 0);
  // An automatic login cannot go without the password: the two boxes go together.
  EXPECT_EQ(dlg->auto_login(), 0) << "the automatic login stayed without a kept password";
  dialog_test::ClickAt(dlg->m_hWnd, POINT{200, 245});
  harness_.RunUntilIdle();
  EXPECT_EQ(dlg->auto_login(), 1);
  EXPECT_EQ(dlg->remember_password(), 1) << "the automatic login ticked alone";
}

TEST_F(LoginDlgTest, LoginActionChecksTheFieldsThenDisablesInputAndTellsTheLobby) {
  struct Case {
    const char16_t* account;
    const char16_t* password;
    const char16_t* message;  // null: the login starts
  };
  const Case cases[] = {
      {u"", u"pw", u"请您输入账号后再登录"},   {u"   ", u"pw", u"请您输入账号后再登录"},
      {u"demo", u"", u"请您输入密码后再登录"}, {u"demo", u"    ", u"请您输入密码后再登录"},
      {u"  demo ", u" pw  ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.account).GetString());
    auto dlg = Open();
    // The lobby window is shared by all cases, so the messages of the case before and of opening
    // the dialog are dropped first.
    lobby_.received.clear();
    Fill(*dlg, c.account, c.password);
    // Sends the button's command directly. A field with nothing but blanks counts as empty, and
    // the account is checked before the password.
    dlg->SendMessage(WM_COMMAND, CLoginDlg::kLoginId);
    harness_.RunUntilIdle();
    const std::vector<CString> texts = TakeHostTexts(main_, WM_HOST_MESSAGE_TEXT);
    if (c.message != nullptr) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], CString(c.message));
      EXPECT_TRUE(LobbyPosts(WM_LOBBY_LOGIN).empty());
      // A refused login must leave the button usable, or the user could not correct the fields and
      // try again.
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, CLoginDlg::kLoginId)));
      continue;
    }
    EXPECT_TRUE(texts.empty());
    // The LPARAM tells the lobby what happened: 1 is a login with an account, 2 goes with the
    // guest message, and 0 means that the dialog was closed.
    EXPECT_EQ(LobbyPosts(WM_LOBBY_LOGIN), (std::vector<Posted>{{WM_LOBBY_LOGIN, 0, 1}}));
    CString account, password;
    dlg->GetCredentials(account, password);
    // Blanks around the texts are removed: "  demo " is handed over as "demo" and " pw  " as "pw".
    EXPECT_EQ(account, CString(u"demo"));
    EXPECT_EQ(password, CString(u"pw"));
    for (UINT id : {CLoginDlg::kLoginId, CLoginDlg::kGuestId, CLoginDlg::kPasswordId})
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, id))) << id;
    // The account field lies inside the combo and is not a direct child of the dialog, so it is
    // checked apart from the three controls above.
    EXPECT_FALSE(dlg->combo().edit().IsWindowEnabled());
    EXPECT_EQ(dlg->hint_text(), GetConfigText(u"IDS_KTVAPP_LOBBYLOGININGLOBBY"));
    // The lobby gives the input back on failure.
    dlg->ResetPassword();
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, CLoginDlg::kLoginId)));
    // Giving the input back also empties the password box, so the user has to type the password
    // again.
    EXPECT_EQ(dlg->GetPasswordBoxText(), CString());
  }
}

TEST_F(LoginDlgTest, EnterLogsInEscapeStaysCloseAndGuestTellTheLobby) {
  auto dlg = Open();
  Fill(*dlg, u"demo", u"pw");
  ::SetFocus(::GetDlgItem(dlg->m_hWnd, CLoginDlg::kPasswordId));
  harness_.Key(VK_ESCAPE);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // Escape must neither hide the dialog nor send the lobby anything, not even the close message.
  EXPECT_TRUE(lobby_.received.empty());
  harness_.Key(VK_RETURN);
  EXPECT_EQ(LobbyPosts(WM_LOBBY_LOGIN), (std::vector<Posted>{{WM_LOBBY_LOGIN, 0, 1}}));

  // The login started by Enter disabled the input. It is enabled again here in the way the lobby
  // would do it, so that the guest login starts from a usable dialog.
  dlg->EnableInput(TRUE);
  lobby_.received.clear();
  dlg->SendMessage(WM_COMMAND, CLoginDlg::kGuestId);
  harness_.RunUntilIdle();
  EXPECT_EQ(LobbyPosts(WM_LOBBY_GUEST_LOGIN), (std::vector<Posted>{{WM_LOBBY_GUEST_LOGIN, 0, 2}}));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg->m_hWnd, CLoginDlg::kGuestId)));

  lobby_.received.clear();
  dlg->SendMessage(WM_CLOSE);
  harness_.RunUntilIdle();
  EXPECT_FALSE(dlg->IsWindowVisible());
  // Closing uses the same message as a login but with the dialog's window in the WPARAM and 0 in
  // the LPARAM, so the receiver must look at the parameters to tell the two apart.
  EXPECT_EQ(LobbyPosts(WM_LOBBY_LOGIN),
            (std::vector<Posted>{{WM_LOBBY_LOGIN, reinterpret_cast<WPARAM>(dlg->m_hWnd), 0}}));
}

// The account list opened by its drop button takes Up, Down and Enter, and Escape closes it:
// none of them logs in or closes the dialog while the list is open.
TEST_F(LoginDlgTest, TheOpenAccountListTakesUpDownEnterAndEscape) {
  ASSERT_TRUE(SaveAccountList({Account(u"demo", u"pw1", 1, 3), Account(u"other", u"pw2", 1),
                               Account(u"kept", u"pw3", 1), Account(u"fourth", u"pw4", 1)}));
  auto dlg = Open();
  dlg->SetLoginInfo(u"http://127.0.0.1/reg", u"http://127.0.0.1/pwd", u"");
  harness_.RunUntilIdle();
  ASSERT_EQ(dlg->combo().GetCount(), 4);
  CComListDlg& popup = dlg->combo().popup();
  // An ASSERT inside the lambda only leaves the lambda. The callers therefore wrap it in
  // ASSERT_NO_FATAL_FAILURE, so that no keys are sent when the list did not open.
  const auto open = [&] {
    CRect drop;
    ::GetWindowRect(::GetDlgItem(dlg->combo().m_hWnd, CComboxList::kDropButtonId), &drop);
    harness_.Click(drop.CenterPoint().x, drop.CenterPoint().y);
    ASSERT_TRUE(popup.IsWindowVisible());
  };
  struct Case {
    std::vector<UINT> keys;  // pressed in the open list, the last one closes it
    const char16_t* account;
    const char16_t* password;
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, u"other", u"pw2"},                     // from the shown account down
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, u"fourth", u"pw4"},  // the last row stops it
      {{VK_UP, VK_UP, VK_ESCAPE}, u"fourth", u"pw4"},               // Escape chooses nothing
      {{VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN}, u"demo", u"pw1"},   // the first row stops it
  };
  // The cases run on one dialog and each starts from the account the last one left. From demo in
  // row 0, Down reaches other. From row 1 three Downs give rows 2, 3 and 3. Then two Ups move the
  // mark only, and Escape keeps fourth. Finally four Ups from row 3 give 2, 1, 0 and 0, which is
  // demo again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    ASSERT_NO_FATAL_FAILURE(open());
    for (UINT key : c.keys) harness_.Key(key);
    harness_.RunUntilIdle();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_EQ(dlg->combo().GetText(), CString(c.account));
    // The password box must follow the account that was chosen, and must stay as it was when
    // Escape left the list.
    EXPECT_EQ(dlg->GetPasswordBoxText(), CString(c.password));
    EXPECT_TRUE(dlg->IsWindowVisible());
    EXPECT_EQ(::GetFocus(), dlg->combo().edit().m_hWnd) << "the keys go on to the account field";
    EXPECT_TRUE(LobbyPosts(WM_LOBBY_LOGIN).empty()) << "a key of the list logged in";
  }
  // The fourth row was reached by keys: the list scrolled it whole into sight.
  ASSERT_NO_FATAL_FAILURE(open());
  // The last case left demo in the field, so the mark starts in row 0 and three steps bring it to
  // row 3, which the list is too short to show without scrolling.
  for (int i = 0; i < 3; ++i) harness_.Key(VK_DOWN);
  CComListPage& page = popup.page();
  CRect view;
  page.GetClientRect(&view);
  EXPECT_EQ(page.hover(), 3);
  EXPECT_LE(page.GetItemRect(3).bottom, view.bottom);
  harness_.Key(VK_ESCAPE);
  EXPECT_FALSE(popup.IsWindowVisible());
}

// An account chosen in the list stands in the field with the caret after it: what is typed
// next goes on its end.
TEST_F(LoginDlgTest, TypingAfterAnAccountChosenInTheListGoesOnItsEnd) {
  // Each account has a password of its own, so both can be chosen like real entries; digits are
  // used because the test goes on typing a digit.
  ASSERT_TRUE(SaveAccountList({Account(u"10001", u"pw1", 1), Account(u"91000", u"pw2", 1)}));
  auto dlg = Open();
  dlg->SetLoginInfo(u"http://127.0.0.1/reg", u"http://127.0.0.1/pwd", u"");
  harness_.RunUntilIdle();
  const CString first = dlg->combo().GetText();
  ASSERT_FALSE(first.IsEmpty());
  CRect drop;
  ::GetWindowRect(::GetDlgItem(dlg->combo().m_hWnd, CComboxList::kDropButtonId), &drop);
  harness_.Click(drop.CenterPoint().x, drop.CenterPoint().y);
  ASSERT_TRUE(dlg->combo().popup().IsWindowVisible());
  harness_.Key(VK_DOWN);
  harness_.Key(VK_RETURN);
  harness_.RunUntilIdle();
  const CString chosen = dlg->combo().GetText();
  // Without a change of account the check at the end would pass for the wrong reason, so the test
  // stops here.
  ASSERT_NE(chosen, first) << "the list chose nothing";
  ASSERT_EQ(::GetFocus(), dlg->combo().edit().m_hWnd);
  // Goes through the keyboard and not through SetText, since only a typed key depends on where the
  // caret stands.
  harness_.Key('7');
  harness_.RunUntilIdle();
  EXPECT_EQ(dlg->combo().GetText(), chosen + u"7") << "typed in front of the chosen account";
}

TEST_F(LoginDlgTest, RememberedAccountsFillTheComboAndTypingOneFillsItsPassword) {
  // The three accounts cover the three flags: 1 keeps the password and fills it in, 0 does not
  // store it, and 2 stores it without filling it in.
  ASSERT_TRUE(SaveAccountList(
      {Account(u"demo", u"pw1", 1, 3), Account(u"other", u"pw2", 0), Account(u"kept", u"pw3", 2)}));
  auto dlg = Open();
  dlg->SetLoginInfo(u"http://127.0.0.1/reg", u"http://127.0.0.1/pwd", u"");
  harness_.RunUntilIdle();
  EXPECT_EQ(dlg->combo().GetCount(), 3);
  // The first saved record is the one shown at the start, together with its password and its flag.
  EXPECT_EQ(dlg->combo().GetText(), CString(u"demo"));
  EXPECT_EQ(dlg->GetPasswordBoxText(), CString(u"pw1"));
  EXPECT_EQ(dlg->remember_password(), 1);
  // The second argument of SetLoginInfo comes back as the recovery address.
  EXPECT_EQ(dlg->recovery_url(), CString(u"http://127.0.0.1/pwd"));

  struct Typed {
    const char16_t* account;
    const char16_t* password_box;
    int remember;
  };
  const Typed typed[] = {
      {u"other", u"", 0},   // saved without its password
      {u"kept", u"", 2},    // kept but not filled in
      {u"nobody", u"", 0},  // not remembered
      {u"demo", u"pw1", 1},
  };
  // All names are typed into the same dialog, so each must replace the box and the flag left by
  // the one before. Ending with demo shows that the password returns after it was cleared.
  for (const Typed& t : typed) {
    SCOPED_TRACE(CStringA(t.account).GetString());
    dlg->combo().SetText(t.account);
    harness_.RunUntilIdle();
    // An empty box for "kept" does not mean the password was lost; the flag of 2 read below shows
    // that its record was found.
    EXPECT_EQ(dlg->GetPasswordBoxText(), CString(t.password_box));
    EXPECT_EQ(dlg->remember_password(), t.remember);
  }
}

TEST_F(LoginDlgTest, SuccessfulLoginsAreRememberedAndGuestsClearTheFields) {
  ASSERT_TRUE(SaveAccountList({Account(u"old", u"x", 1)}));
  auto dlg = Open();
  dlg->SetLoginInfo(u"", u"", u"");
  Fill(*dlg, u"fresh", u"secret");
  dlg->SendMessage(WM_COMMAND, CLoginDlg::kLoginId);
  harness_.RunUntilIdle();
  // The last argument is 1 for a real account and 0 for a guest. The password is not passed, as
  // the dialog still has it from the login.
  dlg->RememberAccount(u"新人", u"fresh", 4, 1);  // remember box off
  std::vector<AccountRecord> saved;
  ASSERT_EQ(LoadAccountList(saved), AccountLoad::kLoaded);
  ASSERT_EQ(saved.size(), 2u);
  // The latest login goes to the front of the file, which makes it the account shown next time;
  // "old" moves to the second place.
  EXPECT_STREQ(saved[0].account, "fresh");
  EXPECT_EQ(saved[0].headImage, 4);
  EXPECT_STREQ(saved[0].password, "") << "a password not to be remembered is not stored";

  // The record is found by its account and the file is written at once. Because "old" has flag 1,
  // the new password is stored with it.
  dlg->UpdateStoredPassword(u"old", u"changed");
  ASSERT_EQ(LoadAccountList(saved), AccountLoad::kLoaded);
  EXPECT_STREQ(saved[1].password, "changed");

  // Both fields are filled first, so that the clearing done for a guest can be seen.
  Fill(*dlg, u"guest", u"pw");
  dlg->RememberAccount(u"游客", u"guest", 1, 0);
  harness_.RunUntilIdle();
  EXPECT_EQ(dlg->combo().GetText(), CString());
  EXPECT_EQ(dlg->GetPasswordBoxText(), CString());
  EXPECT_EQ(dlg->remember_password(), 0);
  ASSERT_EQ(LoadAccountList(saved), AccountLoad::kLoaded);
  // A guest login adds no record: the file still holds "fresh" and "old".
  EXPECT_EQ(saved.size(), 2u);
}

TEST_F(LoginDlgTest, DeletingAnAccountAsksAndClearsTheFieldsOnlyForTheShownOne) {
  struct Case {
    const char16_t* deleted;
    int answer;
    bool removed;
    bool fields_cleared;
  };
  // demo is the first record and so the one in the fields. The cases are a declined question, an
  // accepted one for the account not shown, and an accepted one for the shown account.
  const Case cases[] = {
      {u"demo", 2, false, false},
      {u"other", 1, true, false},
      {u"demo", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.deleted).GetString());
    // The file is written anew for each case, since an accepted deletion in one case would leave
    // too few accounts for the next.
    ASSERT_TRUE(SaveAccountList({Account(u"demo", u"pw1", 1), Account(u"other", u"pw2", 1)}));
    auto dlg = Open();
    dlg->SetLoginInfo(u"", u"", u"");
    harness_.RunUntilIdle();
    dlg->confirm_answer = c.answer;
    // The same message the combo sends for a click on a delete mark: 0 in the WPARAM and a heap
    // copy of the account, which the dialog takes over.
    dlg->PostMessage(WM_ACCOUNT_LIST_NOTIFY, 0, NewHostText(CString(c.deleted)));
    harness_.RunUntilIdle();
    EXPECT_EQ(dlg->confirm_asked, 1);
    // The list in memory, the rows of the combo and the file must change together. If the file
    // were left behind, the deleted account would return when the dialog is next opened.
    EXPECT_EQ(dlg->accounts().size(), c.removed ? 1u : 2u);
    EXPECT_EQ(dlg->combo().GetCount(), c.removed ? 1 : 2);
    std::vector<AccountRecord> saved;
    LoadAccountList(saved);
    EXPECT_EQ(saved.size(), c.removed ? 1u : 2u);
    EXPECT_EQ(dlg->combo().GetText(), CString(c.fields_cleared ? u"" : u"demo"));
    EXPECT_EQ(dlg->GetPasswordBoxText(), CString(c.fields_cleared ? u"" : u"pw1"));
  }
}

TEST_F(LoginDlgTest, WithoutServerLinesTheFirstRetryIsTheLast) {
  auto dlg = Open();
  Fill(*dlg, u"demo", u"pw");
  // Switching the retry mode on does not use up anything yet; the login attempt below is what
  // counts.
  dlg->SetRetryMode(1);
  EXPECT_EQ(dlg->retries_exhausted(), 0);
  dlg->SendMessage(WM_COMMAND, CLoginDlg::kLoginId);
  // With no server lines there is no other line to turn to, so a single attempt already exhausts
  // the retries.
  EXPECT_EQ(dlg->retries_exhausted(), 1);
  dlg->SetRetryMode(0);
  // Switching the mode off clears the exhausted mark as well as the counter, so a later series
  // starts afresh.
  EXPECT_EQ(dlg->retries_exhausted(), 0);
  EXPECT_EQ(dlg->retry_count(), 0);
  dlg->SelectServerLine(u"电信");  // no lines: nothing is chosen
  EXPECT_EQ(dlg->current_server_line(), CString());
}

TEST_F(LoginDlgTest, TheRegistrationPageLogsInWithTheNewAccount) {
  auto dlg = Open();
  // Sets the address of the registration page, which the register button opens in a window of its
  // own.
  dlg->SetLoginInfo(u"http://127.0.0.1:1/reg", u"", u"");
  dlg->SendMessage(WM_COMMAND, CLoginDlg::kRegisterId);
  harness_.RunUntilIdle();
  EXPECT_TRUE(dlg->reg_dlg().IsWindowVisible());
  // A number beyond 32 bits keeps all its digits.
  dlg->reg_dlg().PostMessage(WM_HTML_COMMAND, 9,
                             NewHtmlMessageText(u"name=4294967301&pwd=s3cret&"));
  harness_.RunUntilIdle();
  // The page closes by itself once it has handed over the new account, and the login starts as if
  // the button had been pressed.
  EXPECT_FALSE(dlg->reg_dlg().IsWindowVisible());
  EXPECT_EQ(LobbyPosts(WM_LOBBY_LOGIN), (std::vector<Posted>{{WM_LOBBY_LOGIN, 0, 1}}));
  CString account, password;
  dlg->GetCredentials(account, password);
  // 4294967301 is 2^32 + 5, so an account that passed through a 32-bit number would arrive here as
  // 5.
  EXPECT_EQ(account, CString(u"4294967301"));
  EXPECT_EQ(password, CString(u"s3cret"));
}

TEST_F(LoginDlgTest, PictureOfTheDialogWithARememberedAccount) {
  ASSERT_TRUE(SaveAccountList({Account(u"demo", u"pw1", 1, 2)}));
  auto dlg = Open();
  dlg->SetLoginInfo(u"http://127.0.0.1/reg", u"http://127.0.0.1/pwd", u"");
  // Ticks the automatic login, so that the picture shows that box in its set state too.
  dlg->SetAutoLogin(1);
  harness_.RunUntilIdle();
  dialog_test::SavedPicture picture(harness_, dlg->m_hWnd, "login_dialog");
  ASSERT_TRUE(picture.ok());
  // The labels of the account and password rows are drawn in dark text.
  EXPECT_NE(picture.InkBox(RECT{50, 150, 98, 172}, dialog_test::IsDark).right, 0);
  // InkBox gives the bounds of the matching pixels inside the rectangle; a right edge of 0 means
  // that none was found.
  EXPECT_NE(picture.InkBox(RECT{51, 182, 100, 202}, dialog_test::IsDark).right, 0);
  // The combo's drop arrow survives repaints of the dialog under it.
  dlg->Invalidate();
  harness_.RunUntilIdle();
  dialog_test::SavedPicture again(harness_, dlg->m_hWnd, "login_dialog_repainted");
  ASSERT_TRUE(again.ok());
  // The colour test leaves blue open, so a dark blue arrow counts as well as a black one.
  EXPECT_NE(again
                .InkBox(RECT{262, 152, 284, 172},
                        [](COLORREF c) { return GetRValue(c) < 100 && GetGValue(c) < 120; })
                .right,
            0);
  // The login button's picture fills its place (no plain button face).
  EXPECT_NE(picture.Pixel(140, 285), picture.Pixel(140, 312));
}

}  // namespace
