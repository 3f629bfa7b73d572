// The lobby window against the test site in this process: login, the answers with their own
// handling, records of replaced connections, pushes, room entry handed to the room host
// window, and the options apply. The main window and its plug-ins are the recording ones; the
// lobby window is the real one, made as the main window's child.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "app/CMsgBoxDlg.h"
#include "app/PluginRegistry.h"
#include "client/HostPayloads.h"
#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "client/RoomEntry.h"
#include "client/ServerEntry.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/AccountList.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CRoomPwdDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyProof.h"
#include "lobby/LobbyProtocol.h"
#include "options/COptionDlg.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/base/tick_clock.h"
#include "platform/wnd/damage.h"
#include "platform/wnd/window.h"
#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "tests/app/LocalTestSite.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"
#include "ui/CHtmlCtrl.h"

namespace app_test {
namespace {

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="测试" heartbeat="30" randstr="r4nd" lobby_servers="1">
  <accounts>
    <account name="10001" password="pass1" id="10001" nick="小明" level="1" coins="5000" balance2="7"/>
    <account name="3000000001" password="密码2" id="3000000001" nick="大号" level="5"/>
    <account name="10011" password="p11" id="10011" nick="临管" level="900"/>
    <account name="10012" password="p12" id="10012" nick="大亨" level="1000"/>
    <account name="10019" password="p19" id="10019" nick="财主" level="1600"/>
  </accounts>
  <zones><zone id="1" name="热门"/><zone id="2" name="音乐"/></zones>
  <rooms>
    <room id="77" zone="1" name="大厅"/>
    <room id="88" zone="2" name="包厢" password="r88"/>
  </rooms>
</site>
)";

// Reaches the window's protected state for the tests.
class TestLobbyWnd : public CLobbyWnd {
 public:
  using CLobbyWnd::GetSessionIdHex;
  using CLobbyWnd::m_helloAddr;
  using CLobbyWnd::m_link;
  using CLobbyWnd::m_loginPassword;
  using CLobbyWnd::m_pLoginDlg;
  using CLobbyWnd::m_pLoginSession;
  using CLobbyWnd::m_pOptionDlg;
  using CLobbyWnd::m_pSysMsgDlg;
  using CLobbyWnd::m_reentry;
  using CLobbyWnd::m_roomIdText;
  using CLobbyWnd::m_servers;
  using CLobbyWnd::m_settings;
};

// The room plug-in of these tests: keeps copies of the room entries it is given.
class EntryCatcher : public RecordingPlugin {
 public:
  EntryCatcher() : RecordingPlugin(kChatRoomPluginType) {}
  LRESULT SendCommand(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_HOST_ENTER_ROOM && wparam != 0 && lparam != 0) {
      server = *reinterpret_cast<ServerEntry*>(wparam);
      entry = *reinterpret_cast<RoomEntry*>(lparam);
    }
    return RecordingPlugin::SendCommand(message, wparam, lparam);
  }
  std::optional<ServerEntry> server;
  std::optional<RoomEntry> entry;
};
EntryCatcher* g_room = nullptr;
IplugIns* MakeCatcher(int, CWnd*) {
  g_room = new EntryCatcher;
  Plugins().room = g_room;
  return g_room;
}

INT_PTR TypeRoomPassword(CWnd*, CString* password) {
  *password = u"r88";
  return IDOK;
}
INT_PTR CancelRoomPassword(CWnd*, CString*) { return IDCANCEL; }
int g_prompts = 0;
INT_PTR CountPrompt(CWnd*, CString* password) {
  ++g_prompts;
  *password = u"r88";
  return IDOK;
}

class LobbyWndTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    harness_.set_paint_at_every_timer(false);  // the watch's minutes are drawn once, at the end
    RegisterPluginFactory(kChatRoomPluginType, MakeCatcher);
    g_room = nullptr;
  }
  void TearDown() override {
    lobby_.reset();
    MainWindowTest::TearDown();
    site_.Stop();
  }

  void StartSite(const std::string& scenario = "") {
    std::string error;
    ASSERT_TRUE(
        site_.Start(PrivateRoot() + "/site-" + std::to_string(++sites_), kSite, &error, scenario))
        << error;
    port_ = site_.lobby_port();
  }

  void MakeLobby() {
    lobby_ = std::make_unique<TestLobbyWnd>();
    ASSERT_TRUE(lobby_->CreateInHost(&main()));
    harness_.RunUntilIdle();
    lobby_->m_servers = {ServerEntry{0, 1, port_, CString(u"127.0.0.1")}};
  }

  // Starts a login as a guest worker would: posted heap copies.
  void Login(const char16_t* account, const char16_t* password) {
    ASSERT_TRUE(lobby_->PostMessage(WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(NewHostText(account)),
                                    NewHostText(password)));
  }

  bool WaitFor(const std::function<bool()>& done) {
    return harness_.RunUntil(done, plinovo_test::PatientMs(10000));
  }

  size_t Count(const std::string& needle) const { return site_.Count(needle); }
  std::string Log() const { return site_.Log(); }

  // Posts a record as the login session's current attempt would (or an older one).
  template <typename T>
  void Inject(uint32_t type, const T& record, int64_t generation_offset = 0) {
    KyComSession* session = lobby_->m_pLoginSession.get();
    ASSERT_NE(session, nullptr);
    SessionMessageRecord* r =
        NewSessionRecord(0, type, false, &record, nullptr, kycom_context_header{},
                         session->generation() + static_cast<uint64_t>(generation_offset));
    ASSERT_TRUE(lobby_->PostMessage(WM_SESSION_BASE + type, reinterpret_cast<WPARAM>(r),
                                    reinterpret_cast<LPARAM>(session)));
    harness_.RunUntilIdle();
  }

  // Posts `hello` as the answer of a hello put out now on the login session's current attempt
  // (an answer that goes on to the login).
  void InjectHelloAnswer(const gep_msg_17& hello) {
    KyComSession* session = lobby_->m_pLoginSession.get();
    ASSERT_NE(session, nullptr);
    lobby_->m_link.Begin(session->generation(), false);
    lobby_->m_link.Connected(session->generation());
    const uintptr_t number = lobby_->m_link.TakeHelloTurn(session->generation(), GetTickCount());
    ASSERT_NE(number, 0u);
    SessionMessageRecord* r =
        NewSessionRecord(0, 17, false, &hello, reinterpret_cast<void*>(number),
                         kycom_context_header{}, session->generation());
    ASSERT_TRUE(lobby_->PostMessage(WM_SESSION_BASE + 17, reinterpret_cast<WPARAM>(r),
                                    reinterpret_cast<LPARAM>(session)));
    harness_.RunUntilIdle();
  }

  void LogIn(const std::string& scenario = "") {
    StartSite(scenario);
    MakeLobby();
    Login(u"10001", u"pass1");
    ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
  }

  std::unique_ptr<TestLobbyWnd> lobby_;
  LocalTestSite site_;
  int sites_ = 0;
  uint16_t port_ = 0;
};

TEST_F(LobbyWndTest, LogsInWithTheChallengeAndFillsTheOwnUser) {
  LogIn();
  EXPECT_TRUE(lobby_->m_pLoginSession->active());
  EXPECT_EQ(lobby_->own_user().idText, CString(u"10001"));
  EXPECT_EQ(lobby_->own_user().nick, CString(u"小明"));
  EXPECT_EQ(lobby_->session_id().size(), 16u);
  EXPECT_EQ(lobby_->watch().period(), 30000u);
  EXPECT_EQ(lobby_->zones().zones().size(), 2u);
  EXPECT_EQ(lobby_->login_state().relogin(), false);
  // The balances come with the user information answer.
  ASSERT_TRUE(WaitFor([&] { return lobby_->own_user().coins == 5000; }));
  EXPECT_EQ(lobby_->own_user().balance2, 7);
  // The password never travels, and the exchange log holds no password.
  EXPECT_EQ(Log().find("pass1"), std::string::npos);
}

TEST_F(LobbyWndTest, WatchOnTheLayerClockReconnectsASilentServer) {
  // The site answers the keep-alive of the login and then falls silent, however long the
  // test takes in real time.
  LogIn(R"({"answers":[{"type":28,"withhold":0,"times":1},{"type":28,"no_answer":true}]})");
  const size_t logins = Count("\"type\":19");
  const std::vector<uint8_t> first_session = lobby_->session_id();
  struct Step {
    uint64_t advance_to;  // virtual ms after the login answer
    int state;
  } steps[] = {{55000, 0}, {60000, 1}, {85000, 1}};
  uint64_t now = 0;
  for (const Step& step : steps) {
    harness_.Advance(step.advance_to - now);
    now = step.advance_to;
    EXPECT_EQ(main().net_state(), step.state) << now;
  }
  EXPECT_EQ(lobby_->login_state().relogin(), false);
  harness_.Advance(90000 - now);  // 3T: reconnecting, and the login session is connected again
  // On loopback the relogin's answer may already be back (and the state normal again) by the
  // time the advance has painted its windows.
  const bool answered = lobby_->session_id() != first_session;
  EXPECT_EQ(main().net_state(), answered ? 0 : 2);
  EXPECT_EQ(lobby_->login_state().relogin(), true);
  ASSERT_TRUE(WaitFor([&] { return Count("\"type\":19") == logins + 1; })) << Log();
  // The relogin's answer (a new session id) counts as an answer: the connection is normal again.
  ASSERT_TRUE(WaitFor([&] { return lobby_->session_id() != first_session; }));
  harness_.RunUntilIdle();
  harness_.Advance(5000);
  EXPECT_EQ(main().net_state(), 0);
}

