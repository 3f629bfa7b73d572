// Chat flood on the virtual clock: 1,000 chat lines a second for 10 s from each flooding member
// (one or two members at once) reach the room window (one every virtual millisecond from each),
// plus one line of an empty small horn a second, in n runs of a fresh room each, for every chat
// kind asked for (0 public lines, 1 whispers and 6 short messages addressed to the own user, 2,
// 4 and 5 horns, 3 temporary bulletins), each kind judged on its own. Prints min/median/max
// over the runs, with the load average:
//   - lines shown per virtual second / 100 (a line shown: its text posted to the view it goes
//     to), the lowest over the seconds in which lines waited in the chat queue (goal >= 0.95 of
//     the queue's pace whatever arrives: one line a tick, or for lines costing more than a tick's
//     work budget, the pace the budget allows); a kind none of whose lines waited in the queue
//     has no pace to judge, and says so;
//   - the longest queue / its cap (goal <= 1 at every tick);
//   - the window thread's longest message in CPU time (goal <= 16 ms, a frame, every run);
//   - the UI thread's CPU time per shown line (arrivals, drops and rendering all run on it) /
//     10 ms (the tick the pace allows each line); the time from the last line to a quiet room
//     (goal <= 600 ms every run: what waits goes within half a second, the drops then told).
//     No reference: the goals are absolute.
// The lines' senders are members of the room, and the room has its own user (a public line from
// someone the room does not list is dropped; whispers and short messages show only to their
// two ends). The rate is nominal on the virtual clock (exactly 1,000 posted per virtual second
// and member).
// Then the same flood of the protocol's longest lines (4,096 characters of chat text with 40
// faces, as a VIP may type them), judged on the window thread: its longest message (the CPU time
// of one message it handled, a chat tick, a line's text reaching its view or a view laying out a
// slice of a line; goal <= 16 ms, a frame; the longest and the median of the chat queue's ticks
// that released a line, and the longest virtual millisecond's messages together, are printed
// beside it without a goal: the messages a view posts itself take no virtual time), the time
// from the last line to a quiet room (no line waiting in the queue, none reaching a view, the
// kind's view not changing), goal <= 2 s: the virtual time, or when longer the window thread's
// CPU in the flood and after it less the flood's 10 s (the virtual clock stands still while the
// thread works, so a thread that needs more CPU than the flood lasts is behind the real clock
// by at least that much when the last line comes), and the CPU time spent after it (goal <= 2
// s), and the growth of the resident size (goal <= 30 MB): the process's resident set from the
// flood's first line to after it settled (room quiet, and the heap trim the window thread's
// idle moments ask for done). Each run of the longest lines is a process of its own that
// starts the room, so every one is a first flood: the text library meets the ideographs for
// the first time, as it does in the program. The room is placed at a window's size, as the
// program places it, so its views lay out and paint lines as wide as a person sees them.
// Beside the growth, a breakdown: anonymous and file-backed pages, the allocator's bytes in use
// and free bytes it holds, and what the views keep (layouts, document sources). Goals and exit
// status as bench/common/GoalReport.h gives them: a run in which no line reached the kind's
// view, a kind that waits in the queue (0, 1) with no second of backlog, or a run whose process
// failed, is not measured.
//
//   room_chat_flood_bench [runs, default 5] [--kinds all | 0,2,6 (default all)]
//                         [--members 1 | 2 (default 1)] [--longest-only]
//   room_chat_flood_bench --one-longest-run <figures file> <kind> <members>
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
#include "bench/room/FloodKinds.h"
#include "bench/room/LongestChatLine.h"
#include "client/UserId.h"
#include "platform/base/heap_policy.h"
#include "platform/base/process.h"
#include "room/core/RoomMessages.h"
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
  double idle_after_ms = 0;       // virtual, from the last line to a quiet room
  double cpu_after_ms = 0;        // CPU spent meanwhile
  double flood_cpu_ms = 0;        // CPU spent during the flood
  double rss_growth_mb = 0;
  // The growth's breakdown, from the flood's first line to after it settled, MB.
  double anon_growth_mb = 0, file_growth_mb = 0;
  double in_use_growth_mb = 0;  // the allocator's bytes handed out
  double held_free_mb = 0;      // free bytes the allocator holds at the end
  double layouts_mb = 0;        // the views' fragments and their texts, at the end
  double sources_mb = 0;        // the views' document sources, at the end
  double trims = 0;             // heap trims during the run and after it
  bool trimmed = true;          // the trim after the flood was done
  bool queued = false;          // a line waited in the chat queue
  bool quiet = false;           // the room went quiet after the flood (within 60 virtual s)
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

