// Chat flood on the virtual clock: 1,000 public chat lines a second for 10 s reach the room
// window (one every virtual millisecond), plus one private line a second, in n runs of a fresh
// room each. Prints min/median/max over the runs, with the load average:
//   - public lines shown per virtual second / 100, the lowest over the seconds in which a
//     backlog existed (goal >= 0.95: the queue drains at its own pace whatever arrives);
//   - the longest queue / its cap (goal <= 1 at every tick);
//   - the UI thread's CPU time per shown line (arrivals, drops and rendering all run on it) /
//     10 ms (the tick the pace allows each line). No reference: the goal is absolute.
// The lines' sender is a member of the room (a public line from someone the room does not list
// is dropped, never written to a view). The rate is nominal on the virtual clock (exactly 1,000
// posted per virtual second). Goals and exit status as bench/common/GoalReport.h gives them: a
// run in which no line reached the public view, or no second held a backlog, is not measured.
//
//   room_chat_flood_bench [runs, default 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "client/UserId.h"
#include "tests/room/RoomTestSupport.h"

namespace {

constexpr int kSeconds = 10;
constexpr int kLinesPerSecond = 1000;

struct RunFigures {
  double lowest_rate = 1e9;
  double longest_queue = 0;  // / cap
  double cpu_per_line = 0;   // / 10 ms
  size_t shown = 0, dropped = 0, posted = 0;
  size_t view_writes = 0;  // ticks after which the public view's line count had changed
};

RunFigures OneRun() {
  room_test::RoomFixture room;
  room.GiveSession();
  {
    const gep_msg_272 sample = room_test::ChatLine(0, u"line");
    RoomUser sender;
    sender.idText = FormatUserId(sample.message.user_id);
    sender.nick = sample.message.srcnick;
    room.room_->AddRoomUser(sender);
  }
  RunFigures f;
  int view_lines = room.room_->ViewLineCount(0);
  size_t max_queue = 0;
  size_t shown_before = 0;
  int line = 0;
  const int64_t start = bench::ThreadCpuNs();
  for (int ms = 0; ms < kSeconds * 1000; ++ms) {
    for (int i = 0; i < kLinesPerSecond / 1000; ++i, ++f.posted)
      room.Post(0x110, room_test::ChatLine(0, u"line " + std::u16string(1, u'0' + line++ % 10)));
    if (ms % 1000 == 0) room.Post(0x110, room_test::ChatLine(2, u"private"));
    room.harness_.Advance(1);
    max_queue = std::max(max_queue, room.room_->chat_queue().size());
    if (room.room_->ViewLineCount(0) != view_lines) {
      view_lines = room.room_->ViewLineCount(0);
      ++f.view_writes;
    }
    if (ms % 1000 == 999) {
      const size_t shown = room.room_->chat_queue().released();
      if (!room.room_->chat_queue().empty())
        f.lowest_rate = std::min(f.lowest_rate, (shown - shown_before) / 100.0);
      shown_before = shown;
    }
  }
  const double cpu_ms = static_cast<double>(bench::ThreadCpuNs() - start) / 1e6;
  f.shown = room.room_->chat_queue().released();
  f.dropped = room.room_->chat_queue().total_dropped();
  f.longest_queue = static_cast<double>(max_queue) / ChatQueue::kCapacity;
  f.cpu_per_line = cpu_ms / static_cast<double>(f.shown) / 10.0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  const std::string load_before = bench::LoadAverage();
  std::vector<double> rates, queues, cpu;
  size_t shown = 0, dropped = 0, posted = 0;
  bool written = true, backlog = true;
  for (int run = 0; run < runs; ++run) {
    const RunFigures f = OneRun();
    written = written && f.view_writes > 0;
    backlog = backlog && f.lowest_rate < 1e9;  // a second with lines waiting was seen
    rates.push_back(f.lowest_rate);
    queues.push_back(f.longest_queue);
    cpu.push_back(f.cpu_per_line);
    shown += f.shown;
    dropped += f.dropped;
    posted += f.posted;
  }
  const bench::Spread r = bench::SpreadOf(rates), q = bench::SpreadOf(queues);
  std::printf("chat flood, %d public lines/s nominal (%.0f achieved) for %d virtual s, %d runs "
              "(%s before, %s after)\n",
              kLinesPerSecond, static_cast<double>(posted) / runs / kSeconds, kSeconds, runs,
              load_before.c_str(), bench::LoadAverage().c_str());
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  std::printf("  lowest second's shown / 100 while a backlog exists: %s  %s\n",
              bench::Show(r, 3).c_str(), report.AtLeast(r, 0.95, By::kEveryRound, "runs").c_str());
  std::printf("  longest queue / cap %zu: %s  %s\n", ChatQueue::kCapacity,
              bench::Show(q, 3).c_str(), report.AtMost(q, 1, By::kEveryRound, "runs").c_str());
  std::printf(
      "  UI-thread CPU per shown line / 10 ms: %s (%zu shown, %zu dropped in all; no goal)\n",
      bench::Show(bench::SpreadOf(cpu), 4).c_str(), shown, dropped);
  if (!written) report.CouldNotMeasure("no line was written to the public view in a run");
  if (!backlog)
    report.CouldNotMeasure(
        "no second of a run held a backlog: the queue's pace was not put to the test");
  return report.Finish();
}
