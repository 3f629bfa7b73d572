// The test site's rooms and media relay together: scripted users on public mikes (the site
// file's performers and a scenario's) publish through the relay, the media answer names the relay
// and the streams, the user who takes a mike publishes with the key of his publish request, and a
// scenario drops a stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/media/kydec/kydec.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"
#include "tests/sitesim/site_peer.h"
#include "tests/test_output.h"
#include "tests/test_patience.h"
#include "tools/sitesim/digest.h"
#include "tools/sitesim/media_relay.h"
#include "tools/sitesim/registry.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_context.h"
#include "tools/sitesim/state_file.h"
#include "tools/sitesim/text.h"

namespace {

const char kSite[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<site name="媒体测试" heartbeat="30">
  <accounts>
    <account name="10001" password="a" id="10001" nick="小明" level="100"/>
  </accounts>
  <zones><zone id="1" name="热门"/></zones>
  <rooms><room id="77" zone="1" name="大厅" capacity="50" mikes="90101"/></rooms>
</site>
)";

// Polls `done` until it holds, at most `ms` stretched by the machine's load.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::atomic<int> g_lost{0};
int OnEvent(int code, intptr_t, intptr_t, void*) {
  if (code == KYDEC_EVENT_STREAM_LOST) ++g_lost;
  return 0;
}

DWORD Word(const std::vector<uint8_t>& key, int i) {
  DWORD w;
  std::memcpy(&w, key.data() + 4 * i, 4);
  return w;
}

TEST(MediaSite, ScriptedMikesAndTheOwnMikePublishThroughTheRelayUntilAStreamIsDropped) {
  kydec_test::SetSoundOutput(false);
  g_lost = 0;
  const std::string dir = plinovo_test::MakeTestFolder("media-site");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/site.xml") << kSite;
  // The drop comes once the own mike has had time to publish, however slow the machine: the
  // decoder's one connection is lost with it.
  std::ofstream(dir + "/scenario.json") << R"({
    "room": {"mikes": [{"slot": 1, "user": 90002}]},
    "pushes": [{"server": "room", "at": )" << 3 * plinovo_test::Patience()
                                        << R"(, "media": {"drop": 1}}]})";
  sitesim::SiteOptions o;
  o.site_file = dir + "/site.xml";
  o.scenario_file = dir + "/scenario.json";
  o.bots = false;
  sitesim::Site site(o);
  std::string error;
  ASSERT_TRUE(site.Start(&error)) << error;
  const int media_port = std::stoi(sitesim::StateValue(site.State(), "media_port"));
  ASSERT_GT(media_port, 0);

  // Enter the room as 10001.
  sitesim_test::Peer peer;
  const std::vector<uint8_t> sid = sitesim::RandomBytes(16);
  const std::vector<uint8_t> ticket = sitesim::RandomBytes(16);
  const std::string pwd_hex = sitesim::Md5Hex("password");
  site.context().registry.AddLogin({10001, sid, pwd_hex});
  site.context().registry.AddTicket({ticket, 10001, 77});
  gep_msg_260 entry;
  entry.credentials.user_id = 10001;
  entry.credentials.room_id = 77;
  entry.credentials.sessionid = sid;
  entry.credentials.srvsessionid = ticket;
  entry.credentials.rpasswd = sitesim::RoomProof(ticket, sid, pwd_hex, "", "77");
  entry.credentials.value1 = 1;
  ASSERT_TRUE(peer.Connect(
      static_cast<uint16_t>(std::stoi(sitesim::StateValue(site.State(), "room_port")))));
  const gep_msg_261 login = peer.Ask<gep_msg_260, gep_msg_261>(260, entry);
  ASSERT_EQ(login.result, 0);
  ASSERT_EQ(login.slots.size(), 2u);
  EXPECT_EQ(login.slots[0].user_id, 90101);  // the site file's performer
  EXPECT_EQ(login.slots[1].user_id, 90002);  // the scenario's
  EXPECT_NE(login.slots[0].value1, login.slots[1].value1);

  gep_msg_286 where;
  where.server.addr = u"0.0.0.0";
  const gep_msg_287 media = peer.Ask<gep_msg_286, gep_msg_287>(286, where);
  ASSERT_EQ(media.relays.size(), 1u);
  EXPECT_EQ(media.relays[0].relay.port, media_port);
  ASSERT_EQ(media.relays[0].guid.size(), 16u);
  ASSERT_EQ(media.slots.size(), 2u);

  platform::wnd::Harness harness;
  HWND windows[3] = {media_test::MakeWindow(40, 30), media_test::MakeWindow(40, 30),
                     media_test::MakeWindow(40, 30)};
  const std::vector<uint8_t>& key = media.relays[0].guid;
  const KYDEC_HANDLE d = KYDEC_New();
  ASSERT_EQ(1, KYDEC_StartStream(d, u"127.0.0.1", media_port, 0x7F000001, 0, Word(key, 0),
                                 Word(key, 1), Word(key, 2), Word(key, 3), 1, "0.0.0.0"));
  ASSERT_EQ(1, KYDEC_SetEventCallback(d, OnEvent, nullptr));
  for (int ch = 0; ch < 2; ++ch)
    ASSERT_EQ(1, KYDEC_StartDecode2(d, ch, media.slots[size_t(ch)].value1, windows[ch], 1, nullptr,
                                    nullptr));
  EXPECT_TRUE(WaitFor(
      [&] {
        return kydec_test::Counters(d, 0).delivered >= 2 &&
               kydec_test::Counters(d, 1).delivered >= 2;
      },
      5000));

  // The own mike: the publish request's key makes the encoder the publisher of the new stream.
  gep_msg_278 mike;
  mike.slot = 0xFFFFFFFFu;
  mike.window.user_id = 10001;
  const gep_msg_279 taken = peer.Ask<gep_msg_278, gep_msg_279>(278, mike);
  ASSERT_EQ(taken.result, 0);
  gep_msg_278 started;
  ASSERT_TRUE(peer.Next(278, &started));
  gep_msg_270 publish;
  ASSERT_TRUE(peer.Next(270, &publish));
  ASSERT_EQ(publish.relays.size(), 1u);
  EXPECT_NE(publish.relays[0].guid, key) << "a publisher key of its own";
  const KYENC_HANDLE e = kyenc_new();
  ASSERT_EQ(1, kyenc_start_transfer(e, u"127.0.0.1", publish.relays[0].relay.port, 0x7F000001,
                                    publish.relays[0].guid.data(),
                                    static_cast<int>(publish.relays[0].guid.size())));
  const auto& v = publish.video_formats.at(0);
  KYENC_VIDEO_FORMAT vf{DWORD(v.value1),
                        DWORD(v.value2),
                        DWORD(v.value3),
                        DWORD(v.value6),
                        DWORD(v.value4),
                        DWORD(v.value5),
                        0};
  ASSERT_EQ(1, kyenc_start_video(e, 1, vf, nullptr, nullptr, nullptr, nullptr, 0));
  ASSERT_EQ(1, KYDEC_StartDecode2(d, 2, started.window.value1, windows[2], 1, nullptr, nullptr));
  EXPECT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 2).delivered >= 2; }, 5000));

  // The scenario drops slot 1's stream: the decoder's connection is lost.
  EXPECT_TRUE(WaitFor([] { return g_lost.load() == 1; }, 5000));
  kyenc_delete(e);
  KYDEC_StopStream(d);
  KYDEC_Delete(d);
  site.Stop();
  EXPECT_TRUE(peer.WaitClosed());  // no close event still on its way when the peer goes
  kydec_test::SetSoundOutput(true);
}

}  // namespace