// The flood's senders: members 7 and 8 of the room.
constexpr int64_t kSenders[2] = {7, 8};
constexpr char16_t const* kSenderNicks[2] = {u"bot", u"bot2"};
constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;

RunFigures OneRun(uint32_t kind, int members, bool longest) {
  room_test::RoomFixture room;
  room.GiveSession();
  // Placed and shown as the program shows a room: its views as wide as a person sees them
  // (unplaced, they are a few pixels wide and lay every character out on a line of its own).
  room.host_.ShowWindow(SW_SHOW);
  room.room_->MoveWindow(0, 0, 1000, 700);
  room.harness_.RunUntilIdle();
  OwnUser own(room_test::ChatMember(kOwnId, u"me"));
  room.room_->m_pOwnUser = &own;
  room.room_->AddRoomUser(own);
  for (int m = 0; m < members; ++m)
    room.room_->AddRoomUser(room_test::ChatMember(kSenders[m], kSenderNicks[m]));
  const int view = bench::kFloodKinds[kind].view;
  RunFigures f;
  const uint64_t trims_before = platform::HeapTrims().trims;
  const Resident resident_before = ResidentNow();
  const double in_use_before = MallocInUseMb();
  int view_lines = room.room_->ViewLineCount(view);
  size_t max_queue = 0;
  size_t shown_before = 0;
  size_t shown = 0;  // line texts that reached a view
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
    if (msg.message == WM_ROOM_NOTICE_TEXT) ++shown;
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
    for (int i = 0; i < kLinesPerSecond / 1000; ++i, ++line)
      for (int m = 0; m < members; ++m, ++f.posted)
        room.Post(0x110,
                  bench::FloodLine(kind, kSenders[m], kSenderNicks[m], kOwnId,
                                   longest ? bench::LongestChatText(line * members + m)
                                           : u"line " + std::u16string(1, u'0' + line % 10)));
    if (ms % 1000 == 0) room.Post(0x110, room_test::ChatLine(2, u"private"));
    step();
    max_queue = std::max(max_queue, room.room_->chat_queue().size());
    f.queued = f.queued || !room.room_->chat_queue().empty();
    if (room.room_->ViewLineCount(view) != view_lines) {
      view_lines = room.room_->ViewLineCount(view);
      ++f.view_writes;
    }
    if (ms % 1000 == 999) {
      if (!room.room_->chat_queue().empty())
        f.lowest_rate = std::min(f.lowest_rate, (shown - shown_before) / 100.0);
      shown_before = shown;
    }
  }
  const int64_t flood_end = bench::ThreadCpuNs();
  // After the last line: until no line waits in the queue or reaches a view and the kind's
  // view stops changing, for 100 virtual ms.
  int quiet = 0;
  for (int ms = 0; ms < 60000 && quiet < 100; ++ms) {
    const int lines = room.room_->ViewLineCount(view);
    const size_t shown_then = shown;
    step();
    const bool busy = !room.room_->chat_queue().empty() || shown != shown_then ||
                      room.room_->ViewLineCount(view) != lines;
    if (busy) {
      quiet = 0;
      f.idle_after_ms = ms + 1;
    } else {
      ++quiet;
    }
  }
  f.quiet = quiet >= 100;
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
  f.flood_cpu_ms = cpu_ms;
  f.shown = shown;
  f.dropped = room.room_->chat_queue().total_dropped();
  f.longest_queue = static_cast<double>(max_queue) / ChatQueue::kCapacity;
  f.cpu_per_line = shown > 0 ? cpu_ms / static_cast<double>(shown) / 10.0 : 0;
  room.room_->m_pOwnUser = nullptr;
  return f;
}