TEST_F(LobbyWndTest, ARefusedReloginShowsTheNetworkNotConnected) {
  // The first login is answered; the relogin after the keep-alives fell silent is refused.
  LogIn(R"({"answers":[{"type":28,"withhold":0,"times":1},{"type":28,"no_answer":true},)"
        R"({"type":18,"withhold":0,"times":1},{"type":18,"result":"0x800A0002"}]})");
  ASSERT_EQ(main().net_state(), ConnectionWatch::kNormal);
  Answered boxes;
  harness_.OnIdle([&] { AnswerBox(&boxes, IDOK); });
  const size_t logins = Count("\"type\":19");
  harness_.Advance(90000);  // 3T of silence: the login session reconnects and logs in again
  // The relogin went out with the proof of its hello's answer: the refusal is the site's word,
  // told as it is, once, and not hidden behind a second login.
  ASSERT_TRUE(WaitFor([&] { return lobby_->session_id().empty(); })) << Log();
  harness_.RunUntilIdle();
  EXPECT_EQ(Count("\"type\":19"), logins + 1) << Log();
  ASSERT_EQ(boxes.boxes, 1);
  EXPECT_EQ(boxes.texts[0], LobbyErrorText(kResultWrongPassword));
  // The login dialog is back for the user, who is logged in nowhere now.
  ASSERT_NE(lobby_->m_pLoginDlg, nullptr);
  EXPECT_TRUE(lobby_->m_pLoginDlg->IsWindowVisible());
  // Nobody is logged in and nothing is watched any more: the state stays "not connected".
  EXPECT_EQ(main().net_state(), ConnectionWatch::kNotConnected);
  harness_.Advance(20000);
  EXPECT_EQ(main().net_state(), ConnectionWatch::kNotConnected);
  EXPECT_EQ(Count("\"type\":19"), logins + 1) << Log();
  EXPECT_EQ(boxes.boxes, 1);
}

// The net states the main window is told, in order (a procedure in front of its own).
std::vector<LPARAM>* g_netStates = nullptr;
WNDPROC g_mainProc = nullptr;
LRESULT RecordNetStates(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOST_NET_STATE && wparam == 1 && g_netStates) g_netStates->push_back(lparam);
  return CallWindowProcW(g_mainProc, hwnd, message, wparam, lparam);
}

TEST_F(LobbyWndTest, ALoginShowsTheNetworkNormalAtOnce) {
  // Before the login the site query's pass has nothing to watch and reports "not connected";
  // the login answer must not wait for the watch's first pass to say otherwise.
  StartSite();
  MakeLobby();
  harness_.Advance(kLobbySiteQueryDelayMs);
  ASSERT_EQ(main().net_state(), ConnectionWatch::kNotConnected);
  Login(u"10001", u"pass1");
  ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
  EXPECT_EQ(main().net_state(), ConnectionWatch::kNormal);
}

TEST_F(LobbyWndTest, EveryWatchPassReportsNormalBeforeItsOwnState) {
  LogIn(R"({"answers":[{"type":28,"withhold":0,"times":1},{"type":28,"no_answer":true}]})");
  std::vector<LPARAM> states;
  g_netStates = &states;
  g_mainProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordNetStates)));
  for (int pass = 0; pass < 13; ++pass) {  // 65 s of silence, one pass every 5 s
    harness_.Advance(5000);
    harness_.RunUntilIdle();
  }
  SetWindowLongPtrW(main().m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
  g_netStates = nullptr;
  ASSERT_GE(states.size(), 2u);
  EXPECT_GE(std::count(states.begin(), states.end(), 0), 13);  // and the site-query retry's pass
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] != 0) {
      EXPECT_TRUE(i > 0 && states[i - 1] == 0) << "state " << states[i] << " at " << i;
    }
  EXPECT_EQ(states.back(), 1);  // not stable from 2T on
}

TEST_F(LobbyWndTest, TheSitesRegistrationAddressCarriesTheIntroducerAsTheDefaultOneDoes) {
  StartSite();
  MakeLobby();
  // A space, an "&" and a character the ANSI code page does not have.
  lobby_->m_settings.introducer = u"渠道 a&b\U0001F600";
  lobby_->m_settings.setupName = u"s 1";
  LobbySettings defaults = lobby_->m_settings;
  CString personal;
  BuildDefaultUrls(defaults, personal);
  const CString tail = u"introducer=" + QueryValue(lobby_->m_settings.introducer) + u"&setup=" +
                       QueryValue(lobby_->m_settings.setupName);
  const CString before = defaults.GetUrl(u"reg");
  EXPECT_EQ(before.Right(tail.GetLength()), tail) << CStringA(before).GetString();
  Login(u"10001", u"pass1");
  ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
  const CString after = lobby_->m_settings.GetUrl(u"reg");
  EXPECT_NE(after, before);  // the site's own address
  EXPECT_EQ(after.Right(tail.GetLength()), tail) << CStringA(after).GetString();
}

