// The room's media against the test site, headless: the site's scripted performers publish on
// two public mikes through its media relay, the room subscribes and draws both; the person
// takes a mike and publishes the test camera; the relay drops a stream and the room asks for
// the media server again after five seconds. One process per scenario (see
// LobbyScenarioFixture.h). What the site does to the room comes when the test has seen the step
// before it done, never at a real time after the login, which a loaded machine may reach first.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/CMsgBoxDlg.h"
#include "app/PluginRegistry.h"
#include "client/HostText.h"
#include "lobby/CLobbyWnd.h"
#include "platform/gdi/image.h"
#include "platform/media/codec_wire/frame_paint.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "room/core/CChatRoom.h"
#include "room/core/CChatRoomWnd.h"
#include "room/media/AvMedia.h"
#include "tests/app/LobbyScenarioFixture.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/test_output.h"
#include "tools/sitesim/room_server.h"
#include "tools/sitesim/scenario.h"

namespace {

class MediaScenario : public app_test::LobbyScenarioTest {
 protected:
  void Start(const std::string& scenario) {
    kydec_test::SetSoundOutput(false);
    StartSite(scenario);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(LogInAndEnterRoom77());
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
  // The site does `push` (a room push of its scenario) to the person's room connection now.
  void PushNow(sitesim::PushRule push) {
    push.server = "room";
    ASSERT_TRUE(site_->room_server().PushNow(77, 10001, push)) << "not in room 77";
  }
  // What the decoder was asked and did, for a failure's message.
  static std::string MediaStory() {
    std::string story = "tick " + std::to_string(GetTickCount64()) + "\n";
    for (const std::string& line : kydec_test::CallLog()) story += line + "\n";
    if (AvMedia::decoder() != 0) {
      const kydec_test::ChannelCounters c = kydec_test::Counters(AvMedia::decoder(), 0);
      story += "delivered " + std::to_string(c.delivered) + ", drawn " + std::to_string(c.drawn);
    }
    return story;
  }
  static size_t RelayLosses() {
    const std::vector<std::string> calls = kydec_test::CallLog();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), "relay connection lost"));
  }
  // Whether the slot's drawing window shows `picture` as the decoder draws pictures (stretched
  // over the client area), compared on a grid of points of a snapshot of the window. A picture
  // whose decoding outran the window thread's budget (a loaded machine) comes blank and is filled
  // in by the loop once the picture worker is done: its pixels are read only then.
  bool Shows(HWND video, const CString& picture, const char* name) {
    harness_.RunUntilIdle();
    RECT client{};
    GetClientRect(video, &client);
    const std::string path = plinovo_test::TestOutputPath(name);
    if (!harness_.SavePng(video, path)) return false;
    HBITMAP shown = platform::gdi::LoadImageFile(path);
    HBITMAP wanted = static_cast<HBITMAP>(
        LoadImageW(nullptr, picture.GetString(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    const bool decoded = WaitFor([&] {
      return !platform::gdi::BitmapAwaitsPicture(shown) &&
             !platform::gdi::BitmapAwaitsPicture(wanted);
    });
    EXPECT_TRUE(decoded) << "the pictures to compare never came from the picture worker";
    HDC shown_dc = CreateCompatibleDC(nullptr), wanted_dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateBitmap(client.right, client.bottom, 1, 32, nullptr);
    HGDIOBJ old_shown = SelectObject(shown_dc, shown), old_wanted = SelectObject(wanted_dc, canvas);
    media_shared::DrawPicture(wanted_dc, client, wanted);
    bool same =
        decoded && shown != nullptr && wanted != nullptr && client.right > 8 && client.bottom > 8;
    for (int i = 1; same && i < 8; ++i)
      for (int j = 1; same && j < 8; ++j) {
        const int x = client.right * i / 8, y = client.bottom * j / 8;
        same = GetPixel(shown_dc, x, y) == GetPixel(wanted_dc, x, y);
      }
    SelectObject(shown_dc, old_shown);
    SelectObject(wanted_dc, old_wanted);
    DeleteDC(shown_dc);
    DeleteDC(wanted_dc);
    DeleteObject(canvas);
    if (shown) DeleteObject(shown);
    if (wanted) DeleteObject(wanted);
    return same;
  }
};

TEST_F(MediaScenario, TwoPublishersAreDrawnTheOwnCameraPublishesAndALostStreamIsAskedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77,
      "mikes": [{"slot": 0, "user": 90001}, {"slot": 1, "user": 90002}]}})"));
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

  // The relay drops slot 0's stream: the connection is lost, own capture stops, and the room asks
  // again 5 s later.
  sitesim::PushRule drop;
  drop.action = sitesim::PushRule::Action::kMedia;
  drop.media = "drop";
  drop.slot = 0;
  ASSERT_NO_FATAL_FAILURE(PushNow(drop));
  ASSERT_TRUE(WaitFor([] { return AvMedia::encoder() == 0; }, 20000))
      << "capture goes with the stream";
  AdvanceWithNetwork(4000, 500);
  EXPECT_EQ(MediaAsks(), 1u);
  AdvanceWithNetwork(1500, 500);
  EXPECT_TRUE(WaitFor([&] { return MediaAsks() == 2; }));
}

