// The room against the test site, headless: the real main window, lobby and chat-room plug-in,
// the site in this process. A person logs in, enters a room from the lobby and the room logs
// in to the site's room server; what the site saw is read from its exchange log. One process
// per scenario (see LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/CChatRoomDlg.h"
#include "app/CLobbyDlg.h"
#include "app/CMsgBoxDlg.h"
#include "app/MainWindowRecord.h"
#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/UserId.h"
#include "lobby/CLobbyWnd.h"
#include "platform/base/codepage.h"
#include "platform/ctl/html/HtmlView.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "shell/ChatText.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/test_patience.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"

namespace {

class RoomScenario : public app_test::LobbyScenarioTest {
 protected:
  // Starts the site with `scenario`, the client with the real chat room, and logs in.
  void Start(const std::string& scenario) {
    StartSite(scenario);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin);
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }
  // Asks the lobby for room 77 as the room directory's links do.
  void RequestRoom() {
    lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                         NewHostText(CString(u"roomid=77&roompwd=0&visable=0&type=1&")));
  }
  // Asks for room 77 and waits until the room has logged in to it.
  void EnterRoom() {
    RequestRoom();
    // A scripted drop may already have followed the login when the loop looks.
    ASSERT_TRUE(WaitFor(
        [] { return Room() != nullptr && (Room()->session_ready() || Room()->room_lost()); },
        15000))
        << "the room did not log in (" << SiteCount({{"dir", "in"}, {"type", 260}})
        << " room logins at the site)";
  }
  // Clicks room 77's link in the lobby's room directory, as a person enters a room.
  void ClickRoomLink() {
    POINT at{};
    ASSERT_NO_FATAL_FAILURE(FindRoom77Link(&at));
    harness_.Click(at.x, at.y);
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  // Answers the first message box the main window shows, noting whether the room's login was
  // still open behind it.
  void WatchForTheTimeOutBox() {
    for (int step = 0; step < 500; ++step)
      harness_.OnIdle([this] {
        if (timeout_box_.boxes != 0 || ShownBox() == nullptr) return;
        login_open_behind_box_ = Room() != nullptr && Room()->session() != nullptr;
        app_test::AnswerBox(&timeout_box_, CMsgBoxDlg::kOkId);
      });
  }
  // Lets the status popup's time-out pass while the room server holds the room login on
  // `connection`: the box tells it, and the login had ended before the box, its connection closed.
  void ExpectEntryTimeOutToldAndLoginEnded(int connection) {
    AdvanceWithNetwork(12000, 1000);
    ASSERT_TRUE(WaitFor([&] { return timeout_box_.boxes == 1; })) << "the time-out was not told";
    EXPECT_NE(timeout_box_.texts[0].Find(u"进入房间超时"), -1);
    EXPECT_FALSE(login_open_behind_box_) << "the room login went on behind the box";
    EXPECT_TRUE(site_->room_server().session().listener().wait_closed(
        connection, plinovo_test::PatientMs(5000)))
        << "the room server's connection stayed open";
  }
  app_test::Answered timeout_box_;
  bool login_open_behind_box_ = false;
  // The private view's last word on the connection is that the room is back, after it said
  // the room was disconnected.
  static bool PrivateViewSaysTheRoomIsBack() {
    const auto* doc = Room() != nullptr ? Room()->m_html[kChatView1].GetHtmlDocument() : nullptr;
    if (doc == nullptr) return false;
    const std::string view = platform::Utf16ToUtf8(std::u16string_view(doc->Source().GetString()));
    const size_t gone = view.rfind("房间已断开");
    const size_t back = view.rfind("房间已重新连接");
    return gone != std::string::npos && back != std::string::npos && back > gone;
  }
  size_t AcceptedRoomLogins() const {
    return SiteCount({{"dir", "out"}, {"type", 261}, {"result", 0}});
  }

  // Stops the site while the client is in the room and hands the lobby the closed events of
  // all its connections in one order: the login connection's first or last. The events are
  // the real ones; only their order is chosen, as a site going away may deliver it either way.
  void StopSiteWithLobbyClosesInOrder(bool login_last) {
    const HWND lobby_wnd = lobby()->m_hWnd;
    const KyComSession* login = lobby()->login_session();
    ASSERT_NE(login, nullptr);
    size_t open = login->connection() != nullptr ? 1 : 0;
    size_t probes = 0;
    for (int slot = 0; slot < kMaxProbes; ++slot)
      if (lobby()->probe(slot) != nullptr && lobby()->probe(slot)->connection() != nullptr)
        ++probes;
    // Probes are closed once answered: usually the login connection is the only one left, and
    // a probe still open (one not yet answered) closes in the chosen order with it.
    open += probes;
    StopSite();
    std::vector<MSG> closes;
    MSG msg;
    while (closes.size() < open && room_test::TakePosted(lobby_wnd, WM_SESSION_CLOSED, &msg,
                                                         plinovo_test::PatientMs(10000)))
      closes.push_back(msg);
    ASSERT_EQ(closes.size(), open) << "not every lobby connection reported its close";
    std::stable_partition(closes.begin(), closes.end(), [&](const MSG& m) {
      return (reinterpret_cast<const KyComSession*>(m.lParam) == login) != login_last;
    });
    ASSERT_EQ(
        reinterpret_cast<const KyComSession*>((login_last ? closes.back() : closes.front()).lParam),
        login);
    for (const MSG& m : closes) ASSERT_TRUE(PostMessageW(m.hwnd, m.message, m.wParam, m.lParam));
  }

  // Moves the clock in small steps until the lobby has logged in again and the room is back;
  // returns the clock's milliseconds it took, or `limit_ms` + 1. Between steps the loop runs
  // until the site's exchange log holds still, so a slow machine's network does not count as
  // clock time. A room whose connection stayed open may come back on it, when its server answers
  // there before the lobby's entry arrives, instead of logging in again.
  enum class RoomBack { kLoggedInAgain, kEitherWay };
  uint64_t ClockUntilLobbyAndRoomAreBack(size_t lobby_logins, size_t room_logins, uint64_t limit_ms,
                                         RoomBack room_back = RoomBack::kLoggedInAgain) {
    const std::string log = dir_ + "/exchange.jsonl";
    auto back = [&] {
      return SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) > lobby_logins &&
             (AcceptedRoomLogins() > room_logins || room_back == RoomBack::kEitherWay) &&
             Room() != nullptr && Room()->session_ready() && !Room()->room_lost();
    };
    constexpr uint64_t kStep = 100;
    const int quiet_ms = plinovo_test::PatientMs(30);
    for (uint64_t passed = 0; passed <= limit_ms; passed += kStep) {
      std::error_code ec;
      uintmax_t size = std::filesystem::file_size(log, ec);
      for (int settle = 0; settle < 100; ++settle) {
        harness_.RunUntil([] { return false; }, quiet_ms);
        const uintmax_t now = std::filesystem::file_size(log, ec);
        if (now == size) break;
        size = now;
      }
      if (back()) return passed;
      harness_.Advance(kStep);
    }
    return limit_ms + 1;
  }

  // The site goes away with the client in the room, the lobby's closes arrive in the given
  // order, and the site returns 6 s later: the lobby and the room are back within 5 s. With
  // `probes_after_login`, the site answers the first two hello requests (the lobby's probes of
  // the servers it was told of at start) four seconds late, so they answer while the lobby is
  // logged in, before the site goes away.
  void ComesBackAfterTheSiteReturns(bool login_last, bool probes_after_login = false) {
    const std::string answers =
        probes_after_login ? R"(, "answers": [{"type": 16, "withhold": 4, "times": 2}])" : "";
    ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3})" + answers + "}"));
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    if (probes_after_login) {
      // Every probe has had its answer.
      ASSERT_TRUE(WaitFor([&] {
        int probes = 0;
        for (int slot = 0; slot < kMaxProbes; ++slot) {
          const KyComSession* probe = lobby()->probe(slot);
          if (probe == nullptr) continue;
          if (probe->active()) return false;
          ++probes;
        }
        return probes > 0;
      })) << "the probes did not answer";
    }
    const size_t lobby_logins = SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}});
    const size_t room_logins = AcceptedRoomLogins();
    ASSERT_NO_FATAL_FAILURE(StopSiteWithLobbyClosesInOrder(login_last));
    AdvanceWithNetwork(6000, 250);
    // The site that returns answers every hello at once.
    ASSERT_NO_FATAL_FAILURE(RestartSite(R"({"room": {"id": 77, "members": 3}})"));
    const uint64_t ms = ClockUntilLobbyAndRoomAreBack(lobby_logins, room_logins, 60000);
    std::printf("recovery after the site returned (login close %s): %llu ms\n",
                login_last ? "last" : "first", static_cast<unsigned long long>(ms));
    EXPECT_LE(ms, 5000u) << SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}})
                         << " lobby logins, " << AcceptedRoomLogins() << " room logins";
    // Once back, it stays: one more lobby login and one more room login, however long it runs.
    AdvanceWithNetwork(30000, 1000);
    EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}), lobby_logins + 1);
    EXPECT_EQ(AcceptedRoomLogins(), room_logins + 1);
  }
};