// The login answer's page addresses fill the lobby's panes and requests: only web addresses are
// taken (an empty one or one beginning with "0" switches its request off, as the site means it);
// a local file or another scheme leaves the address the lobby had.
TEST_F(LobbyWndTest, TheLoginAnswerGivesWebAddressesOnly) {
  LogIn();
  gep_msg_17 hello;
  const struct {
    const char16_t* name;
    const char16_t* value;
    bool taken;
  } values[] = {
      {u"home", u"file:///etc/passwd", false},
      {u"mayer", u"FILE:///tmp/mayer.htm", false},
      {u"help", u"/usr/share/doc/index.html", false},
      {u"bank", u"javascript:alert(1)", false},
      {u"lobbypic", u"https://127.0.0.1/lobbypic.htm", true},
      {u"msg", u"HTTP://127.0.0.1/msg.aspx?sessionid=", true},
      {u"filter", u"0", true},
      {u"proxy", u"", true},
      {u"randstr", u"r4nd", true},
  };
  for (const auto& v : values) hello.extensions.push_back({v.name, v.value});
  const LobbySettings before = lobby_->m_settings;
  // An answer that does not go on to a login (no hello of the connection waits for it) is stale
  // and applies nothing.
  Inject(17, hello);
  for (const auto& v : values)
    EXPECT_EQ(lobby_->m_settings.GetUrl(v.name), before.GetUrl(v.name))
        << CStringA(CString(v.name)).GetString();
  // The login that follows the answer is refused (the answer names no server keys): its box
  // is answered.
  Answered boxes;
  harness_.OnIdle([&] { AnswerBox(&boxes, IDOK); });
  InjectHelloAnswer(hello);
  for (const auto& v : values) {
    SCOPED_TRACE(CStringA(CString(v.name)).GetString());
    const CString now = lobby_->m_settings.GetUrl(v.name);
    EXPECT_EQ(now, v.taken ? CString(v.value) : before.GetUrl(v.name));
    if (!v.taken) {
      EXPECT_FALSE(now.Left(5).CompareNoCase(u"file:") == 0);
    }
  }
}

TEST_F(LobbyWndTest, PageCommandsOfTheRoomOpenTheirPages) {
  LogIn();
  std::vector<std::string> opened;
  platform::SetSpawnHook(
      [&opened](const std::string&, const std::vector<std::string>& args, const std::string&) {
        opened.push_back(OpenedAddress(args.empty() ? std::string() : args.back()));
        return platform::SpawnResult{0, 4242};
      });
  lobby_->m_roomIdText = u"77";
  const std::string base = site_.http_base();
  const std::string session = platform::Utf16ToUtf8(lobby_->GetSessionIdHex().view());
  // What each kind opens in the browser; "" when it opens nothing there.
  const struct {
    WPARAM value;
    LPARAM kind;
    std::string opens;
  } cases[] = {
      {0, 1, base + "help.htm"},
      {0, 2, ""},  // the options dialog
      {1, 3, base + "roomchangemoney.aspx?10001&roomid=77"},
      {0, 3, base + "bank.aspx?sessionid="},
      {0, 4, ""},  // the room's administration page, through the host
      {0, 5, base + "roomadmin.aspx?77&sessionId=" + session},
      {0, 6, base + "sendqus.aspx?" + session + "&sign="},
      {0, 7, ""},  // the system message popup
      {0, 8, base + "icon_dcr.aspx?"},
      {0, 9, base + "crossrank.aspx?" + session + "&sign="},
      {1, 9, base + "usercoin.aspx?" + session + "&sign="},
      {0, 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    opened.clear();
    lobby_->SendMessage(WM_ROOM_OPEN_PAGE, c.value, c.kind);
    harness_.RunUntilIdle();
    if (c.opens.empty()) {
      EXPECT_TRUE(opened.empty()) << opened.front();
    } else {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].substr(0, c.opens.size()), c.opens) << opened[0];
    }
  }
  platform::SetSpawnHook(nullptr);
  EXPECT_TRUE(lobby_->m_pOptionDlg->Window().IsWindowVisible());
  EXPECT_TRUE(lobby_->m_pSysMsgDlg->IsWindowVisible());
}

