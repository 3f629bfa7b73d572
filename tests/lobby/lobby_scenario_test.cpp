// The lobby against the test site, headless: logging in, the site's refusals, the one automatic
// retry after a time-out, a dropped connection, entering rooms and a second start that hands its
// room link to the running copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "app/CExitDlg.h"
#include "app/CLobbyDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/MainWindowRecord.h"
#include "app/StopSignals.h"
#include "client/HostMessages.h"
#include "client/HostText.h"
#include "client/LobbySettings.h"
#include "client/LobbyWndMessages.h"
#include "kycom/msg/gep_msg_records.h"
#include "lobby/AccountList.h"
#include "lobby/CComboxList.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/CLoginDlg.h"
#include "lobby/CRegDlg.h"
#include "lobby/CSysMsgDlg.h"
#include "lobby/ConnectionWatch.h"
#include "lobby/LoginConnectionState.h"
#include "lobby/ServerList.h"
#include "platform/base/profile.h"
#include "platform/ctl/html/HtmlView.h"
#include "platform/ctl/menu.h"
#include "platform/wnd/input.h"
#include "platform/wnd/peer_link.h"
#include "platform/wnd/window.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"
#include "tests/app/ClosedPort.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"
#include "tools/sitesim/lobby_server.h"
#include "ui/CHtmlCtrl.h"

extern char** environ;

namespace app_test {
namespace {

constexpr int32_t kWrongPassword = static_cast<int32_t>(0x800A0002);
constexpr int32_t kFrozen = static_cast<int32_t>(0x800A000B);
constexpr int32_t kVersionTooOld = static_cast<int32_t>(0x8001001E);
constexpr int32_t kTimedOut = static_cast<int32_t>(0x80010012);

using nlohmann::json;

TEST_F(LobbyScenarioTest, LogsInWithATypedAccount) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  // A user number above 2^31 and a challenge with the site's extra text.
  ASSERT_NO_FATAL_FAILURE(LogIn("3000000001", "pass2"));
  const auto hello = SiteSaw({{"dir", "in"}, {"type", 16}, {"account", "3000000001"}});
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0].at("version"), "1.4.0.11");
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}, {"user_id", 3000000001LL}}),
            1u);
  EXPECT_EQ(SiteCount({{"dir", "problem"}}), 0u);
  // The whole 64-bit number came back in the user information request.
  EXPECT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "in"}, {"type", 256}, {"user_id", 3000000001LL}}) == 1;
  }));
}

// A probe's connection ends once its answer is in: after the login the site holds the login
// connection alone.
TEST_F(LobbyScenarioTest, ProbesAreClosedOnceAnsweredAndOnlyTheLoginStaysOpen) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  std::map<std::string, gep_listener*> listeners;
  for (sitesim::LobbyServer* server : site_->lobby_servers())
    listeners[server->name()] = &server->session().listener();
  // The site's hello answers name the connection each went out on, and whether it was a probe's.
  const auto closed = [&](const json& answer) {
    return listeners.at(answer.at("server"))->wait_closed(answer.at("conn"), 0);
  };
  const json probe_answers = {{"dir", "out"}, {"type", 17}, {"probe", true}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(probe_answers) >= 2; })) << "the probes' answers";
  const auto probes = SiteSaw(probe_answers);
  ASSERT_EQ(probes.size(), 2u) << "one probe per lobby server";
  EXPECT_TRUE(WaitFor([&] { return std::all_of(probes.begin(), probes.end(), closed); }))
      << "a probe's connection stays open";
  const auto logins = SiteSaw({{"dir", "out"}, {"type", 17}, {"probe", false}});
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_FALSE(closed(logins[0]));
}

TEST_F(LobbyScenarioTest, WrongPasswordShowsTheSitesMessageAndEmptiesThePassword) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  TypeAndLogin("10001", "not-it");
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "no message";
  EXPECT_EQ(SiteCountOnceLogged({{"dir", "out"}, {"type", 19}, {"result", kWrongPassword}}), 1u);
  EXPECT_NE(answered.texts[0].Find(CString(u"密码错误")), -1);
  ASSERT_NE(ShownLoginDialog(), nullptr);
  EXPECT_TRUE(PasswordBoxText().IsEmpty());
  // The right password then logs in.
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
}

