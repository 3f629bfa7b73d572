// Chat flood on the virtual clock: 1,000 public chat lines a second for 10 s reach the room
// window (one every virtual millisecond), plus one private line a second, in n runs of a fresh
// room each. Prints min/median/max over the runs, with the load average:
//   - public lines shown per virtual second / 100, the lowest over the seconds in which a
//     backlog existed (goal >= 0.95 of the queue's pace whatever arrives: one line a tick, or
//     for lines costing more than a tick's work budget, the pace the budget allows);
//   - the longest queue / its cap (goal <= 1 at every tick);
//   - the UI thread's CPU time per shown line (arrivals, drops and rendering all run on it) /
//     10 ms (the tick the pace allows each line). No reference: the goal is absolute.
// The lines' sender is a member of the room (a public line from someone the room does not list
// is dropped, never written to a view). The rate is nominal on the virtual clock (exactly 1,000
// posted per virtual second).
// Then the same flood of the protocol's longest lines (4,096 characters of chat text with 40
// faces, as a VIP may type them), judged on the window thread: its longest message (the CPU time
// of one message it handled, a chat tick or a view laying out a slice of a line; goal <= 16 ms,
// a frame; the longest virtual millisecond's messages together are printed beside it, without
// a goal: the messages a view posts itself take no virtual time), the time from the last line to an
// empty chat queue (virtual; goal <= 2 s) and the CPU time spent after it (goal <= 2 s), and the
// growth of the resident size over the run (goal <= 30 MB). Goals and exit status as
// bench/common/GoalReport.h gives them: a run in which no line reached the public view, or no
// second held a backlog, is not measured.
//
//   room_chat_flood_bench [runs, default 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/room/LongestChatLine.h"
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
  size_t view_writes = 0;         // ticks after which the public view's line count had changed
  double longest_step_ms = 0;     // CPU of one virtual millisecond's messages
  double longest_message_ms = 0;  // CPU of one message
  double idle_after_ms = 0;       // virtual, from the last line to an empty queue
  double cpu_after_ms = 0;        // CPU spent meanwhile
  double rss_growth_mb = 0;
};

double ResidentMb() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (statm) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