TEST_F(LobbyWndTest, AnAccountCheckLogsInOrSaysTheUserDoesNotExist) {
  StartSite();
  MakeLobby();
  // The login dialog holds the remembered account that a found user logs in with.
  AccountRecord account;
  SetAccountField(account.account, CString(u"10001"));
  SetAccountField(account.password, CString(u"pass1"));
  account.rememberPassword = 1;
  ASSERT_TRUE(SaveAccountList({account}));
  lobby_->SendMessage(WM_LOBBY_READY, 0, 1);
  harness_.RunUntilIdle();
  ASSERT_NE(lobby_->m_pLoginDlg, nullptr);
  const struct {
    LPARAM found;
    bool login;
    int boxes;
  } cases[] = {{0, false, 1}, {1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    Answered boxes;
    harness_.OnIdle([&] { AnswerBox(&boxes, IDOK); });
    lobby_->SendMessage(WM_LOBBY_USER_CHECKED, 0, c.found);
    // Each case waits for its own end, so nothing of it reaches the next: the box answered and
    // gone, or the login the site accepted with the lobby's zones in.
    ASSERT_TRUE(WaitFor([&] {
      return c.login ? !lobby_->zones().zones().empty()
                     : boxes.boxes == 1 && FindShownWindow<CMsgBoxDlg>() == nullptr;
    }));
    harness_.RunUntilIdle();
    ASSERT_EQ(boxes.boxes, c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(boxes.texts[0], CString(u"用户不存在"));
    }
    EXPECT_EQ(lobby_->m_pLoginSession != nullptr, c.login);
  }
}

TEST_F(LobbyWndTest, OnlyLevelTwelveAndFromNineteenOnReadTheirPrivateMikeChoice) {
  const struct {
    const char16_t* account;
    const char16_t* password;
    int level;
    int manual_mic;  // 2: not the user's to choose; 0: read (nothing stored yet)
  } cases[] = {
      {u"10001", u"pass1", 0, 2},
      {u"10011", u"p11", 11, 2},
      {u"10012", u"p12", 12, 0},
      {u"10019", u"p19", 19, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    StartSite();
    MakeLobby();
    lobby_->m_settings.manualMic = 7;
    Login(c.account, c.password);
    ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
    harness_.RunUntilIdle();
    EXPECT_EQ(lobby_->own_user().level, c.level);
    EXPECT_EQ(lobby_->m_settings.manualMic, c.manual_mic);
    lobby_.reset();
    harness_.RunUntilIdle();
    site_.Stop();
  }
}

TEST_F(LobbyWndTest, TheDailyMessageShowsAfterTheLoginOnceADay) {
  CRegisterKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, GetConfigText(u"IDS_CONFIG_APPROOT"), KEY_ALL_ACCESS), 0);
  key.DeleteValue(u"LastShowHint");
  const struct {
    bool shown;                    // after the login's five seconds
  } logins[] = {{true}, {false}};  // the second login is on the same day
  for (const auto& c : logins) {
    SCOPED_TRACE(c.shown);
    const size_t pages = Count("\"path\":\"/msg.aspx\"");
    if (!lobby_) {
      LogIn();
    } else {
      lobby_->m_pSysMsgDlg->ShowWindow(SW_HIDE);
      // The lobby shows itself again once the login's zone list is taken in, the login's last
      // step: the keyboard's place is read after it.
      main().ShowWindow(SW_HIDE);
      harness_.RunUntilIdle();
      Login(u"10001", u"pass1");
      ASSERT_TRUE(WaitFor([&] { return main().IsWindowVisible() != FALSE; }));
      harness_.RunUntilIdle();
    }
    EXPECT_FALSE(lobby_->m_pSysMsgDlg->IsWindowVisible());
    // It comes on its own, while the user does something else (the first time its window is
    // made): it leaves the keyboard where it is, and a popup open there stays open.
    const HWND active = GetActiveWindow();
    harness_.Advance(5000);
    harness_.RunUntilIdle();
    EXPECT_EQ(lobby_->m_pSysMsgDlg->IsWindowVisible() != FALSE, c.shown);
    EXPECT_EQ(GetActiveWindow(), active);
    if (c.shown) {
      EXPECT_TRUE(WaitFor([&] { return Count("\"path\":\"/msg.aspx\"") > pages; }))
          << "the site's message page was not loaded";
    }
  }
}

TEST_F(LobbyWndTest, LoginFromAWorkerThread) {
  // A guest login arrives from a worker, which may only post: heap copies the lobby frees.
  StartSite();
  MakeLobby();
  const HWND lobby = lobby_->m_hWnd;
  std::thread worker([lobby] {
    const LPARAM account = NewHostText(u"3000000001");
    const LPARAM password = NewHostText(u"密码2");
    if (!::PostMessageW(lobby, WM_LOBBY_LOGIN_WITH, static_cast<WPARAM>(account), password)) {
      FreeHostText(account);
      FreeHostText(password);
    }
  });
  worker.join();
  ASSERT_TRUE(WaitFor([&] { return !lobby_->session_id().empty(); }));
  // An id above 2^31 - 1 keeps its whole value.
  EXPECT_EQ(lobby_->own_user().idText, CString(u"3000000001"));
  // The login answer and the user information request carry it.
  EXPECT_TRUE(WaitFor([&] { return Count("\"user_id\":3000000001") == 2; })) << Log();
}

TEST_F(LobbyWndTest, ClosedConnectionReconnectsWithReloginAndReentersTheRoom) {
  StartSite(R"({"pushes":[{"after":"login","at":0.5,"drop":true,"times":1}]})");
  MakeLobby();
  Login(u"10001", u"pass1");
  ASSERT_TRUE(WaitFor([&] { return !lobby_->zones().zones().empty(); }));
  // A room whose connection was lost is entered again after the relogin.
  lobby_->m_roomIdText = u"77";
  lobby_->m_reentry.wanted = true;
  ASSERT_TRUE(WaitFor([&] { return lobby_->login_state().lost(); }));
  EXPECT_EQ(Count("\"type\":19"), 1u);
  harness_.Advance(1000);  // timer 702
  ASSERT_TRUE(WaitFor([&] { return !lobby_->m_reentry.wanted; })) << Log();
  EXPECT_EQ(lobby_->login_state().relogin(), true);
  EXPECT_EQ(Count("\"type\":19"), 2u);
  EXPECT_EQ(Count("\"type\":258"), 1u);
  EXPECT_TRUE(lobby_->m_pLoginSession->active());
}

