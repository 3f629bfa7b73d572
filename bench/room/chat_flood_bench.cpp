// Chat flood: 1,000 public chat lines a second for 10 s reach the room window (one every
// virtual millisecond, the harness's virtual clock), plus one private line a second. Prints,
// as ratios measured in this run:
//   - public lines shown per virtual second / 100, the lowest over the seconds in which a
//     backlog existed (goal >= 0.95: the queue drains at its own pace whatever arrives);
//   - the longest queue / its cap (goal <= 1 at every tick);
//   - real time of the whole run (arrivals, drops and rendering, all on the UI thread) per
//     shown line / 10 ms (the tick the pace allows each line).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/room/RoomTestSupport.h"

int main() {
  using clock_type = std::chrono::steady_clock;
  room_test::RoomFixture room;
  room.GiveSession();

  constexpr int kSeconds = 10;
  constexpr int kLinesPerSecond = 1000;
  size_t max_queue = 0;
  double lowest_rate = 1e9;
  size_t shown_before = 0;
  int line = 0;
  const auto start = clock_type::now();
  for (int ms = 0; ms < kSeconds * 1000; ++ms) {
    for (int i = 0; i < kLinesPerSecond / 1000; ++i)
      room.Post(0x110, room_test::ChatLine(0, u"line " + std::u16string(1, u'0' + line++ % 10)));
    if (ms % 1000 == 0) room.Post(0x110, room_test::ChatLine(2, u"private"));
    room.harness_.Advance(1);
    max_queue = std::max(max_queue, room.room_->chat_queue().size());
    if (ms % 1000 == 999) {
      const size_t shown = room.room_->chat_queue().released();
      if (!room.room_->chat_queue().empty())
        lowest_rate = std::min(lowest_rate, (shown - shown_before) / 100.0);
      shown_before = shown;
    }
  }
  const double elapsed_ms =
      std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  const size_t shown = room.room_->chat_queue().released();

  std::printf("chat flood, %d public lines/s for %d s (virtual clock)\n", kLinesPerSecond,
              kSeconds);
  std::printf("  lines shown per second / 100 while a backlog exists: %.3f (goal >= 0.95)\n",
              lowest_rate);
  std::printf("  longest queue / cap: %zu / %zu = %.3f (goal <= 1)\n", max_queue,
              ChatQueue::kCapacity, static_cast<double>(max_queue) / ChatQueue::kCapacity);
  std::printf("  real time per shown line / 10 ms: %.3f (%zu lines shown, %zu dropped)\n",
              elapsed_ms / static_cast<double>(shown) / 10.0, shown,
              room.room_->chat_queue().total_dropped());
  return lowest_rate >= 0.95 && max_queue <= ChatQueue::kCapacity ? 0 : 1;
}