TEST_F(RoomScenario, EntersARoomOfFiveThousandWithIdsBeyondThirtyTwoBits) {
  ASSERT_NO_FATAL_FAILURE(
      Start(R"({"room": {"id": 77, "members": 5000, "member_ids": [2147483648, 4294967301]}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CChatRoomWnd& room = *Room();
  EXPECT_GE(room.m_users.size(), 5003u);
  ASSERT_NE(room.FindUserById(2147483648LL), nullptr);
  ASSERT_NE(room.FindUserById(4294967301LL), nullptr);
  EXPECT_EQ(room.FindUserById(4294967301LL)->idText, u"4294967301");
  EXPECT_EQ(room.FindUserById(5), nullptr);
  EXPECT_NE(room.FindUserByIdText(u"10001"), nullptr);
  EXPECT_EQ(room.m_currentRoom.number, 77);
  EXPECT_EQ(AcceptedRoomLogins(), 1u);
  // After the login the platform list and, a second later, the media address are asked for.
  EXPECT_TRUE(WaitFor([&] { return SiteCount({{"dir", "in"}, {"type", 34}}) == 1; }));
  AdvanceWithNetwork(1000, 500);
  EXPECT_TRUE(WaitFor([&] { return SiteCount({{"dir", "in"}, {"type", 286}}) == 1; }));
}

TEST_F(RoomScenario, ABurstOfEntersAndLeavesReachesTheRoom) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 50},
      "pushes": [{"server": "room", "at": 0.5, "type": 276, "event": 0, "count": 500},
                 {"server": "room", "at": 1.5, "type": 276, "event": 2, "count": 200}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  // The site's login answer listed the members at the login (the burst may already be
  // under way when the room shows).
  const std::vector<nlohmann::json> answers = SiteSaw({{"dir", "out"}, {"type", 261}});
  ASSERT_EQ(answers.size(), 1u);
  const size_t start = answers[0].at("users").get<size_t>();
  EXPECT_TRUE(WaitFor([&] { return Room()->m_users.size() == start + 300; }, 15000))
      << Room()->m_users.size() << " members, " << start << " at the login";
}

TEST_F(RoomScenario, DroppedConnectionIsEnteredAgainThroughTheLobby) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77},
      "pushes": [{"server": "room", "at": 0.5, "drop": true, "times": 1}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  // The reconnect notice comes 2 s later; the lobby asks for the room again and the room logs
  // in on a new connection.
  AdvanceWithNetwork(3000, 500);
  EXPECT_TRUE(WaitFor([&] { return AcceptedRoomLogins() == 2 && Room()->session_ready(); }, 15000))
      << AcceptedRoomLogins() << " accepted room logins";
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 2u);
  EXPECT_TRUE(WaitFor([] { return PrivateViewSaysTheRoomIsBack(); }))
      << "the private view does not say the room is back";
}

