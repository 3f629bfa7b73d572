// The lobby's guest login (the guest account page read on a worker, the login that follows),
// the worker mailbox that keeps workers from reporting to a destroyed window, and the layout
// messages of the pages (left panel, video tool).
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "client/HostText.h"
#include "client/LobbyWndMessages.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/GuestLogin.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyWorkers.h"
#include "options/COptionDlg.h"
#include "tests/app/LocalTestSite.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"

namespace app_test {
namespace {

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="测试" heartbeat="30" lobby_servers="1">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1"/>
    <account name="20001" password="g20001" id="20001" nick="游客20001" level="0" guest="1"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅"/></rooms>
</site>
)";

class TestLobbyWnd : public CLobbyWnd {
 public:
  using CLobbyWnd::m_pOptionDlg;
  using CLobbyWnd::m_servers;
};

TEST(GuestLoginTest, ReadsTheAccountOfTheAnswer) {
  struct Case {
    const char16_t* answer;
    bool ok;
    const char16_t* id;
    const char16_t* password;
  } cases[] = {
      {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><user id=\"20001\" pwd=\"游客\"/></root>",
       true, u"20001", u"游客"},
      {u"<root><user id=\"a&amp;b\" pwd=\"p\"/><user id=\"x\" pwd=\"y\"/></root>", true, u"a&b",
       u"p"},
      {u"<root></root>", false, nullptr, nullptr},
      {u"<root><user id=\"20001\"/></root>", false, nullptr, nullptr},
      {u"<root><user id=\"\" pwd=\"p\"/></root>", false, nullptr, nullptr},
      {u"<html><body>Server error</body></html>", false, nullptr, nullptr},
      {u"not xml at all", false, nullptr, nullptr},
      {u"", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(CString(c.answer)).GetString());
    CString id, password;
    EXPECT_EQ(ParseGuestAnswer(c.answer, &id, &password), c.ok);
    if (c.ok) {
      EXPECT_EQ(id, CString(c.id));
      EXPECT_EQ(password, CString(c.password));
    }
  }
  // A long value is cut to 25599 characters.
  const std::u16string long_id(30000, u'7');
  CString id, password;
  ASSERT_TRUE(
      ParseGuestAnswer(u"<root><user id=\"" + long_id + u"\" pwd=\"p\"/></root>", &id, &password));
  EXPECT_EQ(id.GetLength(), 25599);
}

TEST(GuestLoginTest, AddressCarriesAnEncodedGuid) {
  EXPECT_TRUE(GuestInfoAddress(u"").IsEmpty());
  EXPECT_TRUE(GuestInfoAddress(u"0").IsEmpty()) << "guest logins turned off";
  EXPECT_TRUE(GuestInfoAddress(u"0http://127.0.0.1/guest_info.aspx?").IsEmpty());
  const CString base = u"http://127.0.0.1/guest_info.aspx?introducer=x";
  const CString address = GuestInfoAddress(base);
  ASSERT_EQ(address.Find(base + u"&guid=%7B"), 0) << CStringA(address).GetString();
  // "{", "}" and the four "-" percent-encoded, the 32 hexadecimal digits as they are.
  EXPECT_EQ(address.GetLength(), base.GetLength() + 6 + 3 + 32 + 4 * 3 + 3);
  EXPECT_EQ(address.Right(3), CString(u"%7D"));
  EXPECT_NE(GuestInfoAddress(base), address) << "a fresh GUID each time";
}

class LobbyGuestTest : public MainWindowTest {
 protected:
  void TearDown() override {
    lobby_.reset();
    MainWindowTest::TearDown();
    site_.Stop();
  }

  void StartSite() {
    std::string error;
    ASSERT_TRUE(site_.Start(PrivateRoot() + "/guest-site", kSite, &error)) << error;
    port_ = site_.lobby_port();
  }

  void MakeLobby() {
    lobby_ = std::make_unique<TestLobbyWnd>();
    ASSERT_TRUE(lobby_->CreateInHost(&main()));
    harness_.RunUntilIdle();
    if (port_ != 0) lobby_->m_servers = {ServerEntry{0, 1, port_, CString(u"127.0.0.1")}};
  }

  bool WaitFor(const std::function<bool()>& done) {
    return harness_.RunUntil(done, plinovo_test::PatientMs(15000));
  }

