// The program's end with a busy room: a stop signal as the site answers again after a silence,
// while its catch-up burst waits in the room window's queue. The windows' destruction frees what
// is still queued for them; in the sanitizer build a record freed through a payload that is not
// its own ends the test with the sanitizer's report.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/CMsgBoxDlg.h"
#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "client/KyComSession.h"
#include "client/MainWindowHandle.h"
#include "lobby/CLobbyWnd.h"
#include "platform/wnd/message_loop.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_patience.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/site.h"

namespace {

class RoomEnd : public app_test::LobbyScenarioTest, public ::testing::WithParamInterface<int> {
 protected:
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  // The scripted members of room 77 (those without a connection of their own).
  std::vector<int64_t> Speakers() {
    std::vector<int64_t> ids;
    if (auto room = site_->room_server().Snapshot(77))
      for (const sitesim::RoomMember& m : room->members())
        if (m.connection < 0) ids.push_back(m.user.id);
    return ids;
  }
};

// The site stops answering with the client in room 77 past the keep-alive, then answers again
// with a burst of the room's lines; the stop signal comes as the burst waits in the room
// window's queue, after `GetParam()` short turns of the loop.
TEST_P(RoomEnd, AStopSignalAsTheSiteAnswersAfterASilenceEndsCleanly) {
  StartSite(R"({"room": {"id": 77, "members": 8}})");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin);
  ASSERT_NO_FATAL_FAILURE(LogIn());
  lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                       NewHostText(CString(u"roomid=77&roompwd=0&visable=0&type=1&")));
  ASSERT_TRUE(WaitFor([] { return Room() != nullptr && Room()->session_ready(); }, 15000))
      << "the room did not log in";
  const std::vector<int64_t> speakers = Speakers();
  ASSERT_FALSE(speakers.empty());
  // Boxes that come on the way are answered.
  app_test::Answered answered;
  for (int i = 0; i < 500; ++i)
    harness_.OnIdle([&] { app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId); });

  site_->Hold(sitesim::Site::Servers::kLobby);
  site_->Hold(sitesim::Site::Servers::kRoom);
  AdvanceWithNetwork(100000, 1000);
  site_->Resume(sitesim::Site::Servers::kLobby);
  site_->Resume(sitesim::Site::Servers::kRoom);
  ASSERT_TRUE(WaitFor(
      [] { return Room() != nullptr && Room()->session_ready() && !Room()->room_lost(); }, 30000))
      << "the room did not come back";
  // The catch-up: the lines of the silence, all at once.
  for (int i = 0; i < 1500; ++i)
    site_->room_server().Say(77, speakers[static_cast<size_t>(i) % speakers.size()],
                             "line " + std::to_string(i));
  // The lines reach the room window's queue (the loop does not run meanwhile), then the loop
  // runs `GetParam()` short turns, taking some of them.
  const KyComSession* session = Room()->session();
  ASSERT_NE(session, nullptr);
  const auto queued_by =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(10000));
  while (session->posted_bytes() == 0 && std::chrono::steady_clock::now() < queued_by)
    std::this_thread::yield();
  ASSERT_GT(session->posted_bytes(), 0u) << "no line of the burst reached the room's queue";
  for (int step = 0; step < GetParam(); ++step) harness_.RunUntil([] { return false; }, 1);

  // What the stop signal's watcher does, from a thread of its own (the handler itself can be
  // installed and used once a process): the main window's close goes ahead of the queue.
  std::thread([] { platform::wnd::PostMessageFirst(MainWindowHandle(), WM_CLOSE, 0, 0); }).join();
  harness_.RunUntilIdle(100);
  EXPECT_TRUE(harness_.quit_seen()) << "the program did not end within 100 messages";
  // The end: the main window goes with the room's host window and whatever waits for them.
}

INSTANTIATE_TEST_SUITE_P(StopMoments, RoomEnd, ::testing::Values(0, 1, 5));

}  // namespace