RunFigures OneRun(bool longest) {
  const double rss_before = ResidentMb();
  room_test::RoomFixture room;
  room.GiveSession();
  {
    const gep_msg_272 sample = room_test::ChatLine(0, u"line");
    RoomUser sender;
    sender.idText = FormatUserId(sample.message.user_id);
    sender.nick = sample.message.srcnick;
    room.room_->AddRoomUser(sender);
  }
  // Sized as on a screen: the views lay their lines out at their width (a view of no height
  // has nothing to show and lays nothing out).
  room.room_->MoveWindow(0, 0, 900, 700);
  room.harness_.RunUntilIdle();
  RunFigures f;
  int view_lines = room.room_->ViewLineCount(0);
  size_t max_queue = 0;
  size_t shown_before = 0;
  int line = 0;
  const int64_t start = bench::ThreadCpuNs();
  std::vector<int64_t> started;  // a message may be handled inside another's (a modal loop)
  room.harness_.set_dispatch_watch([&](const MSG&, bool done) {
    if (!done) {
      started.push_back(bench::ThreadCpuNs());
      return;
    }
    if (started.empty()) return;
    f.longest_message_ms = std::max(
        f.longest_message_ms, static_cast<double>(bench::ThreadCpuNs() - started.back()) / 1e6);
    started.pop_back();
  });
  auto step = [&] {
    const int64_t before = bench::ThreadCpuNs();
    room.harness_.Advance(1);
    f.longest_step_ms =
        std::max(f.longest_step_ms, static_cast<double>(bench::ThreadCpuNs() - before) / 1e6);
  };
  for (int ms = 0; ms < kSeconds * 1000; ++ms) {
    for (int i = 0; i < kLinesPerSecond / 1000; ++i, ++f.posted, ++line)
      room.Post(0x110,
                room_test::ChatLine(0, longest ? bench::LongestChatText(line)
                                               : u"line " + std::u16string(1, u'0' + line % 10)));
    if (ms % 1000 == 0) room.Post(0x110, room_test::ChatLine(2, u"private"));
    step();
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
  const int64_t flood_end = bench::ThreadCpuNs();
  // After the last line: until the queue is empty and the view stops changing.
  int quiet = 0;
  for (int ms = 0; ms < 60000 && quiet < 100; ++ms) {
    const int lines = room.room_->ViewLineCount(0);
    step();
    const bool busy = !room.room_->chat_queue().empty() || room.room_->ViewLineCount(0) != lines;
    if (busy) {
      quiet = 0;
      f.idle_after_ms = ms + 1;
    } else {
      ++quiet;
    }
  }
  f.cpu_after_ms = static_cast<double>(bench::ThreadCpuNs() - flood_end) / 1e6;
  room.harness_.set_dispatch_watch(nullptr);
  f.rss_growth_mb = ResidentMb() - rss_before;
  const double cpu_ms = static_cast<double>(flood_end - start) / 1e6;
  f.shown = room.room_->chat_queue().released();
  f.dropped = room.room_->chat_queue().total_dropped();
  f.longest_queue = static_cast<double>(max_queue) / ChatQueue::kCapacity;
  f.cpu_per_line = cpu_ms / static_cast<double>(f.shown) / 10.0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  for (const bool longest : {false, true}) {
    const std::string load_before = bench::LoadAverage();
    std::vector<double> rates, queues, cpu, steps, messages, idle, after, rss;
    size_t shown = 0, dropped = 0, posted = 0;
    bool written = true, backlog = true;
    for (int run = 0; run < runs; ++run) {
      const RunFigures f = OneRun(longest);
      written = written && f.view_writes > 0;
      backlog = backlog && f.lowest_rate < 1e9;  // a second with lines waiting was seen
      rates.push_back(f.lowest_rate);
      queues.push_back(f.longest_queue);
      cpu.push_back(f.cpu_per_line);
      steps.push_back(f.longest_step_ms);
      messages.push_back(f.longest_message_ms);
      idle.push_back(f.idle_after_ms);
      after.push_back(f.cpu_after_ms);
      rss.push_back(f.rss_growth_mb);
      shown += f.shown;
      dropped += f.dropped;
      posted += f.posted;
    }
    const bench::Spread r = bench::SpreadOf(rates), q = bench::SpreadOf(queues);
    std::printf(
        "chat flood of %s, %d public lines/s nominal (%.0f achieved) for %d virtual s, "
        "%d runs (%s before, %s after)\n",
        longest ? "the longest lines (4,096 characters, 40 faces)" : "short lines", kLinesPerSecond,
        static_cast<double>(posted) / runs / kSeconds, kSeconds, runs, load_before.c_str(),
        bench::LoadAverage().c_str());
    // The queue releases lines by their work: lines costing more than a tick's budget go at
    // the pace the budget allows, and that pace is the goal for them.
    double pace = 1.0;
    if (longest) {
      const std::u16string text = bench::LongestChatText(0);
      size_t faces = 0;
      for (size_t at = text.find(u"[/"); at != text.npos; at = text.find(u"[/", at + 2)) ++faces;
      const size_t nick = room_test::ChatLine(0, u"").message.srcnick.size();
      const size_t work = ChatQueue::WorkOf(text.size() + nick, faces);
      pace = std::min(1.0, static_cast<double>(ChatQueue::kWorkPerTick) / work);
    }
    std::printf("  lowest second's shown / 100 while a backlog exists: %s  %s\n",
                bench::Show(r, 3).c_str(),
                report.AtLeast(r, 0.95 * pace, By::kEveryRound, "runs").c_str());
    std::printf("  longest queue / cap %zu: %s  %s\n", ChatQueue::kCapacity,
                bench::Show(q, 3).c_str(), report.AtMost(q, 1, By::kEveryRound, "runs").c_str());
    std::printf(
        "  UI-thread CPU per shown line / 10 ms: %s (%zu shown, %zu dropped in all; no goal)\n",
        bench::Show(bench::SpreadOf(cpu), 4).c_str(), shown, dropped);
    if (longest) {
      const bench::Spread s = bench::SpreadOf(steps), g = bench::SpreadOf(messages),
                          i = bench::SpreadOf(idle), a = bench::SpreadOf(after),
                          m = bench::SpreadOf(rss);
      std::printf("  window thread's longest message: %s ms CPU  %s\n", bench::Show(g, 2).c_str(),
                  report.AtMost(g, 16, By::kEveryRound, "runs", " ms").c_str());
      std::printf("  its longest virtual millisecond, every message: %s ms CPU (no goal)\n",
                  bench::Show(s, 2).c_str());
      std::printf("  last line to an empty queue: %s ms virtual  %s\n", bench::Show(i, 0).c_str(),
                  report.AtMost(i, 2000, By::kEveryRound, "runs", " ms").c_str());
      std::printf("  CPU after the last line: %s ms  %s\n", bench::Show(a, 1).c_str(),
                  report.AtMost(a, 2000, By::kEveryRound, "runs", " ms").c_str());
      std::printf("  resident size growth over a run: %s MB  %s\n", bench::Show(m, 1).c_str(),
                  report.AtMost(m, 30, By::kEveryRound, "runs", " MB").c_str());
    }
    if (!written) report.CouldNotMeasure("no line was written to the public view in a run");
    if (!backlog)
      report.CouldNotMeasure(
          "no second of a run held a backlog: the queue's pace was not put to the test");
  }
  return report.Finish();
}
