// The setup and welcome pages of the room administration dialog against a room window: what
// their buttons post and store, option clicks that wait for a request, the upload window's
// close command, and the welcome text's round trip.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/HostMessages.h"
#include "client/HostText.h"
#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/wnd/CWndDC.h"
#include "room/admin/CRoomAdminDlg.h"
#include "room/admin/CRoomSetupPage.h"
#include "room/admin/CRoomWelcomePage.h"
#include "room/core/RoomMessages.h"
#include "shell/ChatText.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/test_patience.h"

namespace {

struct Posted {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

int Occurrences(const CString& text, const CString& part) {
  int n = 0;
  for (int at = text.Find(part.GetString()); at >= 0; at = text.Find(part.GetString(), at + 1)) ++n;
  return n;
}

class AdminPagesTest : public ::testing::Test {
 protected:
  AdminPagesTest() {
    EXPECT_TRUE(app_test::kEnvironment);
    f_.harness_.RunUntilIdle();
    Drain();
  }
  ~AdminPagesTest() override {
    if (setup_.m_hWnd != nullptr) setup_.DestroyWindow();
    if (welcome_.m_hWnd != nullptr) welcome_.DestroyWindow();
    f_.harness_.RunUntilIdle();
  }
  CChatRoomWnd& room() { return *f_.room_; }

  void CreateSetup() {
    ASSERT_TRUE(setup_.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 59, 434, 394),
                              &f_.host_, 2509));
    f_.harness_.RunUntilIdle();
  }
  void CreateWelcome(CRoomWelcomePage& page) {
    ASSERT_TRUE(
        page.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(10, 59, 434, 394), &f_.host_, 2507));
    f_.harness_.RunUntilIdle();
  }
  // Takes the room's queued administration messages, in order, before they are handled.
  std::vector<Posted> Drain() {
    std::vector<Posted> out;
    MSG msg{};
    for (UINT message : {WM_ROOM_ADMIN_REQUEST, WM_ROOM_OPEN_PAGE})
      for (int i = 0; i < 50 && PeekMessageW(&msg, room().m_hWnd, message, message, PM_REMOVE); ++i)
        out.push_back({msg.message, msg.wParam, msg.lParam});
    return out;
  }
  // At the centre: the options' click areas overlap at their edges, as laid out.
  static void Click(CWnd& page, const CRect& rect) {
    page.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y));
  }
  static void Command(CWnd& page, UINT id) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  }
  CString PrivateView() { return f_.ViewSource(kChatView1); }

  room_test::RoomFixture f_;
  CRoomSetupPage setup_;
  CRoomWelcomePage welcome_;
};

TEST_F(AdminPagesTest, DeputyNumbersArePostedOnlyWhenTheyAreWholeIds) {
  CreateSetup();
  struct Case {
    const char16_t* text;
    int64_t posted;  // 0: nothing posted
    bool refused;    // the wrong-number line in the private view
  } cases[] = {
      {u"00123", 123, false}, {u"  4294967301", 4294967301, false},
      {u"12a", 0, true},      {u"1234567890123456789012345", 0, true},  // beyond 64 bits
      {u"0", 0, true},        {u"-5", 0, true},
      {u"", 0, false},        {u"   ", 0, false},
  };
  for (const Case& c : cases) {
    const int refusals_before = Occurrences(PrivateView(), u"输入的账号错误");
    setup_.deputy_edit().SetWindowText(c.text);
    Command(setup_, CRoomSetupPage::kDeputyButtonId);
    const std::vector<Posted> posted = Drain();
    if (c.posted != 0)
      EXPECT_EQ(posted, (std::vector<Posted>{{WM_ROOM_ADMIN_REQUEST, 2, c.posted}}));
    else
      EXPECT_TRUE(posted.empty());
    f_.harness_.RunUntilIdle();
    EXPECT_EQ(Occurrences(PrivateView(), u"输入的账号错误") - refusals_before, c.refused ? 1 : 0);
    // The editor keeps what was typed.
    CString kept;
    setup_.deputy_edit().GetWindowText(kept);
    EXPECT_EQ(kept, CString(c.text));
  }
}

TEST_F(AdminPagesTest, DeputyRequestIsRefusedOnceTheOwnersRoleIsGone) {
  OwnUser own;
  own.idText = u"10003";
  own.rank = 17;
  own.level = 17;
  RoomUser other;
  other.idText = u"10004";
  other.level = 5;
  room().m_pOwnUser = &own;
  room().m_users = {own, other};
  room().m_users[0].rank = 5;  // the role was taken away while the dialog stood open
  room().m_users[0].level = 5;
  room().SendMessage(WM_ROOM_ADMIN_REQUEST, 2, 10004);
  EXPECT_EQ(Occurrences(PrivateView(), u"室长功能只有室长或者代理可以操作"), 1);
  room().m_pOwnUser = nullptr;
}

