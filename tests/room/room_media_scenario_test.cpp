// The room's media against the test site, headless: the site's scripted performers publish on
// two public mikes through its media relay, the room subscribes and draws both; the person
// takes a mike and publishes the test camera; the relay drops a stream and the room asks for
// the media server again after five seconds. One process per scenario (see
// LobbyScenarioFixture.h).
#include <gtest/gtest.h>

#include "lobby/CLobbyWnd.h"
#include "client/HostText.h"
#include "app/PluginRegistry.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/media/AvMedia.h"
#include "tests/app/LobbyScenarioFixture.h"

namespace {

class MediaScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario) {
    kydec_test::SetSoundOutput(false);
    StartSite(scenario);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    RegisterPluginFactory(kChatRoomPluginType, CreateChatRoomPlugin);
    ASSERT_NO_FATAL_FAILURE(LogIn());
    lobby()->PostMessage(WM_HOST_ROOM_REQUEST, 0,
                         NewHostText(CString(u"roomid=77&roompwd=0&visable=0&type=1&")));
    ASSERT_TRUE(WaitFor([] { return Room() != nullptr && Room()->m_sessionReady == 1; }, 15000));
  }
  void TearDown() override {
    kydec_test::SetSoundOutput(true);
    app_test::LobbyScenarioTest::TearDown();
  }
  static CChatRoomWnd* Room() { return g_CurrentRoomWnd; }
  static bool Drawn(int channel) {
    return AvMedia::decoder() != 0 && kydec_test::Counters(AvMedia::decoder(), channel).drawn > 0;
  }
  size_t MediaAsks() const { return SiteCount({{"dir", "in"}, {"type", 286}}); }
};

TEST_F(MediaScenario, TwoPublishersAreDrawnTheOwnCameraPublishesAndALostStreamIsAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77,
      "mikes": [{"slot": 0, "user": 90001}, {"slot": 1, "user": 90002}]},
      "pushes": [{"server": "room", "at": 12, "media": {"drop": 0}}]})"));
  CChatRoomWnd& room = *Room();
  // A second after the login the room asks where the media server is and subscribes.
  AdvanceWithNetwork(1000, 500);
  ASSERT_TRUE(WaitFor([&] { return MediaAsks() == 1; }));
  ASSERT_TRUE(WaitFor([] { return Drawn(0) && Drawn(1); }, 10000))
      << "frames: " << kydec_test::Counters(AvMedia::decoder(), 0).delivered << ", "
      << kydec_test::Counters(AvMedia::decoder(), 1).delivered;
  EXPECT_EQ(room.m_mikes[0]->GetUserIdText(), CString(u"90001"));
  EXPECT_EQ(room.m_mikes[1]->GetUserIdText(), CString(u"90002"));

  // The person takes a public mike: the site asks to publish, the room answers and the own
  // camera goes to the relay.
  room.StartMike(room.OwnId(), 0);
  ASSERT_TRUE(WaitFor([&] {
    return SiteCount({{"dir", "in"}, {"type", 271}}) == 1;
  })) << "no answer to the publish request";
  ASSERT_TRUE(WaitFor(
      [&] {
        return AvMedia::encoder() != 0 && kyenc_test::SentCounts(AvMedia::encoder()).frames > 0;
      },
      10000))
      << "the own camera sent nothing";
  EXPECT_NE(room.m_ownCameraRunning, 0);

  // 12 s after the room login the relay drops slot 0's stream: the connection is lost, own
  // capture stops, and the room asks again 5 s later.
  ASSERT_TRUE(WaitFor([] { return AvMedia::encoder() == 0; }, 20000))
      << "capture goes with the stream";
  AdvanceWithNetwork(4000, 500);
  EXPECT_EQ(MediaAsks(), 1u);
  AdvanceWithNetwork(1500, 500);
  EXPECT_TRUE(WaitFor([&] { return MediaAsks() == 2; }));
}

}  // namespace