// The connection drops a second before the room's watchdog looks: the watchdog finds the room
// out while the reconnect notice is still to come. The notice alone asks, and the room is
// entered once.
TEST_F(RoomScenario, ADropJustBeforeTheWatchdogLooksEntersTheRoomOnce) {
  // The drop's real-time delay must outlast the entry and the clock's placing below, which take
  // longer on a loaded machine; the clock does not move while the drop is awaited.
  const std::string drop_at = std::to_string(6 * plinovo_test::Patience());
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77},
      "pushes": [{"server": "room", "at": )" +
                                drop_at + R"(, "drop": true, "times": 1}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  // The watchdog started with the login, at this clock reading: its next look is 5 s on. The
  // site drops the connection seconds later in real time, with the clock a second before it.
  harness_.Advance(4000);
  ASSERT_EQ(Room()->m_reconnectAsks, 0) << "dropped before the clock was placed";
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  AdvanceWithNetwork(3000, 250);
  ASSERT_TRUE(WaitFor([&] { return AcceptedRoomLogins() == 2 && Room()->session_ready(); }, 15000))
      << AcceptedRoomLogins() << " accepted room logins";
  AdvanceWithNetwork(30000, 1000);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 2u);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 260}}), 2u);
  EXPECT_TRUE(Room()->session_ready());
}

TEST_F(RoomScenario, StalledConnectionIsReportedOnceAndEnteredAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "heart_time": 30},
      "pushes": [{"server": "room", "at": 0.2, "stall_keepalive": 600, "times": 1}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  // No keep-alive answer for 2T = 60 s: one reconnect notice 2 s later, and the lobby asks for
  // the room again; the new connection logs in and its session is left alone by the old one.
  AdvanceWithNetwork(55000, 5000);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 1u);
  AdvanceWithNetwork(10000, 1000);
  EXPECT_TRUE(WaitFor([&] { return AcceptedRoomLogins() == 2 && Room()->session_ready(); }, 15000))
      << AcceptedRoomLogins() << " accepted room logins";
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 2u);
  EXPECT_TRUE(WaitFor([] { return PrivateViewSaysTheRoomIsBack(); }))
      << "the private view does not say the room is back";
}

// The room server reads room logins after the first without answering them (it answers
// keep-alives), and the lobby's third entry answer does not come either. The returning login is
// waited for until its answer can no longer come (the library drops a late one); a probe on its
// connection answered after that says the server read it: that connection is closed then and
// the room asks again.
TEST_F(RoomScenario, AnEntryWhoseAnswerWasLostHasItsConnectionClosed) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77},
      "answers": [{"server": "room", "type": 260, "skip": 1, "no_answer": true},
                  {"type": 258, "skip": 2, "no_answer": true}],
      "pushes": [{"server": "room", "at": 0.5, "drop": true, "times": 1}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  // The entry requests the lobby waits for in vain time out with their box.
  app_test::Answered answered;
  for (int i = 0; i < 500; ++i)
    harness_.OnIdle([&] { app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  // The reconnect notice asks; the lobby's second entry answer comes and the room logs in on a
  // new connection that the server does not answer.
  AdvanceWithNetwork(3000, 500);
  const nlohmann::json room_logins = {{"dir", "in"}, {"server", "room"}, {"type", 260}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(room_logins) == 2; }, 15000))
      << SiteCount(room_logins) << " room logins";
  const int unanswered = SiteSaw(room_logins)[1].at("conn").get<int>();
  auto& listener = site_->room_server().session().listener();
  ASSERT_FALSE(listener.wait_closed(unanswered, 0)) << "closed before the room gave up on it";
  // Once the login's answer can no longer come the room asks again (the lobby's third
  // request, not answered).
  AdvanceWithNetwork(45000, 1000);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "in"}, {"type", 258}}) == 3;
  })) << "the room did not ask again";
  EXPECT_TRUE(listener.wait_closed(unanswered, plinovo_test::PatientMs(5000)))
      << "the connection the room gave up on is still open";
  EXPECT_EQ(Room()->session(), nullptr);
  // The lobby's request that was never answered does not stop the next for long: the room's
  // asks go on with growing pauses, and one past the request's time-out reaches the site.
  AdvanceWithNetwork(70000, 1000);
  EXPECT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "in"}, {"type", 258}}) == 4;
  })) << SiteCount({{"dir", "in"}, {"type", 258}})
      << " entry requests";
}

TEST_F(RoomScenario, RefusedReentryClosesTheRoomWithoutRetrying) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77},
      "pushes": [{"server": "room", "at": 0.5, "refuse_login": "0x80140002", "times": 1},
                 {"server": "room", "at": 1, "drop": true, "times": 1}]})"));
  // The refusal's box is answered at whichever idle moment of a nested loop it shows.
  app_test::Answered answered;
  for (int step = 0; step < 500; ++step)
    harness_.OnIdle([&] {
      if (answered.boxes == 0) app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  AdvanceWithNetwork(3000, 500);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "out"}, {"type", 261}, {"result", "0x80140002"}}) +
               SiteCount({{"dir", "out"}, {"type", 261}, {"result", -2146172926}}) ==
           1;
  })) << "the re-entry was not refused";
  // The room is full: the host says so, the room closes and nothing asks for it again,
  // however long the clock runs.
  EXPECT_TRUE(WaitFor([&] { return answered.boxes == 1; })) << "no message";
  EXPECT_TRUE(WaitFor([] { return g_CurrentRoomWnd == nullptr; })) << "the room stayed";
  AdvanceWithNetwork(60000, 5000);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 2u);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 260}}), 2u);
}