TEST_F(LobbyWndTest, RefusedAnswersByResultCode) {
  struct Case {
    const char* scenario;
    const char16_t* box_text;  // null: no box of the lobby's
    bool retried;              // the login dialog was asked for one more attempt
  } cases[] = {
      {R"({"answers":[{"type":18,"result":"0x800A0002"}]})", u"密码错误", false},
      {R"({"answers":[{"type":16,"result":"0x8001001E"}]})", nullptr, false},
      {R"({"answers":[{"type":18,"result":"0x80010012","times":1}]})", nullptr, true},
      {R"({"answers":[{"type":18,"result":"0x80ABCDEF"}]})", u"错误代码： 80abcdef", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    StartSite(c.scenario);
    MakeLobby();
    Answered boxes;
    harness_.OnIdle([&] { AnswerBox(&boxes, IDOK); });
    Login(u"10001", u"pass1");
    ASSERT_TRUE(WaitFor([&] { return lobby_->login_state().refused() || boxes.boxes > 0; }));
    if (c.box_text != nullptr) {
      EXPECT_TRUE(WaitFor([&] { return boxes.boxes > 0; }));
    }
    if (c.retried) {
      ASSERT_NE(lobby_->m_pLoginDlg, nullptr);
      EXPECT_EQ(lobby_->m_pLoginDlg->retry_mode(), 1);
    } else if (c.box_text) {
      ASSERT_EQ(boxes.boxes, 1);
      EXPECT_NE(boxes.texts[0].Find(c.box_text), -1) << CStringA(boxes.texts[0]).GetString();
    } else {
      EXPECT_EQ(boxes.boxes, 0);
    }
    EXPECT_TRUE(lobby_->session_id().empty());
    EXPECT_TRUE(lobby_->login_state().refused());
    // A refused attempt is over.
    if (!c.retried) {
      EXPECT_FALSE(lobby_->login_state().attempt_under_way());
    }
    lobby_.reset();
    harness_.RunUntilIdle();
    site_.Stop();
  }
}

TEST_F(LobbyWndTest, KeepAliveCountsZonesAndOldAttemptsAreDropped) {
  LogIn();
  gep_msg_29 alive;
  alive.server_time = 86400 * 3;
  alive.groups.resize(1);
  alive.groups[0].nodes.push_back({2, u"新音乐", u"", u"", 99, 0, {}});
  // A record of a replaced connection changes nothing.
  Inject(29, alive, 1000);
  EXPECT_NE(lobby_->server_time(), 86400u * 3);
  Inject(29, alive);
  EXPECT_EQ(lobby_->server_time(), 86400u * 3);
  ASSERT_NE(lobby_->zones().FindZone(2), nullptr);
  EXPECT_EQ(lobby_->zones().FindZone(2)->onlineCount, 99);
  EXPECT_EQ(lobby_->zones().FindZone(2)->name, CString(u"新音乐"));
}

TEST_F(LobbyWndTest, KeyedPushes) {
  LogIn();
  // The popup's window (like the options dialog's) is made when it is first shown.
  ASSERT_NE(lobby_->m_pSysMsgDlg, nullptr);
  EXPECT_EQ(lobby_->m_pSysMsgDlg->m_hWnd, nullptr);
  EXPECT_EQ(lobby_->m_pOptionDlg->Window().m_hWnd, nullptr);
  gep_msg_296 push;
  push.key = u"msg";
  push.value = u"name=filter";  // no ";": no name
  Inject(296, push);
  EXPECT_TRUE(lobby_->last_push_name().IsEmpty());
  push.value = u"name=filter;";
  Inject(296, push);
  EXPECT_EQ(lobby_->last_push_name(), CString(u"filter"));
  EXPECT_FALSE(lobby_->m_pSysMsgDlg->IsWindowVisible());
  push.value = u"name=msg;";
  Inject(296, push);
  EXPECT_TRUE(lobby_->m_pSysMsgDlg->IsWindowVisible());
  // Another message while the popup is open (and a window manager may have raised the main
  // window over it meanwhile): it comes up on top again, without taking the keyboard.
  const HWND popup = lobby_->m_pSysMsgDlg->m_hWnd;
  platform::wnd::TakeRaiseRequest(popup);
  const HWND active = GetActiveWindow();
  Inject(296, push);
  EXPECT_TRUE(platform::wnd::TakeRaiseRequest(popup));
  EXPECT_EQ(GetActiveWindow(), active);
}

// The main window tells the lobby which room shows whenever a room is shown, goes or the main
// window comes back; the popup then keeps clear of the room's window (its buttons lie along its
// bottom and at its caption's right end), or sits over its emblem when the room fills the screen.
TEST_F(LobbyWndTest, TheSystemMessagePopupKeepsClearOfTheShownRoom) {
  LogIn();
  main().MoveWindow(200, 100, 1000, 700);
  harness_.RunUntilIdle();
  gep_msg_296 push;
  push.key = u"msg";
  push.value = u"name=msg;";
  Inject(296, push);
  CWnd& popup = *lobby_->m_pSysMsgDlg;
  ASSERT_TRUE(popup.IsWindowVisible());
  CRect beside_lobby;
  popup.GetWindowRect(&beside_lobby);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const CSize size = beside_lobby.Size();
  const CRect top_left(CPoint(work.left + 2, work.top + 2), size);
  // The lobby's part of what the main window sends it, as it comes.
  lobby().on_command = [&](const PluginCall& call) {
    if (call.message == WM_LOBBY_PLACE_POPUP)
      lobby_->SendMessage(call.message, call.wparam, call.lparam);
  };
  const auto shown_at = [&] {
    CRect at;
    popup.GetWindowRect(&at);
    return at;
  };

  OpenRoom();
  CChatRoomDlg& room = main().room_window();
  CRect covered;
  struct Case {
    const char* name;
    CRect room;
    bool fills_every_corner;
  };
  const Case cases[] = {
      {"over the bottom right",
       CRect(work.right - 1024, work.bottom - 700, work.right, work.bottom), false},
      {"the bottom half", CRect(work.left, work.bottom - 400, work.right, work.bottom), false},
      {"all but the top left", CRect(work.left + 300, work.top, work.right, work.bottom), false},
      {"the whole screen", CRect(work), true},
      {"at the top left", CRect(work.left, work.top, work.left + 1024, work.top + 700), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    room.MoveWindow(&c.room, FALSE);
    // Entered: the room shows and the main window is minimised.
    Post(WM_HOST_ROOM_ENTERED, 0, 1);
    ASSERT_TRUE(room.IsWindowVisible());
    EXPECT_TRUE(popup.IsWindowVisible());
    if (c.fills_every_corner)
      EXPECT_EQ(shown_at(), top_left);
    else
      EXPECT_FALSE(covered.IntersectRect(shown_at(), &c.room)) << "over the room at the entry";
    // The main window brought back while the room stays open (after 取消 on the close-room
    // question, or from the desktop's task list): the popup stays clear of the room.
    main().ShowWindow(SW_RESTORE);
    harness_.RunUntilIdle();
    if (c.fills_every_corner)
      EXPECT_EQ(shown_at(), top_left);
    else
      EXPECT_FALSE(covered.IntersectRect(shown_at(), &c.room)) << "over the room beside the lobby";
  }
  // The room's close shows the main window (minimised, or brought back already) before the
  // room goes: the popup is beside the lobby again once the room has gone.
  for (const bool main_brought_back : {false, true}) {
    SCOPED_TRACE(main_brought_back ? "closed beside the lobby" : "closed over the minimised lobby");
    if (!main().HasRoomWindow()) OpenRoom();
    main().room_window().MoveWindow(&cases[0].room, FALSE);
    Post(WM_HOST_ROOM_ENTERED, 0, 1);
    if (main_brought_back) main().ShowWindow(SW_RESTORE);
    harness_.RunUntilIdle();
    ASSERT_FALSE(covered.IntersectRect(shown_at(), &cases[0].room));
    main().room_window().SendMessage(WM_CLOSE, 0, 0);
    harness_.RunUntilIdle();
    ASSERT_FALSE(main().HasRoomWindow());
    EXPECT_EQ(shown_at(), beside_lobby);
  }
}

TEST_F(LobbyWndTest, ElsewhereLoginOnlyForAnotherSessionAndAddress) {
  LogIn();
  Answered boxes;
  harness_.OnIdle([&] { AnswerBox(&boxes, IDOK); });
  gep_msg_32 push;
  push.login.sid = lobby_->session_id();
  push.login.text1 = u"10.0.0.9";
  Inject(32, push);  // our own session
  push.login.sid.assign(16, 0xee);
  push.login.text1 = std::u16string(lobby_->m_helloAddr.view());
  Inject(32, push);  // the address we are connected through
  harness_.RunUntilIdle();
  EXPECT_EQ(boxes.boxes, 0);
  push.login.text1 = u"10.0.0.9";
  Inject(32, push);
  EXPECT_TRUE(WaitFor([&] { return boxes.boxes > 0; }));
  harness_.RunUntilIdle();
  EXPECT_EQ(boxes.boxes, 1);
}

TEST_F(LobbyWndTest, RoomEntryHandsTheEntriesToTheRoomInOrder) {
  LogIn();
  lobby_->set_room_password_prompt(TypeRoomPassword);
  const LPARAM command = NewHtmlMessageText(u"roomid=88&roompwd=1&visable=0&type=1&");
  ASSERT_TRUE(lobby_->PostMessage(WM_HTML_COMMAND, 0, command));
  ASSERT_TRUE(WaitFor([&] { return g_room != nullptr && g_room->entry.has_value(); }));
  EXPECT_TRUE(WaitFor([&] {
    for (const PluginCall& call : g_room->calls)
      if (call.message == WM_HOST_URL_TABLE) return true;
    return false;
  }));
  // 1187 made the room window that took the entries (1125) and the lobby's table (1140).
  int entries = 0, tables = 0;
  for (const PluginCall& call : g_room->calls) {
    entries += call.message == WM_HOST_ENTER_ROOM;
    tables += call.message == WM_HOST_URL_TABLE;
  }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(tables, 1);

  const RoomEntry& entry = *g_room->entry;
  EXPECT_EQ(entry.userId, 10001);
  EXPECT_EQ(entry.roomId, 88);
  EXPECT_EQ(entry.presence, 3);
  EXPECT_EQ(entry.sessionId, lobby_->session_id());
  ASSERT_EQ(entry.roomKey.size(), 16u);
  // The proof as the room server checks it, computed here from its parts.
  const Md5Digest expected =
      RoomProof(entry.roomKey, entry.sessionId, PasswordHex(u"pass1", "r4nd"), u"r88", u"88");
  EXPECT_EQ(entry.proof, std::vector<uint8_t>(expected.begin(), expected.end()));
  ASSERT_TRUE(g_room->server.has_value());
  EXPECT_NE(g_room->server->port, 0);
}

CRoomPwdDlg* ShownRoomPwdDlg() {
  CRoomPwdDlg* found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        if (!IsWindowVisible(hwnd)) return TRUE;
        auto* dlg = dynamic_cast<CRoomPwdDlg*>(CWnd::FromHandlePermanent(hwnd));
        if (dlg == nullptr) return TRUE;
        *reinterpret_cast<CRoomPwdDlg**>(param) = dlg;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST_F(LobbyWndTest, RoomPasswordDialog) {
  struct Case {
    UINT how;  // the button pressed, or 0 for the Enter key in the edit field
    INT_PTR result;
    const char16_t* password;
  } cases[] = {{CRoomPwdDlg::kCancelId, IDCANCEL, u"unchanged"},
               {CRoomPwdDlg::kOkId, IDOK, u"r88"},
               {0, IDOK, u"r88"}};
  for (const Case& c : cases) {
    harness_.OnIdle([&] {
      CRoomPwdDlg* dlg = ShownRoomPwdDlg();
      ASSERT_NE(dlg, nullptr);
      CWnd* edit = dlg->GetDlgItem(CRoomPwdDlg::kEditId);
      ASSERT_NE(edit, nullptr);
      edit->SetWindowText(u"r88");
      if (c.how != 0) {
        dlg->PostMessage(WM_COMMAND, c.how, 0);
      } else {
        edit->SetFocus();
        harness_.Key(VK_RETURN);
      }
    });
    CString password = u"unchanged";
    EXPECT_EQ(CRoomPwdDlg::Ask(&main(), &password), c.result);
    EXPECT_EQ(password, CString(c.password));
  }
}

TEST_F(LobbyWndTest, RoomRequestsThatSendNothing) {
  LogIn();
  g_prompts = 0;
  lobby_->set_room_password_prompt(CancelRoomPassword);
  for (const char16_t* text : {u"roomid=0&", u"roomid=88&roompwd=1&visable=0&"}) {
    ASSERT_TRUE(lobby_->PostMessage(WM_HTML_COMMAND, 0, NewHtmlMessageText(text)));
    harness_.RunUntilIdle();
  }
  // "visable=1": no dialog, sent without a password.
  lobby_->set_room_password_prompt(CountPrompt);
  ASSERT_TRUE(lobby_->PostMessage(WM_HTML_COMMAND, 0,
                                  NewHtmlMessageText(u"roomid=88&roompwd=1&visable=1&")));
  ASSERT_TRUE(WaitFor([&] { return g_room != nullptr && g_room->entry.has_value(); }));
  EXPECT_EQ(g_prompts, 0);
  EXPECT_EQ(g_room->entry->presence, 0);
  // Only the last request reached the site.
  EXPECT_EQ(Count("\"type\":258"), 1u) << Log();
}

TEST_F(LobbyWndTest, OptionsApplySendsThePasswordChangeOnlyWhenItChanged) {
  LogIn();
  ASSERT_NE(lobby_->m_pOptionDlg, nullptr);
  OwnUser& edited = lobby_->m_pOptionDlg->user_info();
  edited = lobby_->own_user();
  edited.accountText = u"pass1";
  lobby_->SendMessage(WM_LOBBY_OPTIONS_APPLIED, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Log().find("\"type\":24") != std::string::npos; }));
  EXPECT_EQ(Log().find("\"type\":22"), std::string::npos);

  edited.accountText = u"newpass";
  lobby_->SendMessage(WM_LOBBY_OPTIONS_APPLIED, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Log().find("\"type\":22") != std::string::npos; }));
}

TEST_F(LobbyWndTest, TheAnswersApplyWhatWasSentNotTheDialogsLaterEdits) {
  LogIn();
  OwnUser& edited = lobby_->m_pOptionDlg->user_info();
  edited = lobby_->own_user();
  edited.accountText = u"新密码9";
  edited.nick = u"改过的";
  lobby_->SendMessage(WM_LOBBY_OPTIONS_APPLIED, 0, 0);
  // Edited again (or reloaded) before the answers arrive.
  edited.accountText = u"不是这个";
  edited.nick = u"也不是";
  ASSERT_TRUE(WaitFor([&] { return lobby_->own_user().nick == CString(u"改过的"); }));
  ASSERT_TRUE(WaitFor([&] { return lobby_->m_loginPassword == CString(u"新密码9"); }));
  EXPECT_EQ(lobby_->own_user().accountText, CString(u"新密码9"));
}

}  // namespace
}  // namespace app_test