TEST_F(LobbyScenarioTest, FrozenAccountIsToldAndTheProgramEnds) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  TypeAndLogin("10009", "frozen");
  ASSERT_TRUE(WaitFor([&] { return harness_.quit_seen(); })) << "the program did not end";
  EXPECT_EQ(harness_.quit_code(), 18);
  ASSERT_EQ(answered.boxes, 1);
  EXPECT_NE(answered.texts[0].Find(CString(u"冻结")), -1);
  EXPECT_EQ(SiteCountOnceLogged({{"dir", "out"}, {"type", 17}, {"result", kFrozen}}), 1u);
}

TEST_F(LobbyScenarioTest, OutdatedVersionIsRefusedSilentlyAndTheDialogStaysDisabled) {
  std::string site = kScenarioSite;
  site.replace(site.find("version=\"1.4.0.11\""), 18, "version=\"1.4.0.12\"");
  StartSite("{}", site);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  TypeAndLogin("10001", "pass1");
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount(
               {{"dir", "out"}, {"type", 17}, {"result", kVersionTooOld}, {"probe", false}}) >= 1;
  }));
  // The site answers a keep-alive on the same connection after its refusal: once the lobby has
  // the answer it has handled the refusal, and whatever it sent in return reached the site
  // before a second keep-alive does.
  ASSERT_EQ(lobby()->server_time(), 0u);
  const gep_msg_empty keep_alive;
  ASSERT_GE(lobby()->login_session()->Send(28, &keep_alive), 0);
  ASSERT_TRUE(WaitFor([&] { return lobby()->server_time() != 0; })) << "no keep-alive answer";
  const json keep_alives = {{"dir", "in"}, {"type", 28}};
  const size_t before = SiteCount(keep_alives);
  ASSERT_GE(lobby()->login_session()->Send(28, &keep_alive), 0);
  ASSERT_TRUE(WaitFor([&] { return SiteCount(keep_alives) > before; }));
  EXPECT_EQ(ShownBox(), nullptr);
  ASSERT_NE(ShownLoginDialog(), nullptr);
  EXPECT_FALSE(ShownLoginDialog()->GetDlgItem(CLoginDlg::kLoginId)->IsWindowEnabled());
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 18}}), 0u);
}

TEST_F(LobbyScenarioTest, TimeOutIsRetriedOnceByItself) {
  StartSite(R"({"answers": [{"type": 18, "result": "0x80010012", "times": 1}]})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", kTimedOut}}), 1u);
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}), 1u);
  EXPECT_EQ(ShownBox(), nullptr);
}

// An automatic login at a start whose saved servers are gone and whose site answers only after
// the login began: the login goes to the site's servers once the answer is in, once (a reconnect
// armed while the gone servers were tried must not replace the connection that logged in), and
// the site's list is the one saved for the next start.
TEST_F(LobbyScenarioTest, AnAutomaticLoginOnAStaleSavedListTakesTheSitesLateAnswer) {
  // The site's answer has to come after the automatic login began; the start takes longer on
  // a loaded machine.
  const int delay_ms = plinovo_test::PatientMs(1500);
  StartSite(R"({"site_query": {"delay": )" + std::to_string(delay_ms / 1000.0) + "}}");
  SetServerAddrFlag(1);
  std::vector<ServerEntry> gone = {{0, 1, ClosedPort(), CString(u"127.0.0.1")},
                                   {0, 2, ClosedPort(), CString(u"127.0.0.1")}};
  ASSERT_TRUE(::SaveServerAddrs(gone, 1));
  ASSERT_NO_FATAL_FAILURE(RememberForAutomaticLogin());

  ASSERT_NO_FATAL_FAILURE(CreateClient());
  const json answer = {{"dir", "out"}, {"server", "sitequery"}, {"type", 129}};
  bool login_before_answer = false;
  // The client sends its query more than once; the site answers each.
  ASSERT_TRUE(WaitFor([&] {
    const bool answered = SiteCount(answer) >= 1;
    if (!answered && lobby()->login_session() != nullptr) login_before_answer = true;
    return answered;
  })) << "the site did not answer its query";
  ASSERT_TRUE(login_before_answer) << "the automatic login did not start before the answer";

  const json accepted = {{"dir", "out"}, {"type", 19}, {"result", 0}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(accepted) == 1; }))
      << "not logged in after the site's answer";
  // By the site's own clock: from its first answer to the login it accepted (a figure, not a
  // goal: a loaded machine takes longer).
  const int64_t took = SiteSaw(accepted).front().at("t").get<int64_t>() -
                       SiteSaw(answer).front().at("t").get<int64_t>();
  std::printf("[ figure ] logged in %lld ms after the site's answer\n",
              static_cast<long long>(took));

  // Every reconnect the gone servers' closes armed falls due on the lobby's clock, and the
  // connection that logged in stays: no second attempt, no second login request.
  ASSERT_NE(lobby()->login_session(), nullptr);
  const uint64_t logged_in_attempt = lobby()->login_session()->generation();
  AdvanceWithNetwork(4 * kLobbyLongestReconnectDelayMs, 500);
  EXPECT_EQ(lobby()->login_session()->generation(), logged_in_attempt)
      << "the logged-in connection was replaced";
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 18}}), 1u);
  EXPECT_EQ(SiteCount(accepted), 1u);

  // The saved list is the site's.
  CString saved_text;
  ASSERT_TRUE(::ReadServerAddrs(saved_text));
  std::vector<ServerEntry> saved;
  ParseServerAddrs(saved, saved_text);
  const std::string lines = SiteSaw(answer).front().at("lines");
  std::vector<ServerEntry> site;
  ParseItemList(site, CString(lines.c_str()));
  ASSERT_EQ(saved.size(), site.size()) << CStringA(saved_text).GetString();
  for (const ServerEntry& s : site) {
    EXPECT_TRUE(
        std::any_of(saved.begin(), saved.end(),
                    [&](const ServerEntry& e) { return e.port == s.port && e.host == s.host; }))
        << "port " << s.port << " missing from " << CStringA(saved_text).GetString();
  }
}

