// The program's end with the lobby's short web requests stalled in their transfers: the servers
// take the requests and never answer. The end (the main window destroyed, then every thread
// stopped and joined) is over within the end's bound, not after the requests' own time-outs,
// and every worker is joined. Once the end was asked for no worker starts, so this needs a
// process of its own, which CTest gives it by naming it alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/HostFunctions.h"
#include "client/HostMessages.h"
#include "client/LobbyWebAddress.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyMessages.h"
#include "platform/base/CString.h"
#include "platform/base/program_end.h"
#include "platform/base/worker_threads.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/LocalTestSite.h"

namespace app_test {
namespace {

TEST_F(LobbyScenarioTest, TheProgramsEndStopsTheLobbysWorkersStalledInTheirTransfers) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (::testing::GTEST_FLAG(filter) != std::string(test->test_suite_name()) + "." + test->name())
    GTEST_SKIP() << "needs a process of its own (run it alone with --gtest_filter)";
  HeldPage guest("/guest_info.aspx", "<root><user id=\"20001\" pwd=\"g20001\"/></root>",
                 "text/xml; charset=utf-8");
  HeldPage favourite("/collectroom.aspx", "1", "text/plain");
  StartSite();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // A request of the session (adding a room to the favourites) and one of the window (a guest
  // account), each a worker of its own.
  lobby()->settings().urls[u"collectroom"] = CString(CStringA(favourite.Url("?roomid=").c_str()));
  lobby()->SendMessage(WM_HOST_ADD_FAVOURITE, 0, 0);
  lobby()->settings().urls[u"loginurl"] = CString(CStringA(guest.Url("?introducer=t").c_str()));
  lobby()->SendMessage(WM_LOBBY_GUEST_LOGIN, 0, 2);
  ASSERT_GE(lobby()->pending_workers(), 2u);  // the login's word filter may be under way too
  ASSERT_TRUE(favourite.AwaitAsked(10000)) << "the favourite request never reached its server";
  ASSERT_TRUE(guest.AwaitAsked(10000)) << "the guest request never reached its server";

  // The end as the program makes it once its loop returned.
  DestroyMainWindow();
  main_ = nullptr;
  harness_.RunUntilIdle();
  const platform::ProgramEnd end =
      platform::EndProgramThreads(std::chrono::seconds(3), std::chrono::seconds(5));
  // Joined within the end's bound: a worker that waited for its request's time-out was not.
  EXPECT_TRUE(end.threads_joined) << "a worker outlasted the end's bound";
  EXPECT_EQ(platform::RunningWorkerThreads(), 0);
  EXPECT_FALSE(guest.answered_);
  EXPECT_FALSE(favourite.answered_);
}

}  // namespace
}  // namespace app_test