constexpr char kOneLongestRun[] = "--one-longest-run";
int runs_started = 0;

// The figures of one run as a line of numbers, for a child to print and its parent to read.
std::string FiguresLine(const RunFigures& f) {
  char line[512];
  std::snprintf(line, sizeof line,
                "figures %.6f %.6f %.6f %zu %zu %zu %zu %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f "
                "%.6f %.6f %.6f %.6f %.6f %.6f %d %d %.6f\n",
                f.lowest_rate, f.longest_queue, f.cpu_per_line, f.shown, f.dropped, f.posted,
                f.view_writes, f.longest_step_ms, f.idle_after_ms, f.cpu_after_ms, f.rss_growth_mb,
                f.anon_growth_mb, f.file_growth_mb, f.in_use_growth_mb, f.held_free_mb,
                f.layouts_mb, f.sources_mb, f.trims, f.longest_message_ms, f.longest_tick_ms,
                f.median_tick_ms, f.queued ? 1 : 0, f.quiet ? 1 : 0, f.flood_cpu_ms);
  return line;
}

bool ReadFiguresLine(const char* line, RunFigures* f) {
  int queued = 0, quiet = 0;
  const bool read =
      std::sscanf(line,
                  "figures %lf %lf %lf %zu %zu %zu %zu %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf "
                  "%lf %lf %lf %lf %d %d %lf",
                  &f->lowest_rate, &f->longest_queue, &f->cpu_per_line, &f->shown, &f->dropped,
                  &f->posted, &f->view_writes, &f->longest_step_ms, &f->idle_after_ms,
                  &f->cpu_after_ms, &f->rss_growth_mb, &f->anon_growth_mb, &f->file_growth_mb,
                  &f->in_use_growth_mb, &f->held_free_mb, &f->layouts_mb, &f->sources_mb, &f->trims,
                  &f->longest_message_ms, &f->longest_tick_ms, &f->median_tick_ms, &queued, &quiet,
                  &f->flood_cpu_ms) == 24;
  f->queued = queued != 0;
  f->quiet = quiet != 0;
  return read;
}

// One run of the longest lines in a process of its own: the first flood of that process. The
// child, started with an argument vector, writes its figures line to a file it names only when
// the line is complete; the run failed when the child is gone without it.
bool LongestRunInAProcess(uint32_t kind, int members, RunFigures* f) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  const std::filesystem::path figures =
      std::filesystem::temp_directory_path() /
      ("flood-figures-" + std::to_string(getpid()) + "-" + std::to_string(++runs_started));
  std::filesystem::remove(figures);
  const platform::SpawnResult child = platform::SpawnProcess(
      self, {kOneLongestRun, figures.string(), std::to_string(kind), std::to_string(members)});
  if (child.error != 0) return false;
  // A run takes about a minute (several when every line is shown on arrival); a child gone, or
  // far past that, is a run that failed.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(30);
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

// The pace the queue keeps for lines of `kind` from `members` members: one line a tick, or for
// lines costing more than a tick's work budget, what the budget allows.
double PaceOf(uint32_t kind, int members, bool longest) {
  if (!longest) return 1.0;
  const gep_msg_272 line = bench::FloodLine(kind, kSenders[members - 1], kSenderNicks[members - 1],
                                            kOwnId, bench::LongestChatText(0));
  const std::u16string_view text(line.message.message);
  size_t faces = 0;
  for (size_t at = text.find(u"[/"); at != text.npos; at = text.find(u"[/", at + 2)) ++faces;
  const size_t work = ChatQueue::WorkOf(text.size() + line.message.srcnick.size(), faces);
  return std::min(1.0, static_cast<double>(ChatQueue::kWorkPerTick) / work);
}