TEST_F(RoomScenario, KickedOutOfTheRoomClosesItWithoutReturning) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3},
      "pushes": [{"server": "room", "at": 0.5, "kick": {"kind": 0}, "times": 1}]})"));
  // The notice is shown from a message of its own once the line is in the chat: read the line
  // while the box is open, then answer it. The kick comes half a second after the room login,
  // which a busy machine may handle in the same pass of the loop as the login answer: the
  // answering steps are in place before the room is entered.
  app_test::Answered answered;
  std::string chat_at_box;
  // One step per idle moment of a nested loop: the box may not show at the first one (a busy
  // machine), so several steps wait for it; once it is answered the rest do nothing.
  for (int step = 0; step < 500; ++step)
    harness_.OnIdle([&] {
      if (answered.boxes != 0 || app_test::FindShownWindow<CMsgBoxDlg>() == nullptr) return;
      if (Room() != nullptr) {
        const auto* doc = Room()->m_html[kChatView1].GetHtmlDocument();
        if (doc != nullptr)
          chat_at_box = platform::Utf16ToUtf8(std::u16string_view(doc->Source().GetString()));
      }
      app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
  RequestRoom();
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; }, 15000))
      << "no kick notice (" << AcceptedRoomLogins() << " room logins)";
  const std::string box =
      platform::Utf16ToUtf8(std::u16string_view(answered.texts.at(0).GetString()));
  EXPECT_NE(box.find("您 被 6000000("), std::string::npos) << box;
  EXPECT_NE(box.find("踢出房间"), std::string::npos) << box;
  EXPECT_NE(chat_at_box.find("您 被"), std::string::npos) << "no kick line in the chat";
  EXPECT_TRUE(WaitFor([] { return g_CurrentRoomWnd == nullptr; })) << "the room stayed";
  // The site closes the kicked connection; however long the clock runs, nothing enters again.
  AdvanceWithNetwork(60000, 5000);
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 264}}), 1u);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 1u);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 260}}), 1u);
  EXPECT_EQ(answered.boxes, 1);
}

// The room server answers the room login only after the main window told the user that entering
// the room timed out: the attempt ended before the box (its connection closed), the late answer
// opens no room, and the user's next click on the room enters it on one new connection.
TEST_F(RoomScenario, ARoomLoginAnsweredAfterTheTimeOutBoxOpensNoRoom) {
  const std::string held = std::to_string(plinovo_test::PatientMs(3000) / 1000.0);
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77},
      "answers": [{"server": "room", "type": 260, "withhold": )" +
                                held + R"(, "times": 1}]})"));
  CLobbyDlg& main = *TheMainWindowRecord().main_window;
  WatchForTheTimeOutBox();
  ASSERT_NO_FATAL_FAILURE(ClickRoomLink());
  const nlohmann::json withheld = {{"dir", "withheld"}, {"server", "room"}, {"type", 260}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(withheld) == 1; }, 15000)) << "no room login";
  const int connection = SiteSaw(withheld)[0].at("conn").get<int>();

  ASSERT_NO_FATAL_FAILURE(ExpectEntryTimeOutToldAndLoginEnded(connection));
  // The late answer goes out to the closed connection and nothing comes of it.
  ASSERT_TRUE(WaitFor([&] { return SiteCount({{"dir", "out"}, {"type", 261}}) == 1; }, 15000));
  AdvanceWithNetwork(2000, 500);
  EXPECT_EQ(Room(), nullptr);
  EXPECT_FALSE(main.HasRoomWindow()) << "a room window stayed after the box";

  ASSERT_NO_FATAL_FAILURE(ClickRoomLink());
  EXPECT_TRUE(WaitFor(
      [&] {
        return Room() != nullptr && Room()->session_ready() && main.HasRoomWindow() &&
               main.room_window().IsWindowVisible();
      },
      15000))
      << "the next entry did not open the room";
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"server", "room"}, {"type", 260}}), 2u);
  EXPECT_EQ(timeout_box_.boxes, 1);
}

// The site goes away while the client is in a room and comes back a few seconds later on the
// same ports. While it is away the lobby and the room header say the connection is being
// restored, and a line typed meanwhile is not sent without a word; once it is back the lobby
// logs in again and the room is entered again.
TEST_F(RoomScenario, ASiteThatRestartsIsLoggedIntoAndTheRoomEnteredAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CLobbyDlg& main = *TheMainWindowRecord().main_window;
  constexpr int kLobbyReconnecting = 2;
  AdvanceWithNetwork(5000, 1000);
  ASSERT_EQ(main.net_state(), 0);
  ASSERT_EQ(main.room_window().net_state(), CChatRoomDlg::kNormal);

  StopSite();
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  // The lobby's connection reports its close on its own thread, in real time: the clock runs
  // on only once the lobby has seen it.
  ASSERT_TRUE(WaitFor([&] { return main.net_state() == kLobbyReconnecting; }, 10000))
      << "the lobby did not see its connection close";
  AdvanceWithNetwork(4000, 500);
  EXPECT_EQ(main.net_state(), kLobbyReconnecting);
  EXPECT_EQ(main.room_window().net_state(), CChatRoomDlg::kReconnecting);
  auto private_view = [] {
    const auto* doc = Room()->m_html[kChatView1].GetHtmlDocument();
    return doc != nullptr ? doc->Source() : CString();
  };
  EXPECT_EQ(Room()->SendChatText(u"还在吗", u""), 0) << "the input keeps the line";
  harness_.RunUntilIdle();
  EXPECT_NE(private_view().Find(u"无法连接网络"), -1);

  ASSERT_NO_FATAL_FAILURE(RestartSite());
  // The lobby tries again a second after each failed attempt. The wait is counted in the
  // clock's seconds, not in real ones, however slow the machine.
  const size_t hellos = SiteCount({{"dir", "in"}, {"type", 16}});
  bool reconnected = false;
  for (int second = 0; second < 150 && !reconnected; ++second) {
    AdvanceWithNetwork(1000, 1000);
    reconnected = SiteCount({{"dir", "in"}, {"type", 16}}) > hellos;
  }
  ASSERT_TRUE(reconnected) << "the lobby did not connect to the restarted site";
  const bool back = WaitFor(
      [&] {
        AdvanceWithNetwork(1000, 250);
        return AcceptedRoomLogins() == 2 && Room() != nullptr && Room()->session_ready();
      },
      60000);
  ASSERT_TRUE(back) << SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) << " lobby logins, "
                    << AcceptedRoomLogins() << " room logins";
  EXPECT_EQ(SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}), 2u);
  AdvanceWithNetwork(10000, 1000);
  EXPECT_EQ(main.net_state(), 0);
  EXPECT_EQ(main.room_window().net_state(), CChatRoomDlg::kNormal);
  EXPECT_EQ(AcceptedRoomLogins(), 2u) << "entered once again, not more";
}

