// The decode and capture libraries against the test site's media relay on loopback: a
// published camera reaches a subscribed channel, scripted streams, a dropped stream (event 3),
// the relay's checks and its bound for slow subscribers, and deleting while streaming.
#include "tools/sitesim/media_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/media/codec_wire/relay_wire.h"
#include "platform/media/kydec/kydec.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "platform/media/kyenc/kyenc.h"
#include "platform/media/kyenc/kyenc_test_control.h"
#include "platform/media/wave_in.h"
#include "platform/wnd/test_harness.h"
#include "tests/media/media_test_window.h"
#include "tests/test_patience.h"

namespace {

using sitesim::MediaRelay;

constexpr MediaRelay::Key kRoomKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr MediaRelay::Key kPublisherKey = {9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0};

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

std::atomic<int> g_frame_events{0};
std::atomic<int> g_lost_events{0};
std::atomic<bool> g_deleted{false};
std::atomic<int> g_after_delete{0};

int OnEvent(int code, intptr_t, intptr_t, void*) {
  if (g_deleted) ++g_after_delete;
  if (code == KYDEC_EVENT_FRAME) ++g_frame_events;
  if (code == KYDEC_EVENT_STREAM_LOST) ++g_lost_events;
  return 0;
}

DWORD KeyWord(const MediaRelay::Key& key, int i) {
  DWORD w;
  std::memcpy(&w, key.data() + 4 * i, 4);
  return w;
}

class MediaRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kydec_test::SetSoundOutput(false);
    g_frame_events = g_lost_events = g_after_delete = 0;
    g_deleted = false;
    ASSERT_EQ(relay_.Start(), 0);
    relay_.AllowSubscriberKey(kRoomKey);
    relay_.SetPublisherKey(kPublisherKey, kRoomKey, 7);
  }
  void TearDown() override {
    relay_.Stop();
    kydec_test::SetSoundOutput(true);
  }
  KYDEC_HANDLE Subscribe(const MediaRelay::Key& key, int channel, uint32_t stream, HWND window) {
    const KYDEC_HANDLE d = KYDEC_New();
    EXPECT_EQ(1,
              KYDEC_StartStream(d, u"127.0.0.1", relay_.port(), 0x7F000001, 0, KeyWord(key, 0),
                                KeyWord(key, 1), KeyWord(key, 2), KeyWord(key, 3), 1, "0.0.0.0"));
    EXPECT_EQ(1, KYDEC_SetEventCallback(d, OnEvent, nullptr));
    EXPECT_EQ(1, KYDEC_StartDecode2(d, channel, stream, window, 1, nullptr, nullptr));
    return d;
  }
  platform::wnd::Harness harness_;
  MediaRelay relay_;
};

TEST_F(MediaRelayTest, PublishedCameraReachesTheSubscribedChannelUntilTheStreamIsDropped) {
  HWND window = media_test::MakeWindow(80, 60);
  const KYDEC_HANDLE d = Subscribe(kRoomKey, 4, 7, window);
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().subscribers == 1; }, 5000));

  const KYENC_HANDLE e = kyenc_new();
  DWORD ignored;
  ASSERT_EQ(1, kyenc_prepare_transfer(e, nullptr, &ignored));
  // An 8-byte key: zero-filled to the 16 bytes the relay gave out.
  ASSERT_EQ(
      1, kyenc_start_transfer(e, u"127.0.0.1", relay_.port(), 0x7F000001, kPublisherKey.data(), 8));
  ASSERT_EQ(1, kyenc_start_video(e, 1, {320, 240, 30, 0, 256000, 30, 0}, nullptr, nullptr, nullptr,
                                 nullptr, 0));
  ASSERT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 4).delivered >= 3; }, 5000));
  EXPECT_GE(g_frame_events.load(), 1);

  // Sent compressed at the format's own size.
  std::vector<BYTE> snapshot(KYDEC_SNAPSHOT_BUFFER_BYTES);
  ASSERT_EQ(KYDEC_SnapShot(d, 4, snapshot.data(), static_cast<int>(snapshot.size())),
            54 + 320 * 240 * 3);
  BITMAPINFOHEADER info;
  std::memcpy(&info, snapshot.data() + 14, sizeof info);
  EXPECT_EQ(info.biWidth, 320);
  EXPECT_EQ(info.biHeight, 240);
  const kyenc_test::Sent sent = kyenc_test::SentCounts(e);
  EXPECT_GE(sent.frames, 3u);
  EXPECT_LT(sent.video_bytes, sent.frames * 320 * 240 * 3 / 10) << "compressed";

  EXPECT_EQ(1, KYDEC_Display(d, 4));
  harness_.RunUntilIdle();
  EXPECT_EQ(kydec_test::Counters(d, 4).drawn, 1u);

  relay_.DropStream(kRoomKey, 7);
  ASSERT_TRUE(WaitFor([] { return g_lost_events.load() == 1; }, 5000));
  kyenc_stop_video(e);
  kyenc_delete(e);
  KYDEC_StopStream(d);
  KYDEC_Delete(d);
  EXPECT_EQ(g_lost_events.load(), 1) << "a stop of our own raises no loss";
}