// The runs of one kind and sort of line, judged.
void JudgeKind(bench::GoalReport& report, uint32_t kind, int members, bool longest, int runs) {
  using By = bench::GoalReport::By;
  const std::string load_before = bench::LoadAverage();
  std::vector<double> rates, queues, cpu, steps, messages, ticks, median_ticks, idle, after, rss;
  std::vector<double> anon, file, in_use, held, layouts, sources, trims, virtual_idle, backlog_cpu;
  size_t shown = 0, dropped = 0, posted = 0;
  int measured = 0, queued = 0;
  bool written = true, backlog = true, ran = true, quiet = true;
  for (int run = 0; run < runs; ++run) {
    RunFigures f;
    if (!longest) {
      f = OneRun(kind, members, false);
    } else if (!LongestRunInAProcess(kind, members, &f)) {
      ran = false;
      continue;
    }
    ++measured;
    queued += f.queued ? 1 : 0;
    anon.push_back(f.anon_growth_mb);
    file.push_back(f.file_growth_mb);
    in_use.push_back(f.in_use_growth_mb);
    held.push_back(f.held_free_mb);
    layouts.push_back(f.layouts_mb);
    sources.push_back(f.sources_mb);
    trims.push_back(f.trims);
    written = written && f.view_writes > 0;
    quiet = quiet && f.quiet;
    if (f.lowest_rate < 1e9)
      rates.push_back(f.lowest_rate);  // a second with lines waiting was seen
    else
      backlog = false;
    queues.push_back(f.longest_queue);
    cpu.push_back(f.cpu_per_line);
    steps.push_back(f.longest_step_ms);
    messages.push_back(f.longest_message_ms);
    ticks.push_back(f.longest_tick_ms);
    median_ticks.push_back(f.median_tick_ms);
    // On the real clock the thread cannot be done before the CPU the flood asked of it has
    // run: what it took beyond the flood's span is a floor under the time after the last
    // line, which the virtual clock, standing still while the thread works, does not show.
    virtual_idle.push_back(f.idle_after_ms);
    backlog_cpu.push_back(f.flood_cpu_ms + f.cpu_after_ms - kSeconds * 1000.0);
    idle.push_back(std::max(f.idle_after_ms, backlog_cpu.back()));
    after.push_back(f.cpu_after_ms);
    rss.push_back(f.rss_growth_mb);
    shown += f.shown;
    dropped += f.dropped;
    posted += f.posted;
  }
  const bench::Spread r = bench::SpreadOf(rates), q = bench::SpreadOf(queues);
  std::printf(
      "chat flood, %s, of %s from %d member%s at once, %d lines/s nominal from each (%.0f "
      "achieved in all) for %d virtual s, %d runs (%s before, %s after)\n",
      bench::kFloodKinds[kind].name,
      longest ? "the longest lines (4,096 characters, 40 faces)" : "short lines", members,
      members > 1 ? "s" : "", kLinesPerSecond,
      measured > 0 ? static_cast<double>(posted) / measured / kSeconds : 0.0, kSeconds, runs,
      load_before.c_str(), bench::LoadAverage().c_str());
  // The queue releases lines by their work: lines costing more than a tick's budget go at the
  // pace the budget allows, and that pace is the goal for them. Kinds shown on arrival never
  // wait, and have no pace to keep.
  const bool waits = kind <= 1 || queued > 0;
  if (waits) {
    std::printf(
        "  lowest second's shown / 100 while a backlog exists: %s  %s\n", bench::Show(r, 3).c_str(),
        report.AtLeast(r, 0.95 * PaceOf(kind, members, longest), By::kEveryRound, "runs").c_str());
  } else {
    std::printf(
        "  no line waited in the chat queue in any run: every line was shown on arrival (no "
        "pace to judge)\n");
  }
  std::printf("  longest queue / cap %zu: %s  %s\n", ChatQueue::kCapacity,
              bench::Show(q, 3).c_str(), report.AtMost(q, 1, By::kEveryRound, "runs").c_str());
  std::printf(
      "  UI-thread CPU per shown line / 10 ms: %s (%zu shown, %zu dropped in all; no goal)\n",
      bench::Show(bench::SpreadOf(cpu), 4).c_str(), shown, dropped);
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
  if (!longest) {
    // What waits when the flood ends goes one line a tick: at most half a second of them, and
    // the tick that finds the queue empty tells the drops.
    std::printf(
        "  last line to a quiet room: %s ms (virtual, or the CPU beyond the flood's span when "
        "longer)  %s; CPU after it %s ms (no goal)\n",
        bench::Show(i, 0).c_str(), report.AtMost(i, 600, By::kEveryRound, "runs", " ms").c_str(),
        bench::Show(a, 1).c_str());
  } else {
    std::printf(
        "  last line to a quiet room: %s ms, the longer of the virtual time and the CPU beyond the "
        "flood's span  %s\n    (virtual %s ms; CPU in the flood and after it less its %d s: %s "
        "ms)\n",
        bench::Show(i, 0).c_str(), report.AtMost(i, 2000, By::kEveryRound, "runs", " ms").c_str(),
        bench::Show(bench::SpreadOf(virtual_idle), 0).c_str(), kSeconds,
        bench::Show(bench::SpreadOf(backlog_cpu), 0).c_str());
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
  if (!written) report.CouldNotMeasure("no line was written to the kind's view in a run");
  if (!quiet) report.CouldNotMeasure("the room was not quiet 60 virtual s after a run's flood");
  if (waits && !backlog)
    report.CouldNotMeasure(
        "no second of a run held a backlog: the queue's pace was not put to the test");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kOneLongestRun) == 0) {
    if (argc < 5) return 2;
    const std::vector<uint32_t> kind = bench::ParseFloodKinds(argv[3]);
    const int members = std::atoi(argv[4]);
    if (kind.size() != 1 || members < 1 || members > 2) return 2;
    // As the program starts: the heap policy before any thread, its trim period on the clock
    // the room runs by (the harness's virtual clock starts where this one does).
    platform::VirtualClock clock;
    platform::ApplyHeapPolicy();
    const RunFigures f = OneRun(kind[0], members, true);
    if (!f.trimmed) {
      std::fputs("no heap trim was done after the flood settled\n", stderr);
      return 2;
    }
    // Written whole under another name, then named: the parent reads only a complete line.
    const std::string part = std::string(argv[2]) + ".part";
    std::ofstream(part) << FiguresLine(f);
    std::filesystem::rename(part, argv[2]);
    return 0;
  }
  int runs = 5, members = 1;
  bool longest_only = false;
  std::vector<uint32_t> kinds = bench::ParseFloodKinds("all");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kinds" && i + 1 < argc) {
      kinds = bench::ParseFloodKinds(argv[++i]);
    } else if (arg == "--members" && i + 1 < argc) {
      members = std::atoi(argv[++i]);
    } else if (arg == "--longest-only") {
      longest_only = true;
    } else if (!arg.empty() && arg[0] != '-') {
      runs = std::max(5, std::atoi(arg.c_str()));
    } else {
      kinds.clear();
      break;
    }
  }
  if (kinds.empty() || members < 1 || members > 2) {
    std::fprintf(stderr,
                 "usage: %s [runs] [--kinds all | 0,2,6] [--members 1 | 2] [--longest-only]\n",
                 argv[0]);
    return 2;
  }
  bench::GoalReport report;
  for (const uint32_t kind : kinds)
    for (const bool longest : {false, true})
      if (longest || !longest_only) JudgeKind(report, kind, members, longest, runs);
  return report.Finish();
}