TEST_F(LobbyScenarioTest, DroppedConnectionIsReconnectedAndLoggedInAgain) {
  StartSite(R"({"pushes": [{"after": "login", "at": 0.2, "drop": true, "times": 1}]})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  // Only the login answer is awaited: on a loaded machine the drop may come before the lobby
  // asks for anything more.
  ASSERT_NO_FATAL_FAILURE(TypeAndLogin("10001", "pass1"));
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) == 1;
  })) << "no login answer";
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "drop"}}) == 1; }));
  // The closed event reaches the lobby: the main window shows it reconnecting.
  ASSERT_TRUE(WaitFor([&] {
    return TheMainWindowRecord().main_window->net_state() == ConnectionWatch::kReconnecting;
  })) << "the lobby did not see the connection close";
  // The reconnect timer runs on the lobby's clock.
  AdvanceWithNetwork(2000, 500);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) == 2;
  })) << "no second login";
  EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(LobbyScenarioTest, SilentSiteIsLeftAndLoggedInAgain) {
  // The site stops answering keep-alives; the lobby's watch (a 30 s period) gives the
  // connection up after three periods of silence and logs in again.
  StartSite(R"({"answers": [{"type": 28, "no_answer": true}]})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  AdvanceWithNetwork(80000, 5000);
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}), 1u) << "left too early";
  AdvanceWithNetwork(45000, 5000);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) == 2;
  })) << "no second login";
  EXPECT_EQ(ShownBox(), nullptr);
}

// The marquee addresses the main window is handed (a procedure in front of its own).
int g_marquees = 0;
WNDPROC g_mainProc = nullptr;
LRESULT CountMarquees(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOST_MARQUEE) ++g_marquees;
  return CallWindowProcW(g_mainProc, hwnd, message, wparam, lparam);
}

// The connection comes back after a silence while the lobby handles the site's answers later
// than its watch passes come (a window thread slower than the hello pace, or a site that holds
// what it was sent): one hello goes out on the new connection and waits for its answer, that
// answer goes on to the login, which is accepted, and only it applies the site's values.
TEST_F(LobbyScenarioTest, AReloginWhoseAnswersComeLaterThanTheWatchPassesSendsOneHello) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const json hellos = {{"dir", "in"}, {"type", 16}, {"account", "10001"}};
  const json accepted = {{"dir", "out"}, {"type", 19}, {"result", 0}};
  const size_t logins = SiteCount(accepted);
  const size_t hellos_before = SiteCount(hellos);
  site_->Hold(sitesim::Site::Servers::kLobby);
  // Three keep-alive periods of silence: the watch gives the connection up and connects again;
  // the held site takes the connection and keeps its hello.
  AdvanceWithNetwork(90000, 5000);
  ASSERT_TRUE(WaitFor([&] {
    return lobby()->login_state().relogin() &&
           lobby()->login_state().phase() == LoginConnectionState::Phase::kConnected;
  })) << "the lobby did not connect again";
  g_marquees = 0;
  g_mainProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountMarquees)));
  // Four passes of the watch while the hello waits, short of the back-off's next reconnect.
  AdvanceWithNetwork(20000, 5000);
  site_->Resume(sitesim::Site::Servers::kLobby);
  const bool back = WaitFor([&] { return SiteCount(accepted) == logins + 1; });
  harness_.RunUntilIdle();
  SetWindowLongPtrW(main_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_mainProc));
  ASSERT_TRUE(back) << "no login after the site answered";
  EXPECT_EQ(SiteCount(hellos) - hellos_before, 1u) << "hellos beside one still unanswered";
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}}), logins + 1) << "a login was refused";
  EXPECT_EQ(g_marquees, 1) << "hello answers that did not go on to the login applied values";
  EXPECT_EQ(ShownBox(), nullptr);
}