// The own voice of a format whose byte-rate word is the capture's PCM rate (32,000 bytes a
// second of 16 kHz mono) goes out at a speech rate, under a tenth of the PCM, not at the word.
TEST_F(MediaRelayTest, PublishedVoiceTravelsAtASpeechRateWhateverTheFormatsByteRate) {
  platform::media::SetWaveInSource([](const WAVEFORMATEX&, char* data, DWORD size) {
    static uint32_t noise = 7;
    static uint64_t n = 0;
    auto* out = reinterpret_cast<int16_t*>(data);
    for (DWORD i = 0; i < size / 2; ++i, ++n) {
      noise = noise * 1664525u + 1013904223u;
      out[i] =
          int16_t(5000 * std::sin(2 * M_PI * 200 * double(n) / 16000) + (int32_t(noise) >> 20));
    }
  });
  const KYENC_HANDLE e = kyenc_new();
  DWORD ignored;
  ASSERT_EQ(1, kyenc_prepare_transfer(e, nullptr, &ignored));
  ASSERT_EQ(1, kyenc_start_transfer(e, u"127.0.0.1", relay_.port(), 0x7F000001,
                                    kPublisherKey.data(), 16));
  KYENC_AUDIO_FORMAT format{16000, 1 | (16u << 16), 32000, 2, 100, {}};
  ASSERT_EQ(1, kyenc_start_audio(e, 101, format, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(WaitFor([&] { return kyenc_test::SentCounts(e).audio_blocks >= 10; }, 10000));
  const kyenc_test::Sent sent = kyenc_test::SentCounts(e);
  kyenc_stop_audio(e);
  kyenc_delete(e);
  platform::media::SetWaveInSource(nullptr);
  // Each block is 100 ms of PCM (3,200 bytes); its packets came out of it whole.
  EXPECT_LT(double(sent.audio_bytes) / (double(sent.audio_blocks) * 3200), 0.1)
      << sent.audio_bytes << " bytes in " << sent.audio_blocks << " blocks";
}

TEST_F(MediaRelayTest, ScriptedStreamBringsPictureAndToneAndPausesHoldIt) {
  HWND window = media_test::MakeWindow(80, 60);
  relay_.StartScriptedStream(kRoomKey, 12);
  const KYDEC_HANDLE d = Subscribe(kRoomKey, 0, 12, window);
  ASSERT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 0).delivered >= 2; }, 5000));
  kydec_test::TakeFrameSequences(d, 0);
  relay_.PauseStream(kRoomKey, 12, true);
  // The script goes on making its frames while the stream is paused; none of those due from
  // now on goes out. Once a few of them were made, the stream goes on: the frames it brings
  // then follow any that could have slipped through on the same connection.
  const auto paused_at = std::chrono::steady_clock::now();
  std::vector<uint32_t> made_while_paused;
  ASSERT_TRUE(WaitFor(
      [&] {
        made_while_paused =
            relay_.ScriptedFramesDue(kRoomKey, 12, paused_at, std::chrono::steady_clock::now());
        return made_while_paused.size() >= 3;
      },
      10000));
  const uint64_t forwarded = relay_.counts().forwarded;
  relay_.PauseStream(kRoomKey, 12, false);
  std::vector<uint32_t> delivered;
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto got = kydec_test::TakeFrameSequences(d, 0).delivered;
        delivered.insert(delivered.end(), got.begin(), got.end());
        return !delivered.empty() && delivered.back() > made_while_paused.back();
      },
      10000));
  EXPECT_GT(relay_.counts().forwarded, forwarded);
  for (uint32_t frame : made_while_paused)
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), frame), 0)
        << "frame " << frame << " was made while the stream was paused";
  KYDEC_Delete(d);
}