TEST_F(AdminPagesTest, TheRoomHandsTheUploadAddressToTheSetupPage) {
  CRoomSetupPage& page = room().m_roomAdminDlg.setup_page();
  ASSERT_NE(page.upload_dialog().m_hWnd, nullptr);
  room().SendMessage(WM_ROOM_SHOW_ADMIN_PAGE, 0,
                     NewHostText(u"http://127.0.0.1:9/uploadroompic.aspx?77&sessionId=ab"));
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(page.upload_dialog().IsWindowVisible());
  EXPECT_EQ(page.upload_dialog().notify_window(), page.m_hWnd);
  // An empty address opens nothing.
  page.upload_dialog().ShowWindow(SW_HIDE);
  room().SendMessage(WM_ROOM_SHOW_ADMIN_PAGE, 0, NewHostText(u""));
  f_.harness_.RunUntilIdle();
  EXPECT_FALSE(page.upload_dialog().IsWindowVisible());
}

TEST_F(AdminPagesTest, OptionClicksWaitForARequestAndApplyOnce) {
  room().m_currentRoom.flags = 0x200 | 0x4 | 0x1;  // VIP only, public chat blocked
  room().m_currentRoom.name = u"hall";
  CreateSetup();
  setup_.LoadSettings();
  EXPECT_EQ(setup_.entry_permission(), 2);
  EXPECT_EQ(setup_.chat_option(CRoomSetupPage::kPublicChatBlocked), 1);
  EXPECT_EQ(setup_.chat_option(CRoomSetupPage::kRoomClosed), 0);

  Click(setup_, setup_.hit_rect(2));  // managers only
  Click(setup_, setup_.hit_rect(3));  // room closed
  Click(setup_, setup_.hit_rect(5));  // public chat blocked off
  Click(setup_, setup_.hit_rect(7));  // colour bars blocked
  EXPECT_TRUE(setup_.OptionsChanged());
  EXPECT_EQ(setup_.entry_permission(), 3);
  // A cancelled dialog: the room's fields are untouched and nothing was sent.
  EXPECT_EQ(room().m_currentRoom.flags, 0x200u | 0x4 | 0x1);
  EXPECT_TRUE(Drain().empty());

  // The dialog's OK: the options land in the room's fields once; the flag is cleared.
  setup_.ApplyOptionsToRoom();
  EXPECT_EQ(room().m_currentRoom.flags, 0x200u | 0x8 | 0x10 | 0x8000);
  EXPECT_FALSE(setup_.OptionsChanged());

  // Reopening reloads from the room and drops clicks that were not applied.
  Click(setup_, setup_.hit_rect(0));
  setup_.LoadSettings();
  EXPECT_FALSE(setup_.OptionsChanged());
  EXPECT_EQ(setup_.entry_permission(), 3);
}

TEST_F(AdminPagesTest, PasswordAndNameButtonsStoreAndPostTheSettingsRequest) {
  room().m_currentRoom.name = u"hall";
  room().m_currentRoom.flags = 0;
  CreateSetup();
  setup_.LoadSettings();
  CString shown;
  setup_.name_edit().GetWindowText(shown);
  EXPECT_EQ(shown, u"hall");

  EXPECT_NE(setup_.password_edit().GetStyle() & ES_PASSWORD, 0u);
  // A pending option click travels with the request the button posts.
  Click(setup_, setup_.hit_rect(4));  // free mic queue
  setup_.password_edit().SetWindowText(u"  pw 1");
  Command(setup_, CRoomSetupPage::kPasswordButtonId);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_ROOM_ADMIN_REQUEST, 3, 0}}));
  EXPECT_EQ(room().m_roomSettingsText, u"pw 1");
  EXPECT_EQ(room().m_currentRoom.flags, 0x20u);
  EXPECT_FALSE(setup_.OptionsChanged());

  setup_.password_edit().SetWindowText(u" \t ");
  Command(setup_, CRoomSetupPage::kPasswordButtonId);
  EXPECT_EQ(Drain().size(), 1u);
  EXPECT_EQ(room().m_roomSettingsText, u"");

  setup_.name_edit().SetWindowText(u" new hall");
  Command(setup_, CRoomSetupPage::kNameButtonId);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_ROOM_ADMIN_REQUEST, 3, 0}}));
  EXPECT_EQ(room().m_currentRoom.name, u"new hall");
  EXPECT_EQ(room().m_roomSettingsText, u"┃");

  Command(setup_, CRoomSetupPage::kPictureButtonId);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_ROOM_OPEN_PAGE, 0, 4}}));
}