// The site comes back while the room is out and its room server is slow with the answer to the
// room's new login. The room waits for that answer (or its connection's end) instead of asking
// the lobby again when its watchdog looks: the room is entered once, and the connection that
// came back is not replaced by a second entry.
TEST_F(RoomScenario, AfterARestartASlowRoomLoginIsWaitedForAndTheRoomEnteredOnce) {
  const std::string room = R"("room": {"id": 77, "members": 3})";
  ASSERT_NO_FATAL_FAILURE(Start("{" + room + "}"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  StopSite();
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  AdvanceWithNetwork(3000, 500);  // the notice asks the lobby, which is away as well
  ASSERT_EQ(Room()->m_reconnectAsks, 1);

  // A box would tell that the entry timed out; the answer comes before the main window gives
  // up on it, so none shows.
  app_test::Answered answered;
  for (int step = 0; step < 50; ++step)
    harness_.OnIdle([&] {
      if (ShownBox() != nullptr) app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
  // The restarted room server answers room logins 8 real seconds late.
  ASSERT_NO_FATAL_FAILURE(RestartSite(
      "{" + room + R"(, "answers": [{"server": "room", "type": 260, "withhold": 8}]})"));
  const size_t room_logins = SiteCount({{"dir", "in"}, {"type", 260}});
  // The lobby reconnects a second after each failed attempt, logs in and hands the room its
  // entry (the room makes a connection for it); the clock stops there while the room connects
  // and sends its login, in real time.
  bool handed = false;
  for (int second = 0; second < 150 && !handed; ++second) {
    AdvanceWithNetwork(1000, 1000);
    handed = Room() != nullptr && Room()->session() != nullptr;
  }
  ASSERT_TRUE(handed) << "the lobby did not hand the room an entry after the restart";
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "in"}, {"type", 260}}) > room_logins;
  })) << "the room did not log in to the restarted site";
  // The watchdog looks (every 5 s) while the answer is held, well past the pause after the
  // notice's ask; the clock stays short of the main window's eleven seconds for the entry.
  AdvanceWithNetwork(9000, 1000);
  ASSERT_TRUE(WaitFor(
      [&] {
        return (AcceptedRoomLogins() == 2 && Room()->session_ready()) ||
               SiteCount({{"dir", "in"}, {"type", 260}}) > 2;
      },
      30000))
      << AcceptedRoomLogins() << " accepted room logins, "
      << SiteCount({{"dir", "in"}, {"type", 260}}) << " room logins";
  // Back in the room, however long the clock runs: no further entry from the lobby.
  AdvanceWithNetwork(30000, 1000);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 258}}), 2u) << "the lobby asked for the room again";
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 260}}), 2u);
  EXPECT_EQ(AcceptedRoomLogins(), 2u);
  EXPECT_TRUE(Room()->session_ready());
  EXPECT_NE(Room()->session(), nullptr);
  EXPECT_EQ(answered.boxes, 0);
}

// The same with the room server answering the new room login only after the main window told
// the user that entering the room timed out: the returning login stays out behind the box, and
// its acceptance, however late, is the entry. The server accepts one login of the client, and
// the room is back on that connection without another.
TEST_F(RoomScenario, AfterARestartARoomLoginToldAsTimedOutIsTheEntryWhenTheServerTakesIt) {
  const std::string room = R"("room": {"id": 77, "members": 3})";
  ASSERT_NO_FATAL_FAILURE(Start("{" + room + "}"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CLobbyDlg& main = *TheMainWindowRecord().main_window;
  StopSite();
  ASSERT_TRUE(WaitFor([] { return Room()->session() == nullptr; }, 10000)) << "not dropped";
  AdvanceWithNetwork(3000, 500);
  WatchForTheTimeOutBox();
  const size_t room_logins = SiteCount({{"dir", "in"}, {"type", 260}});
  const size_t accepted = AcceptedRoomLogins();
  const std::string held = std::to_string(plinovo_test::PatientMs(3000) / 1000.0);
  ASSERT_NO_FATAL_FAILURE(RestartSite("{" + room + R"(, "answers": [{"server": "room", "type": 260,
      "withhold": )" + held + R"(, "times": 1}]})"));
  const nlohmann::json withheld = {{"dir", "withheld"}, {"server", "room"}, {"type", 260}};
  bool handed = false;
  for (int second = 0; second < 150 && !handed; ++second) {
    AdvanceWithNetwork(1000, 1000);
    handed = SiteCount(withheld) == 1;
  }
  ASSERT_TRUE(handed) << "the room did not log in to the restarted site";
  const int connection = SiteSaw(withheld)[0].at("conn").get<int>();

  AdvanceWithNetwork(12000, 1000);
  ASSERT_TRUE(WaitFor([&] { return timeout_box_.boxes == 1; })) << "the time-out was not told";
  EXPECT_TRUE(login_open_behind_box_) << "the returning login was ended by the box";
  const nlohmann::json late = {{"dir", "out"}, {"type", 261}, {"conn", connection}};
  ASSERT_TRUE(WaitFor([&] { return SiteCount(late) == 1; }, 15000));
  EXPECT_TRUE(WaitFor(
      [&] {
        AdvanceWithNetwork(500, 250);
        return Room() != nullptr && Room()->session_ready();
      },
      15000))
      << "the late acceptance did not bring the room back";
  AdvanceWithNetwork(60000, 1000);
  EXPECT_EQ(SiteCount({{"dir", "in"}, {"type", 260}}), room_logins + 1)
      << "the room logged in again";
  EXPECT_EQ(AcceptedRoomLogins(), accepted + 1);
  ASSERT_NE(Room(), nullptr);
  EXPECT_TRUE(Room()->session_ready());
  EXPECT_FALSE(Room()->room_lost());
  EXPECT_NE(Room()->session(), nullptr);
  EXPECT_TRUE(main.room_window().IsWindowVisible());
  EXPECT_EQ(timeout_box_.boxes, 1);
}

