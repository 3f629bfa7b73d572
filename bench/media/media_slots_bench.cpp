// Fourteen mike slots at ten frames a second: the test site's media relay sends fourteen
// scripted streams (3 public, 10 private, 1 acting) to a room on loopback for a few seconds of
// real time while the room's UI loop runs. Prints, as ratios measured in this run:
//   - frames drawn / frames delivered, the lowest over the slots (goal >= 0.9): the decoder keeps
//     only the latest frame, so a frame counts as lost when a newer one arrives before the
//     window painted it;
//   - UI-thread CPU time / wall time (goal <= 0.1): everything the UI thread did in the run,
//     displaying and painting included, so it bounds the time spent in those two.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "client/UserId.h"
#include "platform/media/kydec/kydec_test_control.h"
#include "room/media/AvMedia.h"
#include "tests/room/RoomTestSupport.h"
#include "tools/sitesim/media_relay.h"

namespace {

constexpr int kSlots = 14;
constexpr uint32_t kFirstStream = 500;
constexpr int kRunMs = 5000;
constexpr int kWarmUpMs = 1000;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

}  // namespace

int main() {
  using clock_type = std::chrono::steady_clock;
  sitesim::MediaRelay relay;
  if (relay.Start() != 0) {
    std::fprintf(stderr, "media relay did not start\n");
    return 2;
  }
  sitesim::MediaRelay::Key key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
  relay.AllowSubscriberKey(key);
  for (int i = 0; i < kSlots; ++i) relay.StartScriptedStream(key, kFirstStream + i);

  kydec_test::SetSoundOutput(false);
  room_test::RoomFixture room;
  room.host_.ShowWindow(SW_SHOW);
  room.plugin_->MoveWindow(CRect(0, 0, 1000, 700), TRUE);
  room.GiveSession();
  CChatRoomWnd& wnd = *room.room_;
  RoomUser own;
  own.idText = u"1";
  own.nick = u"bench";
  own.level = 12;
  own.rank = 17;  // sees every private mike
  wnd.m_pOwnUser = &own;
  gep_msg_287 answer;
  gep_relay_record server;
  server.relay.status = 1;
  server.relay.port = relay.port();
  server.relay.addr = u"127.0.0.1";
  server.guid.assign(key.begin(), key.end());
  answer.relays = {server};
  for (int i = 0; i < kSlots; ++i) {
    RoomUser user;
    user.idText = FormatUserId(100 + i);
    user.nick = u"slot";
    wnd.AddRoomUser(user);
    gep_slot_record slot;
    slot.user_id = 100 + i;
    slot.value1 = kFirstStream + i;
    slot.mic_type = i < 3 ? 0 : (i < 13 ? 2 : 3);
    answer.slots.push_back(slot);
  }
  wnd.OnMediaServerAnswer(answer, SessionMessageRecord{});
  room.harness_.RunUntilIdle();

  // Let every subscription start, then count from here.
  room.harness_.RunUntil([] { return false; }, kWarmUpMs);
  const KYDEC_HANDLE decoder = AvMedia::decoder();
  kydec_test::ChannelCounters start[kSlots];
  for (int i = 0; i < kSlots; ++i) start[i] = kydec_test::Counters(decoder, i);
  const double cpu_start = ThreadCpuMs();
  const auto wall_start = clock_type::now();
  room.harness_.RunUntil([] { return false; }, kRunMs);
  const double wall_ms =
      std::chrono::duration<double, std::milli>(clock_type::now() - wall_start).count();
  const double cpu_ms = ThreadCpuMs() - cpu_start;

  double lowest = 1e9;
  uint64_t delivered_all = 0, drawn_all = 0;
  std::printf("14 mike slots, scripted streams at 10 frames/s, %d ms\n", kRunMs);
  for (int i = 0; i < kSlots; ++i) {
    const kydec_test::ChannelCounters now = kydec_test::Counters(decoder, i);
    const uint64_t delivered = now.delivered - start[i].delivered;
    const uint64_t drawn = now.drawn - start[i].drawn;
    delivered_all += delivered;
    drawn_all += drawn;
    const double ratio = delivered == 0 ? 0.0 : static_cast<double>(drawn) / delivered;
    lowest = std::min(lowest, ratio);
    std::printf("  slot %2d: %3llu delivered, %3llu drawn, drawn / delivered %.3f\n", i,
                static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(drawn),
                ratio);
  }
  std::printf("  frames drawn / delivered, lowest slot: %.3f (goal >= 0.9; %llu / %llu in all)\n",
              lowest, static_cast<unsigned long long>(drawn_all),
              static_cast<unsigned long long>(delivered_all));
  std::printf("  UI-thread time / wall time: %.1f / %.1f ms = %.3f (goal <= 0.1)\n", cpu_ms,
              wall_ms, cpu_ms / wall_ms);
  wnd.m_pOwnUser = nullptr;
  room.plugin_->Destroy();
  relay.Stop();
  return lowest >= 0.9 && cpu_ms / wall_ms <= 0.1 ? 0 : 1;
}
