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
// a frame; the longest and the median of the chat queue's ticks that released a line, and the
// longest virtual millisecond's messages together, are printed beside it without a goal: the
// messages a view posts itself take no virtual time), the time from the last line to an
// empty chat queue (virtual; goal <= 2 s) and the CPU time spent after it (goal <= 2 s), and the
// growth of the resident size (goal <= 30 MB): the process's resident set from the flood's
// first line to after it settled (queue empty, views quiet, and the heap trim the window
// thread's idle moments ask for done). Each run of the longest lines is a process of its own
// that starts the room, so every one is a first flood: the text library meets the ideographs
// for the first time, as it does in the program. The room is placed at a window's size, as
// the program places it, so its views lay out and paint lines as wide as a person sees them.
// Beside the growth, a breakdown: anonymous and file-backed pages, the allocator's bytes in use
// and free bytes it holds, and what the views keep (layouts, document sources). Goals and exit
// status as bench/common/GoalReport.h gives them: a run in which no line reached the public
// view, or no second held a backlog, or whose process failed, is not measured.
//
//   room_chat_flood_bench [runs, default 5]
//   room_chat_flood_bench --one-longest-run <figures file>
//     (one run of the longest lines, as a child)
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/room/LongestChatLine.h"
#include "client/UserId.h"
#include "platform/base/heap_policy.h"
#include "platform/base/process.h"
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
  double longest_tick_ms = 0;     // CPU of one of the chat queue's ticks that released lines
  double median_tick_ms = 0;      // and the median of those ticks
  double idle_after_ms = 0;       // virtual, from the last line to an empty queue
  double cpu_after_ms = 0;        // CPU spent meanwhile
  double rss_growth_mb = 0;
  // The growth's breakdown, from the flood's first line to after it settled, MB.
  double anon_growth_mb = 0, file_growth_mb = 0;
  double in_use_growth_mb = 0;  // the allocator's bytes handed out
  double held_free_mb = 0;      // free bytes the allocator holds at the end
  double layouts_mb = 0;        // the views' fragments and their texts, at the end
  double sources_mb = 0;        // the views' document sources, at the end
  double trims = 0;             // heap trims during the run and after it
  bool trimmed = true;          // the trim after the flood was done
};

// Resident pages of the process, in MB: all, anonymous (heap, mappings) and the rest (files).
struct Resident {
  double all = 0, anon = 0, file = 0;
};

Resident ResidentNow() {
  Resident r;
  FILE* rollup = std::fopen("/proc/self/smaps_rollup", "re");
  if (!rollup) return r;
  char line[256];
  while (std::fgets(line, sizeof line, rollup)) {
    long kb = 0;
    if (std::sscanf(line, "Rss: %ld kB", &kb) == 1) r.all = static_cast<double>(kb) / 1024.0;
    if (std::sscanf(line, "Anonymous: %ld kB", &kb) == 1) r.anon = static_cast<double>(kb) / 1024.0;
  }
  std::fclose(rollup);
  r.file = r.all - r.anon;
  return r;
}

double MallocInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}
double MallocFreeHeldMb() { return static_cast<double>(mallinfo2().fordblks) / (1024.0 * 1024.0); }

// What the room's views keep: their layouts' fragments with their texts, and their documents'
// sources, in MB.
void ViewBytes(CChatRoomWnd& room, double* layouts, double* sources) {
  size_t fragment_bytes = 0, source_bytes = 0;
  for (CHtmlCtrl& ctrl : room.m_html) {
    platform::ctl::HtmlView* view = ctrl.GetHtmlDocument();
    if (!view) continue;
    source_bytes += view->document().source().capacity();
    platform::ctl::html::HtmlLayout& layout = view->layout();
    for (size_t b = 0; b < layout.block_count(); ++b) {
      const auto& fragments = layout.block_fragments(b);
      fragment_bytes += fragments.capacity() * sizeof(fragments[0]);
      for (const auto& f : fragments)
        if (f.text.capacity() > std::u16string().capacity())
          fragment_bytes += (f.text.capacity() + 1) * sizeof(char16_t);
    }
  }
  *layouts = static_cast<double>(fragment_bytes) / (1024.0 * 1024.0);
  *sources = static_cast<double>(source_bytes) / (1024.0 * 1024.0);
}