// The site refuses the zone list twice: the refusal is told once, the list is asked for again
// on the watch's passes, and the lobby shows once it comes instead of waiting for ever.
TEST_F(LobbyScenarioTest, RefusedZoneListIsAskedForAgainUntilItComes) {
  StartSite(R"({"answers": [{"type": 38, "result": "0x80000000", "times": 2}]})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Answered answered;
  for (int step = 0; step < 200; ++step)
    harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  ASSERT_NO_FATAL_FAILURE(LogIn());
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "the refusal was not told";
  AdvanceWithNetwork(15000, 1000);
  ASSERT_TRUE(WaitFor([&] { return !lobby()->zones().zones().empty(); }))
      << SiteCount({{"dir", "in"}, {"type", 38}}) << " zone requests";
  EXPECT_GE(SiteCount({{"dir", "in"}, {"type", 38}}), 3u);
  EXPECT_EQ(answered.boxes, 1);
  EXPECT_EQ(ShownLoginDialog(), nullptr);
}

TEST_F(LobbyScenarioTest, PushesOfTheSiteAfterLogin) {
  StartSite(R"({"pushes": [
    {"after": "login", "at": 0.1, "type": 32, "sid": "same", "addr": "10.0.0.9"},
    {"after": "login", "at": 0.2, "type": 32, "sid": "other", "addr": "127.0.0.1"},
    {"after": "login", "at": 0.3, "type": 296, "key": "msg", "value": "name=msg;"},
    {"after": "login", "at": 0.6, "type": 32, "sid": "other", "addr": "10.0.0.9"},
    {"after": "login", "at": 0.8, "type": 296, "key": "msg", "value": "name=last;"}
  ]})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // The system message page opens on the site's notice, as the user's page: with the session.
  EXPECT_TRUE(WaitFor([&] { return SiteCount({{"dir", "http"}, {"path", "/msg.aspx"}}) >= 1; }));
  for (const auto& request : SiteSaw({{"dir", "http"}, {"path", "/msg.aspx"}})) {
    const std::string query = request.at("query").get<std::string>();
    EXPECT_EQ(query.rfind("sessionid=", 0), 0u) << query;
    EXPECT_EQ(query.find_first_not_of("0123456789abcdef", 10), std::string::npos) << query;
    EXPECT_EQ(query.size(), 10u + 32u) << query;
  }
  // Logged in elsewhere: told once, for the push with another session and another address.
  ASSERT_TRUE(WaitFor([&] {
    return answered.boxes >= 1 && SiteCount({{"dir", "out"}, {"type", 32}}) == 3;
  })) << "no message";
  // The last push came after every login notice on the same connection: once it is handled,
  // so are they, and what they posted is handled by the next idle run.
  ASSERT_TRUE(WaitFor([&] { return lobby()->last_push_name() == CString(u"last"); }));
  harness_.RunUntilIdle();
  EXPECT_EQ(answered.boxes, 1);
}

TEST_F(LobbyScenarioTest, GuestLoginTakesTheSitesGuestAccount) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ShownLoginDialog()->PostMessage(WM_COMMAND, CLoginDlg::kGuestId, 0);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}, {"account", "20001"}}) == 1;
  })) << "no guest login";
  EXPECT_EQ(SiteCountOnceLogged({{"dir", "http"}, {"path", "/guest_info.aspx"}}), 1u);
}