  std::unique_ptr<TestLobbyWnd> lobby_;
  LocalTestSite site_;
  uint16_t port_ = 0;
};

TEST_F(LobbyGuestTest, GuestLoginReachesALoggedInLobby) {
  StartSite();
  MakeLobby();
  const std::string base = site_.http_base();
  lobby_->settings().urls[u"loginurl"] =
      CString(CStringA((base + "guest_info.aspx?introducer=t").c_str()));
  // Only lParam 2 asks for a guest account.
  lobby_->SendMessage(WM_LOBBY_GUEST_LOGIN, 0, 1);
  EXPECT_EQ(lobby_->pending_workers(), 0u);

  lobby_->PostMessage(WM_LOBBY_GUEST_LOGIN, 0, 2);
  ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
  EXPECT_EQ(lobby_->own_user().idText, CString(u"20001"));
  EXPECT_EQ(lobby_->own_user().nick, CString(u"游客20001"));
  EXPECT_EQ(lobby_->session_id().size(), 16u);
}

TEST_F(LobbyGuestTest, TurnedOffOrMissingGuestPageStartsNoWorker) {
  MakeLobby();
  for (const char16_t* url : {u"", u"0"}) {
    lobby_->settings().urls[u"loginurl"] = url;
    lobby_->SendMessage(WM_LOBBY_GUEST_LOGIN, 0, 2);
    EXPECT_EQ(lobby_->pending_workers(), 0u);
  }
}

TEST_F(LobbyGuestTest, WorkerFinishingAfterTheWindowIsGoneReportsNothing) {
  HeldPage page("/guest_info.aspx", "<root><user id=\"20001\" pwd=\"g20001\"/></root>",
                "text/xml; charset=utf-8");
  MakeLobby();
  lobby_->settings().urls[u"loginurl"] = CString(CStringA(page.Url("?introducer=t").c_str()));
  lobby_->SendMessage(WM_LOBBY_GUEST_LOGIN, 0, 2);
  ASSERT_EQ(lobby_->pending_workers(), 1u);
  ASSERT_TRUE(WaitFor([&] { return page.asked_.load(); }));
  lobby_->DestroyWindow();
  page.Release();
  // The worker is the program's: its owner never waits for it, so the test does.
  ASSERT_TRUE(WaitFor([&] { return lobby_->pending_workers() == 0; }));
  lobby_.reset();
  EXPECT_TRUE(page.answered_);
  harness_.RunUntilIdle();
  // The worker's texts were freed by the worker itself (the sanitizer build checks for leaks).
}

TEST_F(LobbyGuestTest, MailboxRefusesAfterCloseAndTheQueueFreesUnhandledLogins) {
  MakeLobby();
  WorkerMailbox mailbox(lobby_->m_hWnd);
  // Posted while open but never handled: the window goes first, the queue frees the texts.
  EXPECT_TRUE(mailbox.PostRecords(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(NewHostText(u"20001")),
                                  NewHostText(u"g20001"), &FreeQueuedLoginWith));
  mailbox.Close();
  EXPECT_FALSE(mailbox.IsOpen());
  EXPECT_FALSE(mailbox.Post(WM_LOBBY_LOGIN_WITH, 0, 0));
  // Refused once closed: the mailbox frees what the message would have carried.
  EXPECT_FALSE(mailbox.PostRecords(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(NewHostText(u"20002")),
                                   NewHostText(u"g20002"), &FreeQueuedLoginWith));
  lobby_->DestroyWindow();
  harness_.RunUntilIdle();
  EXPECT_TRUE(lobby_->session_id().empty());

  // A worker set whose mailbox is closed starts nothing.
  LobbyWorkers workers;
  EXPECT_FALSE(workers.Start([](WorkerMailbox&) {}));
  workers.Open(main().m_hWnd);
  std::atomic<int> ran{0};
  EXPECT_TRUE(workers.Start([&](WorkerMailbox&) { ++ran; }));
  workers.Close();
  EXPECT_FALSE(workers.Start([&](WorkerMailbox&) { ++ran; }));
  // The workers are the program's: nothing of the set waits for them, the test does.
  ASSERT_TRUE(WaitFor([&] { return workers.pending() == 0; }));
  EXPECT_EQ(ran, 1);

  // A session's worker that finishes after its session ended reports nothing; a worker of the
  // next session does.
  LobbyWorkers sessions;
  sessions.Open(main().m_hWnd);
  std::promise<void> session_ended;
  std::shared_future<void> ended = session_ended.get_future().share();
  std::atomic<int> reported{0}, refused{0};
  auto job = [&](WorkerMailbox& mailbox) {
    ended.wait();
    ++(mailbox.Post(WM_NULL, 0, 0) ? reported : refused);
  };
  ASSERT_TRUE(sessions.StartForSession(job));
  sessions.EndSession();
  session_ended.set_value();
  ASSERT_TRUE(sessions.StartForSession(job));
  ASSERT_TRUE(WaitFor([&] { return sessions.pending() == 0; }));
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(reported, 1);
}

TEST_F(LobbyGuestTest, LeftPanelAndVideoToolMessages) {
  MakeLobby();
  for (int shown : {0, 1, 0}) {
    lobby_->SendMessage(WM_LOBBY_LEFT_PANEL, 0, shown);
    EXPECT_EQ(lobby_->left_panel_shown(), shown);
  }

  ASSERT_NE(lobby_->m_pOptionDlg, nullptr);
  COptionDlg& options = static_cast<COptionDlg&>(*lobby_->m_pOptionDlg);
  struct Case {
    const char16_t* device;  // null: lParam 0
    bool dialog_window;
    const char16_t* launched;
  } cases[] = {
      {u"USB Camera", true, u"USB Camera"},
      {u"", true, u""},
      {nullptr, true, u""},
      {u"USB Camera", false, u"USB Camera"},  // the dialog's window is made for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device ? CStringA(CString(c.device)).GetString() : "null");
    options.LaunchVideoTool(u"");
    if (!c.dialog_window && options.m_hWnd) options.DestroyWindow();
    lobby_->SendMessage(WM_LOBBY_VIDEO_TOOL, 0, reinterpret_cast<LPARAM>(c.device));
    EXPECT_EQ(options.last_video_tool(), CString(c.launched));
  }
}

}  // namespace
}  // namespace app_test