RunFigures OneRun(bool longest) {
  room_test::RoomFixture room;
  room.GiveSession();
  // Placed and shown as the program shows a room: its views as wide as a person sees them
  // (unplaced, they are a few pixels wide and lay every character out on a line of its own).
  room.host_.ShowWindow(SW_SHOW);
  room.room_->MoveWindow(0, 0, 1000, 700);
  room.harness_.RunUntilIdle();
  {
    const gep_msg_272 sample = room_test::ChatLine(0, u"line");
    RoomUser sender;
    sender.idText = FormatUserId(sample.message.user_id);
    sender.nick = sample.message.srcnick;
    room.room_->AddRoomUser(sender);
  }
  RunFigures f;
  const uint64_t trims_before = platform::HeapTrims().trims;
  const Resident resident_before = ResidentNow();
  const double in_use_before = MallocInUseMb();
  int view_lines = room.room_->ViewLineCount(0);
  size_t max_queue = 0;
  size_t shown_before = 0;
  int line = 0;
  const int64_t start = bench::ThreadCpuNs();
  std::vector<int64_t> started;  // a message may be handled inside another's (a modal loop)
  std::vector<double> ticks;     // the CPU of each tick that released lines, ms
  size_t released_before = 0;
  auto is_tick = [](const MSG& msg) {
    return msg.message == WM_TIMER && msg.wParam == ROOM_TIMER_CHAT_QUEUE;
  };
  room.harness_.set_dispatch_watch([&](const MSG& msg, bool done) {
    if (!done) {
      if (is_tick(msg)) released_before = room.room_->chat_queue().released();
      started.push_back(bench::ThreadCpuNs());
      return;
    }
    if (started.empty()) return;
    const double ms = static_cast<double>(bench::ThreadCpuNs() - started.back()) / 1e6;
    started.pop_back();
    f.longest_message_ms = std::max(f.longest_message_ms, ms);
    if (is_tick(msg) && room.room_->chat_queue().released() != released_before) ticks.push_back(ms);
  });
  auto step = [&] {
    const int64_t before = bench::ThreadCpuNs();
    room.harness_.Advance(1);
    f.longest_step_ms =
        std::max(f.longest_step_ms, static_cast<double>(bench::ThreadCpuNs() - before) / 1e6);
    // The program's loop asks for a heap trim whenever it runs out of work (the trim runs on a
    // thread of its own); the harness's loop never waits, so the bench asks for it here.
    platform::TrimHeapWhenDue();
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
  if (!ticks.empty()) {
    std::sort(ticks.begin(), ticks.end());
    f.longest_tick_ms = ticks.back();
    f.median_tick_ms = ticks[ticks.size() / 2];
  }
  room.harness_.set_dispatch_watch(nullptr);
  if (longest) {
    // Settled: idle as the program would be until the heap trim its idle moments ask for is
    // due and done (the trimming thread is waited for in real time).
    const uint64_t trims_settled = platform::HeapTrims().trims;
    for (uint64_t ms = 0; ms <= platform::kHeapTrimEveryMs + 1000; ms += 10) {
      room.harness_.Advance(10);
      if (platform::TrimHeapWhenDue()) break;
    }
    f.trimmed = platform::WaitForHeapTrims(trims_settled + 1, std::chrono::seconds(20));
    const Resident after = ResidentNow();
    f.rss_growth_mb = after.all - resident_before.all;
    f.anon_growth_mb = after.anon - resident_before.anon;
    f.file_growth_mb = after.file - resident_before.file;
    f.in_use_growth_mb = MallocInUseMb() - in_use_before;
    f.held_free_mb = MallocFreeHeldMb();
    f.trims = static_cast<double>(platform::HeapTrims().trims - trims_before);
    ViewBytes(*room.room_, &f.layouts_mb, &f.sources_mb);
  }
  const double cpu_ms = static_cast<double>(flood_end - start) / 1e6;
  f.shown = room.room_->chat_queue().released();
  f.dropped = room.room_->chat_queue().total_dropped();
  f.longest_queue = static_cast<double>(max_queue) / ChatQueue::kCapacity;
  f.cpu_per_line = cpu_ms / static_cast<double>(f.shown) / 10.0;
  return f;
}

constexpr char kOneLongestRun[] = "--one-longest-run";
int runs_started = 0;

// The figures of one run as a line of numbers, for a child to print and its parent to read.
std::string FiguresLine(const RunFigures& f) {
  char line[512];
  std::snprintf(line, sizeof line,
                "figures %.6f %.6f %.6f %zu %zu %zu %zu %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f "
                "%.6f %.6f %.6f %.6f %.6f %.6f\n",
                f.lowest_rate, f.longest_queue, f.cpu_per_line, f.shown, f.dropped, f.posted,
                f.view_writes, f.longest_step_ms, f.idle_after_ms, f.cpu_after_ms, f.rss_growth_mb,
                f.anon_growth_mb, f.file_growth_mb, f.in_use_growth_mb, f.held_free_mb,
                f.layouts_mb, f.sources_mb, f.trims, f.longest_message_ms, f.longest_tick_ms,
                f.median_tick_ms);
  return line;
}

bool ReadFiguresLine(const char* line, RunFigures* f) {
  return std::sscanf(line,
                     "figures %lf %lf %lf %zu %zu %zu %zu %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf "
                     "%lf %lf %lf %lf",
                     &f->lowest_rate, &f->longest_queue, &f->cpu_per_line, &f->shown, &f->dropped,
                     &f->posted, &f->view_writes, &f->longest_step_ms, &f->idle_after_ms,
                     &f->cpu_after_ms, &f->rss_growth_mb, &f->anon_growth_mb, &f->file_growth_mb,
                     &f->in_use_growth_mb, &f->held_free_mb, &f->layouts_mb, &f->sources_mb,
                     &f->trims, &f->longest_message_ms, &f->longest_tick_ms,
                     &f->median_tick_ms) == 21;
}

// One run of the longest lines in a process of its own: the first flood of that process. The
// child, started with an argument vector, writes its figures line to a file it names only when
// the line is complete; the run failed when the child is gone without it.
bool LongestRunInAProcess(RunFigures* f) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  const std::filesystem::path figures =
      std::filesystem::temp_directory_path() /
      ("flood-figures-" + std::to_string(getpid()) + "-" + std::to_string(++runs_started));
  std::filesystem::remove(figures);
  const platform::SpawnResult child =
      platform::SpawnProcess(self, {kOneLongestRun, figures.string()});
  if (child.error != 0) return false;
  // A run takes about a minute; a child gone, or far past that, is a run that failed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(15);
  while (!std::filesystem::exists(figures)) {
    if (kill(child.pid, 0) != 0 || std::chrono::steady_clock::now() > give_up) {
      // The child may have named its file just before it ended.
      if (std::filesystem::exists(figures)) break;
      if (kill(child.pid, 0) == 0) kill(child.pid, SIGKILL);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(figures);
  std::string line;
  std::getline(in, line);
  std::filesystem::remove(figures);
  return ReadFiguresLine(line.c_str(), f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kOneLongestRun) == 0) {
    // As the program starts: the heap policy before any thread, its trim period on the clock
    // the room runs by (the harness's virtual clock starts where this one does).
    platform::VirtualClock clock;
    platform::ApplyHeapPolicy();
    const RunFigures f = OneRun(true);
    if (!f.trimmed) {
      std::fputs("no heap trim was done after the flood settled\n", stderr);
      return 2;
    }
    if (argc < 3) return 2;
    // Written whole under another name, then named: the parent reads only a complete line.
    const std::string part = std::string(argv[2]) + ".part";
    std::ofstream(part) << FiguresLine(f);
    std::filesystem::rename(part, argv[2]);
    return 0;
  }
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  for (const bool longest : {false, true}) {
    const std::string load_before = bench::LoadAverage();
    std::vector<double> rates, queues, cpu, steps, messages, ticks, median_ticks, idle, after, rss;
    std::vector<double> anon, file, in_use, held, layouts, sources, trims;
    size_t shown = 0, dropped = 0, posted = 0;
    bool written = true, backlog = true, ran = true;
    for (int run = 0; run < runs; ++run) {
      RunFigures f;
      if (!longest) {
        f = OneRun(false);
      } else if (!LongestRunInAProcess(&f)) {
        ran = false;
        continue;
      }
      anon.push_back(f.anon_growth_mb);
      file.push_back(f.file_growth_mb);
      in_use.push_back(f.in_use_growth_mb);
      held.push_back(f.held_free_mb);
      layouts.push_back(f.layouts_mb);
      sources.push_back(f.sources_mb);
      trims.push_back(f.trims);
      written = written && f.view_writes > 0;
      backlog = backlog && f.lowest_rate < 1e9;  // a second with lines waiting was seen
      rates.push_back(f.lowest_rate);
      queues.push_back(f.longest_queue);
      cpu.push_back(f.cpu_per_line);
      steps.push_back(f.longest_step_ms);
      messages.push_back(f.longest_message_ms);
      ticks.push_back(f.longest_tick_ms);
      median_ticks.push_back(f.median_tick_ms);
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
      std::printf(
          "    the queue's ticks that released a line: longest %s ms, median %s ms CPU (no goal)\n",
          bench::Show(bench::SpreadOf(ticks), 2).c_str(),
          bench::Show(bench::SpreadOf(median_ticks), 3).c_str());
      std::printf("  its longest virtual millisecond, every message: %s ms CPU (no goal)\n",
                  bench::Show(s, 2).c_str());
      std::printf("  last line to an empty queue: %s ms virtual  %s\n", bench::Show(i, 0).c_str(),
                  report.AtMost(i, 2000, By::kEveryRound, "runs", " ms").c_str());
      std::printf("  CPU after the last line: %s ms  %s\n", bench::Show(a, 1).c_str(),
                  report.AtMost(a, 2000, By::kEveryRound, "runs", " ms").c_str());
      std::printf(
          "  resident growth, the flood's first line to settled and trimmed, each run the first "
          "flood of its process: %s MB  %s\n",
          bench::Show(m, 1).c_str(), report.AtMost(m, 30, By::kEveryRound, "runs", " MB").c_str());
      std::printf("    of it anonymous %s MB, file-backed %s MB\n",
                  bench::Show(bench::SpreadOf(anon), 1).c_str(),
                  bench::Show(bench::SpreadOf(file), 1).c_str());
      std::printf("    allocator: in use %s MB more, free held at the end %s MB; heap trims %s\n",
                  bench::Show(bench::SpreadOf(in_use), 1).c_str(),
                  bench::Show(bench::SpreadOf(held), 1).c_str(),
                  bench::Show(bench::SpreadOf(trims), 0).c_str());
      std::printf("    kept by the views at the end: layouts %s MB, document sources %s MB\n",
                  bench::Show(bench::SpreadOf(layouts), 1).c_str(),
                  bench::Show(bench::SpreadOf(sources), 1).c_str());
    }
    if (!ran)
      report.CouldNotMeasure(
          "a run's process failed, printed no figures or saw no heap trim after the flood");
    if (!written) report.CouldNotMeasure("no line was written to the public view in a run");
    if (!backlog)
      report.CouldNotMeasure(
          "no second of a run held a backlog: the queue's pace was not put to the test");
  }
  return report.Finish();
}