class RoomEntryScenario : public LobbyScenarioTest {
 protected:
  // Asks the lobby for a room the way the room directory's links do and waits for the room
  // window's plug-in to receive the entry.
  void Enter(const char* request) {
    lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0, NewHostText(CString(request)));
    ASSERT_TRUE(WaitFor([&] { return CaughtRoom() != nullptr && !CaughtRoom()->entries.empty(); }))
        << "no room entry reached the room window";
  }
};

// A double-click on a room link of the room directory asks for the room once: the site sees
// one request and no box asks whether to leave the room just opened.
TEST_F(RoomEntryScenario, ADoubleClickOnARoomLinkAsksForTheRoomOnce) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  POINT at{};
  ASSERT_NO_FATAL_FAILURE(FindRoom77Link(&at));
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kCancelId); });
  // Both clicks of a quick hand are in before the lobby takes the first.
  for (int click = 0; click < 2; ++click) {
    platform::wnd::InjectMouse(at.x, at.y, WM_LBUTTONDOWN);
    platform::wnd::InjectMouse(at.x, at.y, WM_LBUTTONUP);
  }
  ASSERT_TRUE(WaitFor([&] { return CaughtRoom() != nullptr && !CaughtRoom()->entries.empty(); }))
      << "no room entry reached the room window";
  // Both clicks were handled before the entry's answer: a second request would have gone out
  // on the lobby's connection before a keep-alive sent now, so the site has seen it once it
  // has seen the keep-alive.
  const json keep_alives = {{"dir", "in"}, {"type", 28}};
  const size_t before = SiteCount(keep_alives);
  const gep_msg_empty keep_alive;
  ASSERT_GE(lobby()->login_session()->Send(28, &keep_alive), 0);
  ASSERT_TRUE(WaitFor([&] { return SiteCount(keep_alives) > before; }));
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 1u);
  EXPECT_EQ(answered.boxes, 0);
}

TEST_F(RoomEntryScenario, EntersAnOpenRoom) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn("3000000001", "pass2"));
  ASSERT_NO_FATAL_FAILURE(Enter("roomid=77&roompwd=0&visable=0&type=1&"));
  EXPECT_EQ(SiteCountOnceLogged({{"dir", "out"}, {"type", 259}, {"result", 0}, {"room_id", 77}}),
            1u);
  const RoomEntryCatcher& room = *CaughtRoom();
  ASSERT_EQ(room.servers.size(), 1u);
  const RoomEntry& entry = room.entries[0];
  EXPECT_EQ(entry.userId, 3000000001LL);
  EXPECT_EQ(entry.roomId, 77);
  EXPECT_EQ(entry.presence, 1);  // visible, no password
  // The room URL table and the user follow the entry.
  EXPECT_NE(std::find(room.messages.begin(), room.messages.end(), WM_HOST_URL_TABLE),
            room.messages.end());
  // The site's room server accepts the entry's proof.
  EXPECT_EQ(LogIntoRoom(room.servers[0], entry), 0);
}

TEST_F(RoomEntryScenario, AsksForTheRoomPasswordAndEntersWithIt) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  int asked = 0;
  harness_.OnIdle([&] { AnswerRoomPassword(u"r88", &asked); });
  ASSERT_NO_FATAL_FAILURE(Enter("roomid=88&roompwd=1&visable=0&type=1&"));
  EXPECT_EQ(asked, 1);
  const RoomEntryCatcher& room = *CaughtRoom();
  const RoomEntry& entry = room.entries[0];
  EXPECT_EQ(entry.roomId, 88);
  EXPECT_EQ(entry.presence, 3);  // visible, password typed
  EXPECT_EQ(LogIntoRoom(room.servers[0], entry), 0);
}