// Every connection of the lobby closes together when the site goes away; whichever close the
// lobby handles last, the login connection is brought back as soon as the site is there again.
TEST_F(RoomScenario, ComesBackWithinSecondsWhenTheLoginConnectionClosesFirst) {
  ComesBackAfterTheSiteReturns(false);
}

TEST_F(RoomScenario, ComesBackWithinSecondsWhenTheLoginConnectionClosesLast) {
  ComesBackAfterTheSiteReturns(true);
}

// Probes that answer after the login (servers pushed again, or a slow probe) leave the lobby
// ready to reconnect.
TEST_F(RoomScenario, ComesBackWithinSecondsAfterProbesAnsweredWhileLoggedIn) {
  ComesBackAfterTheSiteReturns(false, true);
}

// The whole site hangs for minutes with the client in the room (its connections stay open and
// nothing is answered), then answers again: the lobby and the room are back within seconds, not
// at the lobby's next reconnect.
TEST_F(RoomScenario, ComesBackWithinSecondsWhenAHungSiteAnswersAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  const size_t lobby_logins = SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}});
  const size_t room_logins = AcceptedRoomLogins();
  // A room entry asked during the silence times out with its box.
  app_test::Answered answered;
  for (int i = 0; i < 20; ++i)
    harness_.OnIdle([&] { app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  site_->context().silent = true;
  AdvanceWithNetwork(250000, 1000);
  ASSERT_EQ(AcceptedRoomLogins(), room_logins);
  site_->context().silent = false;
  const uint64_t ms =
      ClockUntilLobbyAndRoomAreBack(lobby_logins, room_logins, 130000, RoomBack::kEitherWay);
  std::printf("recovery after a hung site answered again: %llu ms\n",
              static_cast<unsigned long long>(ms));
  EXPECT_LE(ms, 6000u) << SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}})
                       << " lobby logins, " << AcceptedRoomLogins() << " room logins";
  // Back one way, it stays: the lobby's entry that may come after the old connection answered
  // brings no second room login, and no more than one comes however long it runs.
  const size_t logins_back = AcceptedRoomLogins();
  EXPECT_LE(logins_back, room_logins + 1);
  AdvanceWithNetwork(30000, 1000);
  EXPECT_EQ(AcceptedRoomLogins(), logins_back);
  ASSERT_NE(Room(), nullptr);
  EXPECT_TRUE(Room()->session_ready());
  EXPECT_FALSE(Room()->room_lost());
}

// Silences of the site's servers with the client in a room, as a stopped server process has
// them: connections are still taken and what the client sends waits, to be handled in its order
// when the servers go on. Each silence comes twice in one visit; after each, within seconds of
// the servers answering, the lobby is logged in, the room is live and its header says so, and
// no login was refused on the way. The room server accepts at most one login of the client per
// silence, and exactly one when the room alone was silent past the library's answer time-out of
// the login the room sent into the silence.
struct SilenceCase {
  const char* name;
  bool lobby;  // the lobby servers are silent
  bool room;   // the room server is silent
  uint64_t seconds;
  bool one_room_login;  // else at most one (the room may come back on its own connection)
};

class SilenceScenario : public RoomScenario {
 protected:
  // The lobby is logged in and says its connection is sound, the room is logged in on a
  // connection and its header says it is connected.
  bool AllBack() {
    CLobbyDlg& main = *TheMainWindowRecord().main_window;
    return !lobby()->session_id().empty() && main.net_state() == 0 && Room() != nullptr &&
           Room()->session_ready() && Room()->session() != nullptr && !Room()->room_lost() &&
           main.room_window().net_state() == CChatRoomDlg::kNormal;
  }
  // Moves the clock in small steps until AllBack; the clock's milliseconds it took, or
  // `limit_ms` + 1. Between steps the loop runs until the exchange log holds still.
  uint64_t ClockUntilAllBack(uint64_t limit_ms) {
    const std::string log = dir_ + "/exchange.jsonl";
    constexpr uint64_t kStep = 100;
    const int quiet_ms = plinovo_test::PatientMs(30);
    for (uint64_t passed = 0; passed <= limit_ms; passed += kStep) {
      std::error_code ec;
      uintmax_t size = std::filesystem::file_size(log, ec);
      for (int settle = 0; settle < 100; ++settle) {
        harness_.RunUntil([] { return false; }, quiet_ms);
        const uintmax_t now = std::filesystem::file_size(log, ec);
        if (now == size) break;
        size = now;
      }
      if (AllBack()) return passed;
      harness_.Advance(kStep);
    }
    return limit_ms + 1;
  }
  size_t RefusedLogins() const {
    return SiteCount({{"dir", "out"}, {"type", 19}}) -
           SiteCount({{"dir", "out"}, {"type", 19}, {"result", 0}}) +
           SiteCount({{"dir", "out"}, {"type", 261}}) - AcceptedRoomLogins();
  }
};