TEST_F(MediaRelayTest, AFullRoomOfScriptedStreamsReachesEveryChannelWithoutDrops) {
  const KYDEC_HANDLE d = KYDEC_New();
  ASSERT_EQ(1, KYDEC_StartStream(d, u"127.0.0.1", relay_.port(), 0x7F000001, 0,
                                 KeyWord(kRoomKey, 0), KeyWord(kRoomKey, 1), KeyWord(kRoomKey, 2),
                                 KeyWord(kRoomKey, 3), 1, "0.0.0.0"));
  std::vector<HWND> windows;
  for (int ch = 0; ch < 14; ++ch) {
    windows.push_back(media_test::MakeWindow(40, 30));
    relay_.StartScriptedStream(kRoomKey, 100 + ch);
    ASSERT_EQ(1, KYDEC_StartDecode2(d, ch, 100 + ch, windows.back(), 1, nullptr, nullptr));
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        for (int ch = 0; ch < 14; ++ch)
          if (kydec_test::Counters(d, ch).delivered < 5) return false;
        return true;
      },
      10000));
  EXPECT_EQ(relay_.counts().dropped, 0u);

  // The frames a stream had due over a stretch are told by number, one after the other, and
  // each of them reaches its channel.
  // The stretch lasts until the relay made a few of the stream's frames in it: on a busy
  // machine the script may have been late with those due before it (they still come, but
  // were due before the stretch), so the stretch is told by the frames, not by the clock.
  kydec_test::TakeFrameSequences(d, 0);
  const auto from = std::chrono::steady_clock::now();
  std::vector<uint32_t> due;
  ASSERT_TRUE(WaitFor(
      [&] {
        due = relay_.ScriptedFramesDue(kRoomKey, 100, from, std::chrono::steady_clock::now());
        return due.size() >= 4;
      },
      10000));
  for (size_t i = 1; i < due.size(); ++i) EXPECT_EQ(due[i], due[i - 1] + 1);
  std::vector<uint32_t> delivered;
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto got = kydec_test::TakeFrameSequences(d, 0).delivered;
        delivered.insert(delivered.end(), got.begin(), got.end());
        return std::all_of(due.begin(), due.end(), [&](uint32_t s) {
          return std::find(delivered.begin(), delivered.end(), s) != delivered.end();
        });
      },
      10000));
  EXPECT_TRUE(
      relay_.ScriptedFramesDue(kRoomKey, 999, from, std::chrono::steady_clock::now()).empty())
      << "no such stream";
  KYDEC_Delete(d);
}

// The scripted streams' clock keeps its rate whatever a tick costs: each tick is due one
// period after the previous one was due, not one period after its work ended; a stall of more
// than the catch-up bound drops the missed ones instead of sending them at once.
TEST(MediaRelaySchedule, TicksKeepTheirRateAndALongStallDropsTheMissedOnes) {
  using sitesim::MediaRelay;
  using std::chrono::milliseconds;
  const MediaRelay::TimePoint start{};
  MediaRelay::TimePoint due = start;
  // 100 ticks, each finishing 30 ms after it was due (14 streams of encoding).
  for (int i = 0; i < 100; ++i) due = MediaRelay::NextScriptTick(due, due + milliseconds(30));
  EXPECT_EQ(due - start, 100 * MediaRelay::kScriptPeriod);
  // A tick that ends late but within the catch-up bound keeps the schedule: the next is due
  // at once, and the rate over the stretch holds.
  const auto late = due + MediaRelay::kScriptCatchUp - milliseconds(10);
  EXPECT_EQ(MediaRelay::NextScriptTick(due, late), due + MediaRelay::kScriptPeriod);
  // A stall of two seconds: the next tick comes now, with no burst of twenty behind it.
  const auto stalled = due + milliseconds(2000);
  const auto next = MediaRelay::NextScriptTick(due, stalled);
  EXPECT_EQ(next, stalled);
  EXPECT_EQ(MediaRelay::NextScriptTick(next, next + milliseconds(10)),
            next + MediaRelay::kScriptPeriod);
}

// A tick sent late is not followed right behind by the next: the next goes half a period
// after it at the earliest, and later ticks are back on their schedule.
TEST(MediaRelaySchedule, ATickSentLateKeepsHalfAPeriodBeforeTheNext) {
  using sitesim::MediaRelay;
  using std::chrono::milliseconds;
  const MediaRelay::TimePoint t0{};
  const auto period = MediaRelay::kScriptPeriod;
  struct Case {
    int previous_ms;  // when the tick before went out, from t0
    int due_ms;
    int expected_ms;
  };
  const Case cases[] = {
      {0, 100, 100},    // on time
      {30, 100, 100},   // the one before was 30 ms late: still half a period apart
      {70, 100, 120},   // 70 ms late: the next waits to 120
      {120, 200, 200},  // and the one after is on time again
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        MediaRelay::ScriptSendTime(t0 + milliseconds(c.due_ms), t0 + milliseconds(c.previous_ms)),
        t0 + milliseconds(c.expected_ms))
        << c.previous_ms << " " << c.due_ms;
  // The first tick has nothing before it.
  EXPECT_EQ(MediaRelay::ScriptSendTime(t0 + period * 50, MediaRelay::TimePoint{}),
            t0 + period * 50);
}