// The screen point at the centre of child `id` of `parent`.
POINT ChildOnScreen(HWND parent, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(parent, id), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

constexpr int kLobbyMenuButton = 3004;
constexpr UINT kChangeLoginCommand = 31783;
constexpr int kMainCloseButton = 2003;

TEST_F(LobbyScenarioTest, EverySuccessfulLoginClosesTheLoginDialogAndShowsTheLobby) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
  ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() == nullptr && IsWindowVisible(main_); }));

  // The lobby menu's "换名登录", then the exit dialog's change of login: each brings the login
  // dialog back, and a login under the other name shows that user's lobby.
  platform::ctl::SetPopupMenuHook(
      [](const platform::ctl::PopupRequest&) -> UINT { return kChangeLoginCommand; });
  struct Change {
    bool from_menu;
    const char* account;
    const char* password;
    const char16_t* shown;
  } changes[] = {
      {true, "10002", "pass3", u"小红(10002)"},
      {false, "10001", "pass1", u"小明(10001)"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.account);
    // The user has the system message popup open (the broadcast icon at the main window's lower
    // left opens it); it is the user's and goes with the change.
    if (FindShownWindow<CSysMsgDlg>() == nullptr) {
      RECT main_rect{};
      GetWindowRect(main_, &main_rect);
      harness_.Click(main_rect.left + 5 + 8, main_rect.bottom - 19 + 7);
      ASSERT_TRUE(WaitFor([] { return FindShownWindow<CSysMsgDlg>() != nullptr; }))
          << "the broadcast icon opened no popup";
    }
    if (c.from_menu) {
      const POINT menu = ChildOnScreen(lobby()->m_hWnd, kLobbyMenuButton);
      harness_.Click(menu.x, menu.y);
    } else {
      harness_.OnIdle([] { AnswerExitDialog(CExitDlg::kChangeLoginId); });
      const POINT close = ChildOnScreen(main_, kMainCloseButton);
      harness_.Click(close.x, close.y);
    }
    ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() != nullptr; })) << "no login dialog";
    harness_.RunUntilIdle();
    EXPECT_EQ(FindShownWindow<CSysMsgDlg>(), nullptr) << "the last user's popup stayed";
    EXPECT_FALSE(IsWindowVisible(main_)) << "the last user's lobby stayed";
    harness_.OnIdle([] {});
    const size_t before = SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}});
    TypeAndLogin(c.account, c.password);
    EXPECT_TRUE(WaitFor([&] {
      return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) > before &&
             ShownLoginDialog() == nullptr && IsWindowVisible(main_) &&
             lobby()->display_name() == CString(c.shown);
    })) << "login dialog shown: "
        << (ShownLoginDialog() != nullptr) << ", main window shown: " << IsWindowVisible(main_);
  }
  platform::ctl::SetPopupMenuHook({});
}

// However a login starts (Return in the password box, the login button, Return after an account
// chosen in the list, the automatic login), starting again while the site holds its answer
// (Return, the login command as the automatic login and the retry send it, the registration
// page's login) opens no second connection: the site sees one hello and one login request.
enum class LoginStart { kReturn, kButton, kAccountList, kAutomatic };

class OneLoginAtATime : public LobbyScenarioTest,
                        public ::testing::WithParamInterface<LoginStart> {};

TEST_P(OneLoginAtATime, AStartWhileTheAnswerIsHeldOpensNoSecondConnection) {
  const double held_s = plinovo_test::PatientMs(1500) / 1000.0;
  StartSite(R"({"answers": [{"type": 18, "withhold": )" + std::to_string(held_s) + "}]}");
  SetServerAddrFlag(1);
  AccountRecord other, mine;
  SetAccountField(other.account, CString(u"10002"));
  SetAccountField(other.password, CString(u"pass3"));
  other.rememberPassword = 1;
  SetAccountField(mine.account, CString(u"10001"));
  SetAccountField(mine.password, CString(u"pass1"));
  mine.rememberPassword = 1;
  const LoginStart start = GetParam();
  if (start == LoginStart::kAccountList) {
    ASSERT_TRUE(SaveAccountList({other, mine}));
  } else if (start == LoginStart::kAutomatic) {
    ASSERT_NO_FATAL_FAILURE(RememberForAutomaticLogin());
  }
  ASSERT_NO_FATAL_FAILURE(StartClient());
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  CWnd* password_box = dialog->GetDlgItem(CLoginDlg::kPasswordId);
  switch (start) {
    case LoginStart::kReturn:
      dialog->combo().SetText(u"10001");
      harness_.RunUntilIdle();
      password_box->SetWindowText(u"pass1");
      password_box->SetFocus();
      harness_.Key(VK_RETURN);
      break;
    case LoginStart::kButton: {
      dialog->combo().SetText(u"10001");
      harness_.RunUntilIdle();
      password_box->SetWindowText(u"pass1");
      const POINT button = ChildOnScreen(dialog->m_hWnd, CLoginDlg::kLoginId);
      harness_.Click(button.x, button.y);
      break;
    }
    case LoginStart::kAccountList: {
      // The list's second row, chosen by keys; Return in the account field then logs in.
      const POINT drop = ChildOnScreen(dialog->combo().m_hWnd, CComboxList::kDropButtonId);
      harness_.Click(drop.x, drop.y);
      ASSERT_TRUE(dialog->combo().popup().IsWindowVisible());
      harness_.Key(VK_DOWN);
      harness_.Key(VK_RETURN);
      harness_.RunUntilIdle();
      ASSERT_EQ(dialog->combo().GetText(), CString(u"10001"));
      harness_.Key(VK_RETURN);
      break;
    }
    case LoginStart::kAutomatic:
      break;  // the lobby started it when the dialog came
  }
  const json hello = {{"dir", "in"}, {"type", 16}, {"account", "10001"}};
  const json login = {{"dir", "in"}, {"type", 18}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(login) == 1; })) << "the login did not start";
  ASSERT_EQ(SiteCount(hello), 1u);

  // Started again, each way, while the answer is held.
  ::SetFocus(dialog->m_hWnd);
  harness_.Key(VK_RETURN);
  dialog->PostMessage(WM_COMMAND, CLoginDlg::kLoginId, 0);
  dialog->SendMessage(WM_COMMAND, CLoginDlg::kRegisterId);
  harness_.RunUntilIdle();
  dialog->reg_dlg().PostMessage(WM_HTML_COMMAND, 9, NewHtmlMessageText(u"name=10001&pwd=pass1&"));
  harness_.RunUntilIdle();

  const json accepted = {{"dir", "out"}, {"type", 19}, {"result", 0}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(accepted) == 1; }, 15000)) << "no login";
  EXPECT_EQ(SiteCount(hello), 1u);
  EXPECT_EQ(SiteCount(login), 1u);
}