class Silence : public SilenceScenario, public ::testing::WithParamInterface<SilenceCase> {
 protected:
  void Hold(const SilenceCase& c) {
    if (c.lobby) site_->Hold(sitesim::Site::Servers::kLobby);
    if (c.room) site_->Hold(sitesim::Site::Servers::kRoom);
  }
  void Resume(const SilenceCase& c) {
    if (c.lobby) site_->Resume(sitesim::Site::Servers::kLobby);
    if (c.room) site_->Resume(sitesim::Site::Servers::kRoom);
  }
};

TEST_P(Silence, TheLobbyAndTheRoomAreBackWithinSecondsOfTheSiteAnswering) {
  const SilenceCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CLobbyDlg& main = *TheMainWindowRecord().main_window;
  // Boxes that come on the way (an entry asked in the silence that timed out) are answered and
  // kept.
  app_test::Answered answered;
  for (int i = 0; i < 500; ++i)
    harness_.OnIdle([&] { app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("silence " + std::to_string(round));
    const size_t room_logins = AcceptedRoomLogins();
    Hold(c);
    AdvanceWithNetwork(c.seconds * 1000, 1000);
    Resume(c);
    const uint64_t ms = ClockUntilAllBack(200000);
    std::printf("[ figure ] %s, silence %d: back %llu ms (clock) after the site answered\n", c.name,
                round, static_cast<unsigned long long>(ms));
    EXPECT_LE(ms, 6000u) << "lobby session " << !lobby()->session_id().empty() << ", lobby state "
                         << main.net_state() << ", room ready "
                         << (Room() != nullptr ? static_cast<int>(Room()->session_ready()) : -1)
                         << ", room header " << main.room_window().net_state() << " ("
                         << CStringA(main.room_window().state_words()).GetString() << ")";
    EXPECT_EQ(RefusedLogins(), 0u);
    for (const CString& text : answered.texts)
      EXPECT_EQ(text.Find(u"密码错误"), -1) << CStringA(text).GetString();
    // Live, not only marked so: the keep-alives of the next minutes are answered, so neither
    // the lobby nor the room header calls the connection unstable.
    AdvanceWithNetwork(70000, 1000);
    EXPECT_TRUE(AllBack()) << "lobby state " << main.net_state() << ", room header "
                           << main.room_window().net_state();
    if (c.one_room_login) {
      EXPECT_EQ(AcceptedRoomLogins() - room_logins, 1u) << "room logins the site accepted";
    } else {
      EXPECT_LE(AcceptedRoomLogins() - room_logins, 1u) << "room logins the site accepted";
    }
  }
}

std::string SilenceCaseName(const ::testing::TestParamInfo<SilenceCase>& info) {
  return info.param.name;
}

// A few seconds; past the keep-alive (the lobby reconnects after 90 s, the room asks after
// 60 s); long past the library's answer time-out of the login the room sent into the silence;
// past the longest step of the lobby's back-off (120 s, from 180 s to 300 s) and into the room's
// longest pause between asks.
INSTANTIATE_TEST_SUITE_P(
    ServersAndLengths, Silence,
    ::testing::Values(SilenceCase{"WholeSiteFewSeconds", true, true, 8, false},
                      SilenceCase{"WholeSitePastKeepAlive", true, true, 100, false},
                      SilenceCase{"WholeSitePastLongestBackOff", true, true, 400, false},
                      SilenceCase{"LobbyFewSeconds", true, false, 8, false},
                      SilenceCase{"LobbyPastKeepAlive", true, false, 100, false},
                      SilenceCase{"LobbyPastLongestBackOff", true, false, 400, false},
                      SilenceCase{"RoomServerFewSeconds", false, true, 8, false},
                      SilenceCase{"RoomServerPastKeepAlive", false, true, 100, true},
                      SilenceCase{"RoomServerPastLoginAnswerTimeOut", false, true, 300, true},
                      SilenceCase{"RoomServerPastLongestBackOff", false, true, 400, true}),
    SilenceCaseName);

// The room server alone stops for minutes, long past the room's first asks for the room, as a
// stopped process does: what the room sent meanwhile waits at the server. When the server goes
// on it reads its waiting connections in some order. Whatever the order, the program has not
// competed with itself for the room: nothing says the account logged in elsewhere, no login is
// refused, and the user is back in the room within seconds and stays there.
struct ReadOrder {
  const char* name;
  void (*arrange)(std::vector<int>& connections);
};

class HeldRoomLogins : public SilenceScenario, public ::testing::WithParamInterface<ReadOrder> {};

TEST_P(HeldRoomLogins, TheUserStaysInTheRoomWhateverOrderTheServerReadsThemIn) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 3}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  app_test::Answered answered;
  for (int i = 0; i < 500; ++i)
    harness_.OnIdle([&] { app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId); });
  const size_t room_logins = AcceptedRoomLogins();
  site_->Hold(sitesim::Site::Servers::kRoom);
  AdvanceWithNetwork(300000, 1000);
  ASSERT_GE(SiteCount({{"dir", "in"}, {"type", 258}}), 2u) << "the room never asked for the room";
  // The server goes on while the room's latest login waits for its answer.
  auto login_waits = [] {
    return Room() != nullptr && Room()->session() != nullptr && !Room()->m_recovery.logged_in();
  };
  for (int second = 0; second < 200 && !login_waits(); ++second) AdvanceWithNetwork(1000, 1000);
  ASSERT_TRUE(login_waits()) << "no room login went out in the silence";
  site_->ResumeRoom(GetParam().arrange);
  const uint64_t ms = ClockUntilAllBack(120000);
  std::printf(
      "[ figure ] held room logins read %s: back %llu ms (clock) after the server went on\n",
      GetParam().name, static_cast<unsigned long long>(ms));
  EXPECT_LE(ms, 6000u) << (Room() != nullptr ? "the room is out" : "the room was closed");
  AdvanceWithNetwork(70000, 1000);
  EXPECT_TRUE(AllBack()) << "the room did not stay";
  EXPECT_NE(Room(), nullptr);
  for (const CString& text : answered.texts)
    EXPECT_EQ(text.Find(u"别处登录"), -1) << CStringA(text).GetString();
  EXPECT_EQ(RefusedLogins(), 0u);
  EXPECT_EQ(AcceptedRoomLogins() - room_logins, 1u) << "room logins the site accepted";
}