// The same account logs in elsewhere while a performer's picture plays: the pictures and sound
// stop at once, while the notice is still shown, not when the person answers it.
TEST_F(MediaScenario, ALoginElsewhereStopsTheMediaBeforeItsNoticeIsAnswered) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "mikes": [{"slot": 0, "user": 90001}]}})"));
  AdvanceWithNetwork(1000, 500);
  ASSERT_TRUE(WaitFor([] { return Drawn(0); }, 10000)) << "no picture before the other login";
  sitesim::PushRule other_login;
  other_login.type = 276;
  other_login.kind = 3;
  ASSERT_NO_FATAL_FAILURE(PushNow(other_login));
  app_test::Answered answered;
  int idle_with_box = 0;
  bool stopped_under_box = false;
  for (int step = 0; step < 3000; ++step)
    harness_.OnIdle([&] {
      if (answered.boxes != 0 || app_test::FindShownWindow<CMsgBoxDlg>() == nullptr) return;
      stopped_under_box = AvMedia::decoder() == 0 && g_CurrentRoomWnd == nullptr;
      if (stopped_under_box || ++idle_with_box > 200)
        app_test::AnswerBox(&answered, CMsgBoxDlg::kOkId);
    });
  ASSERT_TRUE(WaitFor([&] { return answered.boxes == 1; }, 20000)) << "no notice";
  EXPECT_TRUE(stopped_under_box) << "the room's media played on under the notice";
  EXPECT_TRUE(WaitFor([] { return g_CurrentRoomWnd == nullptr; })) << "the room stayed";
}

}  // namespace

// The site and its media relay go away while a performer's picture shows on a public mike: the
// slot does not keep the last frame as if it were live but shows its no-video picture once the
// stream has been silent for a while, and the video comes back with the site.
TEST_F(MediaScenario, AStreamThatStopsShowsNoVideoUntilItComesBack) {
  ASSERT_NO_FATAL_FAILURE(Start(R"({"room": {"id": 77, "mikes": [{"slot": 0, "user": 90001}]}})"));
  AdvanceWithNetwork(1000, 500);
  ASSERT_TRUE(WaitFor([] { return Drawn(0); }, 10000)) << "no picture before the outage";
  const HWND video = Room()->m_mikes[0]->GetDrawWindow();
  const CString no_video = AvMedia::image_paths().pubNoVideo;
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(Shows(video, no_video, "media_outage_before.png"));

  // The silence counts on the virtual clock from the last message the decoder received: the
  // clock stays until the decoder has read the end of its relay connection, however long the
  // frames still on their way take to come.
  const size_t losses = RelayLosses();
  StopSite();
  ASSERT_TRUE(WaitFor([&] { return RelayLosses() > losses; })) << "the relay connection stayed";
  AdvanceWithNetwork(5000, 1000);
  EXPECT_FALSE(Shows(video, no_video, "media_outage_5s.png")) << "too early";
  AdvanceWithNetwork(10000, 1000);
  EXPECT_TRUE(Shows(video, no_video, "media_outage_15s.png")) << "a frozen picture\n"
                                                              << MediaStory();

  ASSERT_NO_FATAL_FAILURE(RestartSite());
  // The lobby's watch connects again three keep-alive periods after the last answer: the clock
  // runs on in its own seconds until then, however slow the machine.
  const size_t hellos = SiteCount({{"dir", "in"}, {"type", 16}});
  for (int second = 0; second < 150 && SiteCount({{"dir", "in"}, {"type", 16}}) == hellos; ++second)
    AdvanceWithNetwork(1000, 1000);
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  const uint64_t delivered = kydec_test::Counters(decoder, 0).delivered;
  const bool back = WaitFor(
      [&] {
        AdvanceWithNetwork(1000, 250);
        const uint64_t now = kydec_test::Counters(AvMedia::decoder(), 0).delivered;
        return Room() != nullptr && Room()->session_ready() &&
               (AvMedia::decoder() == decoder ? now > delivered : now > 0);
      },
      60000);
  ASSERT_TRUE(back) << MediaAsks() << " media address requests";
  EXPECT_FALSE(Shows(Room()->m_mikes[0]->GetDrawWindow(), no_video, "media_outage_back.png"))
      << "the video did not come back";
}