std::string LoginStartName(const ::testing::TestParamInfo<LoginStart>& info) {
  static const char* const kNames[] = {"Return", "Button", "AccountList", "Automatic"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryStart, OneLoginAtATime,
                         ::testing::Values(LoginStart::kReturn, LoginStart::kButton,
                                           LoginStart::kAccountList, LoginStart::kAutomatic),
                         LoginStartName);

TEST_F(LobbyScenarioTest, ARefusedLoginShowsTheLobbyWithNobodyLoggedInBehindTheDialog) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "pass1"));
  ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() == nullptr && IsWindowVisible(main_); }));

  // The exit dialog's change of login, then a wrong password: the attempt has replaced the
  // first user's connection.
  harness_.OnIdle([] { AnswerExitDialog(CExitDlg::kChangeLoginId); });
  const POINT close = ChildOnScreen(main_, kMainCloseButton);
  harness_.Click(close.x, close.y);
  ASSERT_TRUE(WaitFor([&] { return ShownLoginDialog() != nullptr; }));
  EXPECT_FALSE(IsWindowVisible(main_));
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  TypeAndLogin("10002", "not-it");
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "no message";
  harness_.RunUntilIdle();
  CLoginDlg* login = ShownLoginDialog();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->hint_text(), LoadResString(kLoginHintText));
  EXPECT_TRUE(IsWindowVisible(main_)) << "a bare desktop behind the login dialog";
  EXPECT_TRUE(lobby()->display_name().IsEmpty()) << "the first user is shown but logged out";

  // Closing the dialog now is leaving a program where nobody is logged in.
  login->SendMessage(WM_CLOSE);
  EXPECT_TRUE(WaitFor([&] { return harness_.quit_seen(); })) << "the program did not end";
}