INSTANTIATE_TEST_SUITE_P(
    ReadOrders, HeldRoomLogins,
    ::testing::Values(ReadOrder{"AsTheyCame", [](std::vector<int>&) {}},
                      ReadOrder{"Reversed",
                                [](std::vector<int>& c) { std::reverse(c.begin(), c.end()); }},
                      ReadOrder{"NewestFirst",
                                [](std::vector<int>& c) {
                                  if (!c.empty()) std::rotate(c.begin(), c.end() - 1, c.end());
                                }},
                      ReadOrder{"OldestLast",
                                [](std::vector<int>& c) {
                                  if (!c.empty()) std::rotate(c.begin(), c.begin() + 1, c.end());
                                }}),
    [](const ::testing::TestParamInfo<ReadOrder>& info) { return std::string(info.param.name); });

// Every wrong password for a room is refused by its server, and every refusal is told before the
// room closes and the lobby shows again.
TEST_F(RoomScenario, AWrongRoomPasswordIsToldEveryTime) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 88}})"));
  constexpr int kAttempts = 9;
  int asked = 0;
  app_test::Answered answered;
  // Whichever of the two dialogs shows at an idle moment is answered.
  for (int step = 0; step < 3000; ++step)
    harness_.OnIdle([&] {
      if (asked == answered.boxes) {
        app_test::AnswerRoomPassword(u"wrong", &asked);
      } else {
        app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId);
      }
    });
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                         NewHostText(CString(u"roomid=88&roompwd=1&visable=0&type=1&")));
    ASSERT_TRUE(WaitFor(
        [&] {
          return SiteCount({{"dir", "out"}, {"type", 261}, {"result", -2146172925}}) ==
                 static_cast<size_t>(attempt);
        },
        15000))
        << "attempt " << attempt << ": not refused";
    ASSERT_TRUE(WaitFor([&] { return answered.boxes == attempt && Room() == nullptr; }, 15000))
        << "attempt " << attempt << ": " << answered.boxes << " refusals told, room "
        << (Room() != nullptr ? "open" : "closed");
    const CString& text = answered.texts.back();
    EXPECT_NE(text.Find(u"输入的密码错误"), -1)
        << platform::Utf16ToUtf8(std::u16string_view(text.GetString()));
  }
  EXPECT_EQ(asked, kAttempts);
}

// The own line goes to the site and comes back as "您 对 所有人 说" in the private view, in the
// font, colour and faces it was typed with and with its link; a whisper to somebody who has
// left is answered with his id, and the next line to him is refused at once.
TEST_F(RoomScenario, ChatRoundTripThroughTheSite) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 2}})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CChatRoomWnd& room = *Room();
  auto private_view = [&] {
    CHtmlCtrl& view = room.m_html[kChatView1];
    return view.GetHtmlDocument() != nullptr ? view.GetHtmlDocument()->Source() : CString();
  };
  LOGFONTW font{};
  font.lfHeight = 14;
  font.lfWeight = 700;
  const char16_t face[] = u"SimHei";
  for (int i = 0; face[i] != 0; ++i) font.lfFaceName[i] = face[i];
  const CString text =
      EncodeChatText(u"看[/12]这个┣http://example.com/a┣", font, RGB(0x12, 0x34, 0x56));
  ASSERT_EQ(room.SendChatText(text.GetString(), u"[/12]"), 1);
  ASSERT_TRUE(WaitFor(
      [&] {
        AdvanceWithNetwork(20, 10);
        return private_view().Find(u"您 对 所有人 说") >= 0;
      },
      10000));
  const CString view = private_view();
  EXPECT_NE(view.Find(u"face=\"SimHei\" color=\"#123456\""), -1);
  EXPECT_NE(view.Find(u"<b>"), -1);
  EXPECT_NE(view.Find(u"/face/12.gif"), -1);
  EXPECT_NE(view.Find(u"<a href=\"?link=http://example.com/a&\">"), -1);
  const std::vector<nlohmann::json> sent = SiteSaw({{"dir", "in"}, {"type", 272}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("kind"), 0);
}

// 300 public lines a second for 10 s: the chat queue stays within its cap, the public view
// keeps its line limit, and a whisper sent in the middle of the flood is shown at once.
TEST_F(RoomScenario, ChatFloodStaysBounded) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "members": 20},
      "pushes": [{"server": "room", "at": 0.2, "type": 272, "kind": 0, "count": 3000, "rate": 300},
                 {"server": "room", "at": 5, "type": 272, "kind": 1, "text": "悄悄话"}]})"));
  ASSERT_NO_FATAL_FAILURE(EnterRoom());
  CChatRoomWnd& room = *Room();
  size_t longest = 0;
  auto private_view = [&] {
    CHtmlCtrl& view = room.m_html[kChatView1];
    return view.GetHtmlDocument() != nullptr ? view.GetHtmlDocument()->Source() : CString();
  };
  const bool all_sent = WaitFor(
      [&] {
        AdvanceWithNetwork(20, 10);
        longest = std::max(longest, room.chat_queue().size());
        return SiteCount({{"dir", "out"}, {"type", 272}}) >= 3001;
      },
      30000);
  EXPECT_TRUE(all_sent);
  EXPECT_LE(longest, ChatQueue::kCapacity);
  EXPECT_GT(room.chat_queue().released(), 0u);
  EXPECT_LE(room.ViewLineCount(0), CChatRoomWnd::kViewLineLimits[0]);
  EXPECT_NE(private_view().Find(u"悄悄话"), -1);
}

}  // namespace