// The three boxes of the basic settings are alike: the same size, and the text in each (the
// room's name in the last) inside its frame with room to spare.
TEST_F(AdminPagesTest, TheSettingsBoxesAreAlikeAndHoldTheirTextInside) {
  room().m_currentRoom.name = u"大厅";
  CreateSetup();
  setup_.LoadSettings();
  CRect first;
  setup_.deputy_edit().GetWindowRect(&first);
  for (CRichEditEx* edit : {&setup_.deputy_edit(), &setup_.password_edit(), &setup_.name_edit()}) {
    CRect r;
    edit->GetWindowRect(&r);
    EXPECT_EQ(r.Size(), first.Size()) << edit->GetDlgCtrlID();
    CClientDC dc(edit);
    CFont* old = dc.SelectObject(edit->GetFont());
    const CSize text = dc.GetTextExtent(u"大厅Ag");
    dc.SelectObject(old);
    EXPECT_LE(text.cy + 4, r.Height()) << edit->GetDlgCtrlID() << ": the text fills its box";
  }
}

TEST_F(AdminPagesTest, PreviewShowsTheRoomPicturePage) {
  httplib::Server site;
  std::mutex lock;
  std::string asked;
  site.Get("/roompic.aspx", [&](const httplib::Request& q, httplib::Response& a) {
    std::lock_guard<std::mutex> hold(lock);
    asked = q.target;
    a.set_content("<p>picture</p>", "text/html");
  });
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { site.listen_after_bind(); });

  room().m_roomPictureUrl = CString(
      platform::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/roompic.aspx?roomid="));
  room().m_currentRoom.number = 4294967301;
  CreateSetup();
  setup_.LoadSettings();
  for (int i = 0; i < 200 * plinovo_test::Patience(); ++i) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!asked.empty()) break;
    }
    f_.harness_.RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  site.stop();
  serving.join();
  EXPECT_EQ(asked, "/roompic.aspx?roomid=4294967301");

  // A base that is not a web address is never opened.
  for (const char16_t* base : {u"file:///etc/passwd?", u"javascript:alert(1)//", u"/tmp/x"}) {
    room().m_roomPictureUrl = base;
    setup_.LoadSettings();
    f_.harness_.RunUntilIdle();
    EXPECT_EQ(setup_.preview().GetLocationURL().Find(base), -1) << platform::Utf16ToUtf8(base);
  }
}

// The site's picture page in the 80 x 80 preview: the picture fills it, with no page margin and
// no scroll bar taking its right side.
TEST_F(AdminPagesTest, PreviewShowsTheWholePictureWithoutAScrollBar) {
  httplib::Server site;
  site.Get("/roompic.aspx", [](const httplib::Request&, httplib::Response& a) {
    a.set_content(
        "<html><head><title>roompic</title></head><body><img src=\"pic.bmp\" "
        "width=\"80\" height=\"80\"></body></html>",
        "text/html");
  });
  const int port = site.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { site.listen_after_bind(); });
  room().m_roomPictureUrl = CString(
      platform::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/roompic.aspx?roomid="));
  room().m_currentRoom.number = 77;
  CreateSetup();
  setup_.LoadSettings();
  platform::ctl::HtmlView* view = setup_.preview().GetHtmlDocument();
  ASSERT_NE(view, nullptr);
  const bool loaded = f_.harness_.RunUntil(
      [&] { return !view->loading() && view->Title() == CString(u"roompic"); }, 10000);
  site.stop();
  serving.join();
  ASSERT_TRUE(loaded) << "the picture page did not come";
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(view->scroll_bar_hidden()) << "a scroll bar covers the picture's right side";
  // No page margin before the picture: 80 pixels of picture and the line's descent below it.
  CRect client;
  setup_.preview().GetClientRect(&client);
  EXPECT_LE(view->ScrollHeight(), client.Height() + 6) << "the page's margins push the picture out";
}

TEST_F(AdminPagesTest, CloseCommandNeedsValueOneFollowedByAnAmpersand) {
  struct Case {
    const char16_t* text;
    int value;
  } cases[] = {{u"close=1&", 1}, {u"a=2&close=1&b=3&", 1}, {u"close=1", -1}, {u"close=0&", 0},
               {u"close=&", -1}, {u"close=1x&", -1},       {u"x=1&", -1},    {u"close=12&", 12}};
  for (const Case& c : cases)
    EXPECT_EQ(CUploadRoomPicDlg::CloseValue(c.text), c.value) << platform::Utf16ToUtf8(c.text);
}