// "Automatic login" ticked in the login dialog is on disk at once, not only when the window
// ends; a stop signal then ends the program the way the exit button does, and the choice is
// still there for the next start.
TEST_F(LobbyScenarioTest, ATickedAutomaticLoginSurvivesAStopSignal) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  const auto saved_auto_login = [] {
    return GetPrivateProfileIntW(u"Sysconfig", u"autologin", -1, GetConfigDatPath().GetString());
  };
  ASSERT_NE(saved_auto_login(), 1u);
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  POINT box{(CLoginDlg::kAutoLoginBox.left + CLoginDlg::kAutoLoginBox.right) / 2,
            (CLoginDlg::kAutoLoginBox.top + CLoginDlg::kAutoLoginBox.bottom) / 2};
  dialog->ClientToScreen(&box);
  harness_.Click(box.x, box.y);
  ASSERT_EQ(dialog->auto_login(), 1);
  // An automatic login needs the password: it is ticked to be remembered too, so the account
  // the login keeps has it for the next start.
  EXPECT_EQ(dialog->remember_password(), 1);
  EXPECT_TRUE(WaitFor([&] { return saved_auto_login() == 1u; })) << "not saved when ticked";
  // A member (a guest's account is never kept).
  ASSERT_NO_FATAL_FAILURE(LogIn("10002", "pass3"));
  EXPECT_EQ(saved_auto_login(), 1u);
  std::vector<AccountRecord> kept;
  ASSERT_TRUE(WaitFor([&] {
    kept.clear();
    return LoadAccountList(kept) == AccountLoad::kLoaded && !kept.empty();
  })) << "the account was not kept";
  EXPECT_EQ(GetAccountField(kept.front().account), CString(u"10002"));
  EXPECT_EQ(kept.front().rememberPassword, 1);
  EXPECT_EQ(GetAccountField(kept.front().password), CString(u"pass3"));

  // The stop comes during a flood: thousands of posts wait in the window thread's queue (as a
  // busy room's records do). The loop takes the stop before them, the close asks nothing, and
  // the loop ends within a few messages instead of after the whole flood.
  constexpr int kFlood = 8000;
  for (int i = 0; i < kFlood; ++i) ASSERT_TRUE(lobby()->PostMessage(WM_NULL, 0, 0));
  ASSERT_TRUE(InstallStopSignals());
  ASSERT_TRUE(WatchStopSignals(18));
  const int forwarded = StopSignalsForwarded();
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The watcher thread hands the stop over by itself; the loop does not run meanwhile.
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(10000));
  while (StopSignalsForwarded() == forwarded && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  ASSERT_GT(StopSignalsForwarded(), forwarded) << "the stop never reached the window thread";
  const int handled = harness_.RunUntilIdle(100);
  EXPECT_TRUE(harness_.quit_seen()) << "the program did not end within 100 messages";
  EXPECT_LT(handled, 100);
  EXPECT_EQ(saved_auto_login(), 1u);
}

// The automatic login is on but the account shown keeps no password (an earlier run, or the
// options dialog, turned it on): the start shows the login dialog waiting for the password,
// with no box asking for it and nothing sent.
TEST_F(LobbyScenarioTest, AnAutomaticLoginWithoutAKeptPasswordWaitsInTheDialog) {
  StartSite();
  AccountRecord remembered;
  SetAccountField(remembered.account, CString(u"10001"));
  ASSERT_TRUE(SaveAccountList({remembered}));
  WritePrivateProfileStringW(u"Sysconfig", u"autologin", u"1", GetConfigDatPath().GetString());
  Answered answered;
  harness_.OnIdle([&] { AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  ASSERT_NO_FATAL_FAILURE(StartClient());
  harness_.RunUntilIdle();
  CLoginDlg* dialog = ShownLoginDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(answered.boxes, 0) << "a box asked for the password at the start";
  EXPECT_EQ(dialog->auto_login(), 1);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 19}}), 0u);
  // Typing the password logs in as usual.
  ASSERT_NO_FATAL_FAILURE(LogIn());
}

TEST_F(LobbyScenarioTest, EnteringARoomReloadsTheRoomDirectoryPage) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const auto pages = [&] { return SiteCount({{"dir", "http"}, {"path", "/lobby.aspx"}}); };
  ASSERT_TRUE(WaitFor([&] { return pages() == 1; })) << "the lobby page was not loaded";
  // The room window reports its entry (status kind 5) through the host, as a room does.
  PostMessageW(main_, WM_ROOM_STATUS_EVENT, 5, 0);
  EXPECT_TRUE(WaitFor([&] { return pages() == 2; })) << "the page was not loaded again";
}

TEST_F(LobbyScenarioTest, SecondStartHandsItsRoomLinkToTheRunningCopy) {
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  platform::wnd::ListenForPeers();
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // A second copy started from a room link: it finds this one, hands the link over and ends.
  std::string program = PLINOVO_TEST_PROGRAM;
  std::string link = "Plinovo://roomid=77&roompwd=0&visable=0&type=1&/";
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  bool ended = false;
  const bool entered = WaitFor(
      [&] {
        if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
        return ended && CaughtRoom() != nullptr && !CaughtRoom()->entries.empty();
      },
      15000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the second copy did not end";
  EXPECT_TRUE(WIFEXITED(status));
  ASSERT_TRUE(entered) << "the running copy did not enter the room of the link";
  EXPECT_EQ(CaughtRoom()->entries[0].roomId, 77);
  // Only this copy logged in.
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}), 1u);
}

}  // namespace
}  // namespace app_test