TEST_F(MediaRelayTest, StreamNumbersBelongToTheirRoom) {
  const MediaRelay::Key other_room = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  relay_.AllowSubscriberKey(other_room);
  relay_.StartScriptedStream(other_room, 5);
  HWND window = media_test::MakeWindow(40, 30);
  const KYDEC_HANDLE d = Subscribe(kRoomKey, 0, 5, window);
  // Subscribed (the relay asks for a key frame then), and the other room's stream 5 went
  // through the relay a few times since: none of it was queued to this room's subscriber.
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().key_requests >= 1; }, 10000));
  const uint64_t received = relay_.counts().received;
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().received >= received + 6; }, 10000));
  EXPECT_EQ(relay_.counts().forwarded, 0u) << "another room's stream 5";
  EXPECT_EQ(kydec_test::Counters(d, 0).delivered, 0u) << "another room's stream 5";
  relay_.StartScriptedStream(kRoomKey, 5);
  EXPECT_TRUE(WaitFor([&] { return kydec_test::Counters(d, 0).delivered >= 1; }, 5000));
  KYDEC_Delete(d);
}

TEST_F(MediaRelayTest, UnknownKeysAndMessagesBeforeTheHelloAreRefused) {
  struct Case {
    const char* what;
    media_relay::Kind kind;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"subscriber with a key nobody gave", media_relay::Kind::kSubscriberHello,
       std::vector<uint8_t>(16, 0xEE)},
      {"publisher with the room's key", media_relay::Kind::kPublisherHello,
       std::vector<uint8_t>(kRoomKey.begin(), kRoomKey.end())},
      {"a frame before any hello", media_relay::Kind::kSubscribe, {}},
  };
  for (const Case& c : cases) {
    media_relay::Socket s;
    std::atomic<bool> stop{false};
    ASSERT_TRUE(s.Connect("127.0.0.1", relay_.port(), 2000, stop));
    media_relay::Header h;
    h.kind = c.kind;
    ASSERT_TRUE(s.Send(h, c.payload.data(), c.payload.size()));
    std::vector<uint8_t> payload;
    EXPECT_FALSE(s.Receive(&h, &payload)) << c.what << ": the relay closes the connection";
  }
  EXPECT_EQ(relay_.counts().subscribers, 0);
  EXPECT_EQ(relay_.counts().publishers, 0);
}

TEST_F(MediaRelayTest, ASubscriberThatDoesNotReadLosesFramesInsteadOfGrowingAQueue) {
  media_relay::Socket s;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(s.Connect("127.0.0.1", relay_.port(), 2000, stop));
  media_relay::Header h;
  h.kind = media_relay::Kind::kSubscriberHello;
  ASSERT_TRUE(s.Send(h, kRoomKey.data(), kRoomKey.size()));
  h.kind = media_relay::Kind::kSubscribe;
  h.stream = 7;
  h.channel = 1;
  ASSERT_TRUE(s.Send(h, nullptr, 0));
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().subscribers == 1; }, 5000));

  media_relay::Socket publisher;
  ASSERT_TRUE(publisher.Connect("127.0.0.1", relay_.port(), 2000, stop));
  h.kind = media_relay::Kind::kPublisherHello;
  ASSERT_TRUE(publisher.Send(h, kPublisherKey.data(), kPublisherKey.size()));
  const std::vector<uint8_t> big(640 * 480 * 3, 0x40);
  const auto frame = media_relay::VideoPayload(640, 480, 1, false, big);
  h.kind = media_relay::Kind::kVideo;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(publisher.Send(h, frame.data(), frame.size()));
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().received == 200; }, 10000));
  const MediaRelay::Counts counts = relay_.counts();
  EXPECT_GT(counts.dropped, 0u);
  // A subscriber stuck long enough is closed: the rest of the frames go nowhere.
  EXPECT_LE(counts.forwarded + counts.dropped, 200u);
}

TEST_F(MediaRelayTest, DeleteWhileStreamingReturnsWithNoLaterCallback) {
  HWND window = media_test::MakeWindow(80, 60);
  relay_.StartScriptedStream(kRoomKey, 3);
  const KYDEC_HANDLE d = Subscribe(kRoomKey, 2, 3, window);
  ASSERT_TRUE(WaitFor([] { return g_frame_events.load() >= 1; }, 5000));
  KYDEC_OnTimer(d);
  EXPECT_EQ(1, KYDEC_Delete(d));
  g_deleted = true;
  // The relay saw the subscriber go and its stream went on for a few frames: nothing of it
  // reached the deleted decoder's callback.
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().subscribers == 0; }, 10000));
  const uint64_t received = relay_.counts().received;
  ASSERT_TRUE(WaitFor([&] { return relay_.counts().received >= received + 6; }, 10000));
  EXPECT_EQ(g_after_delete.load(), 0);
  EXPECT_EQ(g_lost_events.load(), 0);
}

}  // namespace