TEST_F(AdminPagesTest, UploadWindowClosesOnItsCommandAndThePreviewReloads) {
  CreateSetup();
  CUploadRoomPicDlg& upload = setup_.upload_dialog();
  ASSERT_NE(upload.m_hWnd, nullptr);
  EXPECT_FALSE(upload.IsWindowVisible());
  setup_.ShowUploadPage(u"http://127.0.0.1:9/uploadroompic.aspx?roomid=5&sessionId=ab");
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(upload.IsWindowVisible());
  EXPECT_EQ(upload.notify_window(), setup_.m_hWnd);

  // At the very end without "&": the window stays and nothing reaches the page.
  upload.SendMessage(WM_HTML_COMMAND, 5, NewHtmlMessageText(u"close=1"));
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, setup_.m_hWnd, WM_UPLOAD_CLOSE, WM_UPLOAD_CLOSE, PM_NOREMOVE));
  f_.harness_.RunUntilIdle();
  EXPECT_TRUE(upload.IsWindowVisible());

  upload.SendMessage(WM_HTML_COMMAND, 5, NewHtmlMessageText(u"close=1&"));
  EXPECT_TRUE(PeekMessageW(&msg, setup_.m_hWnd, WM_UPLOAD_CLOSE, WM_UPLOAD_CLOSE, PM_NOREMOVE));
  f_.harness_.RunUntilIdle();
  EXPECT_FALSE(upload.IsWindowVisible());
  EXPECT_NE(upload.m_hWnd, nullptr);  // hidden, kept for the next upload
}

TEST_F(AdminPagesTest, WelcomeTextRoundTripsWithItsFontAndColourAndShowsEscaped) {
  CreateWelcome(welcome_);
  // Off: nothing stored, nothing posted.
  room().m_currentRoom.welcome = u"kept";
  EXPECT_EQ(welcome_.SaveWelcome(), 0);
  Command(welcome_, CRoomWelcomePage::kSaveButtonId);
  EXPECT_EQ(room().m_currentRoom.welcome, u"kept");
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(welcome_.editor().IsWindowEnabled());

  EXPECT_EQ(welcome_.font_bar().GetStyle() & WS_VISIBLE, 0u);
  Click(welcome_, welcome_.check_rect());
  ASSERT_TRUE(welcome_.WelcomeEnabled());
  Command(welcome_, CRoomWelcomePage::kFontButtonId);
  EXPECT_NE(welcome_.font_bar().GetStyle() & WS_VISIBLE, 0u);
  EXPECT_TRUE(welcome_.editor().IsWindowEnabled());
  // An empty editor is stored too; the colour starts black.
  Command(welcome_, CRoomWelcomePage::kSaveButtonId);
  EXPECT_EQ(Drain(), (std::vector<Posted>{{WM_ROOM_ADMIN_REQUEST, 1, 0}}));
  EXPECT_EQ(room().m_currentRoom.welcome,
            EncodeChatText(u"", welcome_.font_record(), RGB(0, 0, 0)));

  const CString hostile = u"<script>x</script>&lt;b onmouseover=\"y\"┃";
  LOGFONTW bold = welcome_.font_record();
  bold.lfWeight = 700;
  welcome_.SendMessage(WM_ROOM_FONT_CHANGED, 0, reinterpret_cast<LPARAM>(&bold));
  welcome_.SendMessage(WM_ROOM_FONT_CHANGED, 1, static_cast<LPARAM>(RGB(200, 10, 20)));
  welcome_.editor().SetWindowText(hostile);
  ASSERT_EQ(welcome_.SaveWelcome(), 1);
  const CString stored = room().m_currentRoom.welcome;

  // A fresh page shows the stored text with its font and colour.
  CRoomWelcomePage reopened;
  CreateWelcome(reopened);
  reopened.LoadWelcome();
  CString shown;
  reopened.editor().GetWindowText(shown);
  EXPECT_EQ(shown, hostile);
  EXPECT_EQ(reopened.font_record().lfWeight, 700);
  EXPECT_EQ(reopened.text_colour(), RGB(200, 10, 20));
  EXPECT_FALSE(reopened.WelcomeEnabled());  // the check box does not follow the stored text
  reopened.DestroyWindow();

  // In a chat view the markup is text.
  const CString line = FormatChatHtml(stored, u"", u"", u"");
  EXPECT_EQ(line.Find(u"<script>"), -1);
  EXPECT_NE(line.Find(u"&lt;script&gt;"), -1);
  EXPECT_EQ(line.Find(u"onmouseover=\""), -1);
}

TEST_F(AdminPagesTest, WelcomeTextThatDoesNotDecodeLeavesTheEditor) {
  CreateWelcome(welcome_);
  welcome_.editor().SetWindowText(u"draft");
  for (const char16_t* stored : {u"", u"not a chat text", u"┃400┃┃0┃┃0┃┃0┃┃12┃┃SimSun┃┃┃"}) {
    room().m_currentRoom.welcome = stored;
    welcome_.LoadWelcome();
    CString shown;
    welcome_.editor().GetWindowText(shown);
    EXPECT_EQ(shown, u"draft") << std::u16string(stored).size();
  }
}

}  // namespace
