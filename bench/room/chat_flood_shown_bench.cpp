// Chat flood as a person sees it, on a busy machine: two busy loops per core run for the whole
// benchmark (processes started here), the room window is shown on a private Xvfb display
// (started here) on the real clock, and a feeding thread posts 1,000 chat lines a second of one
// kind from each flooding member (one, or two at once) to the room as its network thread would,
// plus a probe message every 20 ms to a window of its own. The kind is 0 (public lines) unless
// asked: 1 whispers and 6 short messages addressed to the own user, 2, 4 and 5 horns, 3
// temporary bulletins. A line is shown when its text is posted to its view; it waits from its
// post until then (in the session's hand-over, the chat queue, or as a text not yet written),
// unless the queue dropped it. Each round floods for 10 s and, as its reference, runs the same
// probes for 3 s with no flood (the order alternating round by round), n rounds. Prints:
//   - lines shown per second / 100 (the queue's pace, one line a 10 ms tick), for every
//     whole second of every flood, lowest and median (goal >= 0.95 of the queue's pace for every
//     second: one line a tick, or for lines costing more than a tick's work budget, as the
//     budget allows);
//   - the time from the flood's first line posted to the first put to the display that carried
//     it, per round (goal: at most 50 ms, three frames, every round): its way through the
//     queue's first tick, the chat view's layout and the paint, with nothing drawn before;
//   - the longest gap between two puts to the display that carried new lines while lines waited
//     (to be shown, or shown and not yet on the display), per round of flood, less the spacing
//     the queue gave their lines (goal: at most 20 ms, every round): the queue catches up on up
//     to 50 missed ticks at once, so a second's count can reach the pace after a stall a person
//     saw, and lines shown reach the display only at the loop's next idle moment, when it puts
//     what was drawn. The queue releases on whole ticks: lines its work budget spaces 3.25 ticks
//     apart on average go 3 or 4 ticks apart, so the spacing a gap is judged against is the time
//     between the releases of the newest lines the two puts carried, but never more than the
//     queue's pace allows (10 ms at one line a tick, 40 ms for the longest lines): a release the
//     window thread itself made late counts against it. The longest gap itself, and the longest
//     gap between lines shown (the difference is the wait for the put), are printed beside it
//     (no goal);
//     The first line's time and these gaps are judged as a person sees them: time the host held
//     the window thread's processor within them counts (it is printed beside, see below);
//   - a probe's latency, posted to handled: p99 per round, flood beside the reference (goal
//     <= 20 ms during the flood);
//   - the rate the feeder achieved beside the nominal 1,000 lines/s, and the UI thread's CPU
//     time per second of flood and of reference;
//   - where the time of a late probe went, per round of flood: the UI thread's CPU time, run
//     delay (runnable, waiting for a processor) and blocked time with its page faults over the
//     worst probe's wait and summed over the probes later than 20 ms, and the longest message
//     the loop dispatched in real time with its CPU time (only the clocks are read around each
//     message: reading the scheduler's files there would add to the thread's own CPU time);
//   - the load average before and after.
// The program's heap policy is applied first, as the program's main does. Goals and exit status
// as bench/common/GoalReport.h gives them: no display, no put to the display seen while lines
// were shown, no line written to the kind's view (the lines' senders are members of the room:
// a public line from someone the room does not list is dropped), no whole second with a backlog
// or no probe handled in a round of flood or of reference is a figure not measured.
//
//   - the window thread's longest step, every round of flood (goal <= 16 ms of CPU, a frame):
//     LongestStep of bench/display/XvfbDisplay.h, the most CPU the thread spent without looking
//     at its queue again: a message with the look that took it (a put of the picture to the
//     display inside PeekMessageW included), or the idle work in WaitMessage. Beside it, without
//     a goal, the same in the reference rounds (probes only).
//
// With --longest the lines are the protocol's longest (4,096 characters with 40 faces), and one
// more goal is judged: the real time from the last line posted to the last line shown, nothing
// left waiting, <= 2 s, every round.
//
// On a virtual machine the host may pause the window thread's processor for milliseconds, and
// the thread's CPU clock charges it that time as work (no steal time is accounted). A person
// meets those pauses as any other, so no goal subtracts them; the watch of
// bench/common/ProcessorAwayWatch.h finds them from the kernel's samples of the thread's task
// clock, and the bench prints what fell within the figures beside them (nothing without the
// right to those samples, perf events, which the bench says).
//
//   room_chat_flood_shown_bench [rounds, default 5] [--quiet: no busy loops] [--longest]
//                               [--kind 0-6] [--members 1 | 2]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/common/ProcessorAwayWatch.h"
#include "bench/common/ThreadTimeSplit.h"
#include "bench/display/ShownRoom.h"
#include "bench/display/XvfbDisplay.h"
#include "bench/room/FloodKinds.h"
#include "bench/room/LongestChatLine.h"
#include "client/UserId.h"
#include "platform/base/heap_policy.h"
#include "platform/present/present.h"
#include "room/core/RoomMessages.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kFloodSeconds = 10;
constexpr int kReferenceSeconds = 3;
constexpr int kLinesPerSecond = 1000;
constexpr int kProbeEveryMs = 20;
constexpr UINT kProbeMessage = WM_APP + 77;
constexpr double kPace = 100;  // lines a second
constexpr double kLateMs = 20;
constexpr int64_t kSenders[2] = {7, 8};
constexpr char16_t const* kSenderNicks[2] = {u"bot", u"bot2"};
constexpr int64_t kOwnId = (int64_t{1} << 32) + 5;

// What a round floods with.
struct Flood {
  uint32_t kind = 0;
  int members = 1;
  bool longest = false;
  // The longest spacing the queue's pace gives these lines: whole ticks, one a tick or as many
  // as the work budget needs.
  double longest_spacing_ms = 10;
};

// Notes how long each probe waited in the queue, and where the UI thread's time went meanwhile:
// probe k (wparam) was posted when the UI thread's counts were posted_at[k].
class ProbeWnd : public CWnd {
 public:
  explicit ProbeWnd(const bench::ThreadWatch& ui) : ui_(ui) {}
  std::vector<double> latencies_ms;
  std::vector<bench::TimeSplit> splits;
  std::vector<bench::ThreadTimes> posted_at;  // sized before the posts start
  // Probes posted before it belong to an earlier phase and arrived late: they are left out
  // (their index would read the new phase's counts).
  int64_t phase_start_ns = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message != kProbeMessage) return CWnd::WindowProc(message, wparam, lparam);
    if (lparam < phase_start_ns) return 0;
    latencies_ms.push_back(static_cast<double>(bench::MonotonicNs() - lparam) / 1e6);
    if (wparam < posted_at.size()) {
      bench::TimeSplit split = bench::TimeSplit::Between(posted_at[wparam], ui_.Now());
      // Read by the feeder, the counts at the post leave out a wait for a processor under way
      // then; it counts whole here, from before the post: only what falls after it is kept.
      split.run_delay_ms = std::min(split.run_delay_ms, split.real_ms - split.cpu_ms);
      splits.push_back(split);
    }
    return 0;
  }

 private:
  const bench::ThreadWatch& ui_;
};

double P99(std::vector<double> v) {
  if (v.empty()) return 1e9;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

struct Phase {
  std::vector<double> rates;  // shown / pace, each whole second with a backlog
  double p99_ms = 0;
  size_t probes = 0;
  double achieved_lines_per_s = 0;
  double ui_cpu_ms_per_s = 0;
  double ui_wakes_per_s = 0;
  double ui_faults_per_s = 0;  // minor and major
  int refused = 0;
  bench::TimeSplit worst_probe;  // the split of the latest probe's wait
  size_t late = 0;               // probes later than kLateMs
  bench::TimeSplit late_sum;     // their splits summed
  unsigned longest_message = 0;  // the longest message dispatched, in real time
  double longest_real_ms = 0, longest_cpu_ms = 0;
  // The most CPU time one message took, less what the CPU clock charged while the host held the
  // thread's processor (see ProcessorAwayWatch.h); and as charged.
  double most_cpu_ms = 0;
  double most_charged_cpu_ms = 0;
  double away_in_messages_ms = 0;  // charged while away, in all messages of the round
  unsigned most_cpu_message = 0;
  // The longest real time between two lines handed to the chat view, or from lines beginning to
  // wait to the first of them, while lines waited.
  double longest_gap_ms = 0;
  // The same, where lines reach the display: between two puts that carried lines released since
  // the put before, or from lines beginning to wait to the first put of them.
  double longest_put_gap_ms = 0;
  // The most a gap between two puts exceeded the spacing the queue gave the lines they carried
  // (see the top), that gap, the spacing it was judged against, and where the UI thread's time
  // went in it.
  double most_put_delay_ms = -1e9;
  double most_delayed_gap_ms = 0;
  double most_delayed_spacing_ms = 0;
  double most_delayed_away_ms = 0;  // what the host held the processor in that gap
  bench::TimeSplit most_delayed_split;
  // From lines beginning to wait, none before them, to the first put of them: the first line's
  // way through the queue, the chat view and the paint to the display.
  double first_put_ms = 0;
  size_t puts_with_lines = 0;
  // Messages after which the kind's view's line count had changed: lines written to it.
  size_t view_writes = 0;
  double idle_after_ms = 0;  // real, from the last line posted to the last shown, none waiting
  bool settled = true;       // nothing waited 60 s after the flood
  // The window thread's longest step: a message with the look that took it, or the idle work.
  bench::LongestStep longest_step;
};

// `seconds` of probes, and of the flood when `lines_per_second` > 0.
Phase Run(bench::ShownRoom& room, ProbeWnd& probe, const bench::ThreadWatch& ui,
          bench::ProcessorAwayWatch& away, int seconds, int lines_per_second, const Flood& flood) {
  Phase phase;
  room.room_->ClearChatQueue();
  probe.latencies_ms.clear();
  probe.splits.clear();
  probe.posted_at.assign(static_cast<size_t>(seconds) * 1000 / kProbeEveryMs + 1, {});
  probe.phase_start_ns = bench::MonotonicNs();
  const HWND probe_wnd = probe.m_hWnd;
  const KyComSession* session = room.room_->session();
  const uint64_t generation = session->generation();
  std::atomic<bool> feeding{true};
  std::atomic<int> refused{0};
  std::atomic<int> posted{0};
  size_t shown = 0;  // notice texts dispatched: lines that reached their view
  std::atomic<int64_t> feed_ns{0};
  std::thread feeder([&] {
    // Posts on a fixed schedule; a late thread catches up rather than lowering the rate.
    const auto start = clock_type::now();
    const int64_t start_ns = bench::MonotonicNs();
    int line = 0;
    for (int ms = 0; ms < seconds * 1000; ++ms) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
      for (; line < (ms + 1) * lines_per_second / 1000; ++line) {
        for (int m = 0; m < flood.members; ++m) {
          const auto chat =
              bench::FloodLine(flood.kind, kSenders[m], kSenderNicks[m], kOwnId,
                               flood.longest ? bench::LongestChatText(line * flood.members + m)
                                             : u"line " + std::u16string(1, u'0' + line % 10));
          // Through the session's own post, as its network thread hands lines to the room.
          if (session->Post(NewSessionRecord(0, 0x110, false, &chat, nullptr,
                                             kycom_context_header(), generation)))
            ++posted;
          else
            ++refused;
        }
      }
      if (ms % kProbeEveryMs == 0) {
        const size_t k = static_cast<size_t>(ms / kProbeEveryMs);
        probe.posted_at[k] = ui.Now();
        if (!PostMessageW(probe_wnd, kProbeMessage, k, static_cast<LPARAM>(bench::MonotonicNs())))
          ++refused;
      }
    }
    feed_ns = bench::MonotonicNs() - start_ns;
    feeding = false;
  });

  const ChatQueue& queue = room.room_->chat_queue();
  const size_t dropped_before = queue.total_dropped();
  // Lines posted that were neither shown nor dropped by the queue wait.
  auto lines_wait = [&] {
    return !queue.empty() ||
           static_cast<size_t>(posted.load()) > shown + (queue.total_dropped() - dropped_before);
  };
  const int view = bench::kFloodKinds[flood.kind].view;
  const int64_t cpu_start = bench::ThreadCpuNs();
  const int64_t wakes_start = bench::ThreadWakeUps();
  const bench::ThreadTimes ui_start = ui.Now();
  int64_t message_real_ns = 0, message_cpu_ns = 0;
  size_t last_shown = shown;
  int64_t waiting_since_ns = -1;  // since the last line was shown, or lines began to wait; -1: none
  // At the display: lines shown up to the last put, and since when lines wait for a put.
  size_t put_shown = shown;
  int64_t put_waiting_since_ns = -1;
  bool put_waiting_since_put = false;  // that wait began at a put (not with the first lines)
  double put_away_ms = 0;  // the host held the UI thread's processor in the wait ending at a put
  // When the queue released its last line (the start of the message that released it), the
  // release of the newest line shown, and that of the newest line the last put carried.
  size_t released_before = queue.released();
  int64_t release_ns = 0, shown_release_ns = 0, put_waiting_since_release_ns = 0;
  // The UI thread's clocks then, read only as a wait for a put begins and ends (the scheduler's
  // files, some microseconds of the thread's time, a hundred times a second in a flood).
  bench::ThreadTimes put_waiting_since_times;
  auto lines_wait_for_display = [&] { return lines_wait() || shown != put_shown; };
  // The gap and its split come from the same readings: a split read apart from the gap's clock
  // (a reading preempted in between) would explain another stretch than the one reported.
  platform::present::SetPutObserver([&] {
    if (shown == put_shown) return;
    ++phase.puts_with_lines;
    const bench::ThreadTimes now_times = ui.Now();
    if (put_waiting_since_ns >= 0) {
      const bench::TimeSplit split = bench::TimeSplit::Between(put_waiting_since_times, now_times);
      phase.longest_put_gap_ms = std::max(phase.longest_put_gap_ms, split.real_ms);
      const double away_ms =
          static_cast<double>(away.AwayBetween(put_waiting_since_ns, now_times.real_ns)) / 1e6;
      if (!put_waiting_since_put) phase.first_put_ms = std::max(phase.first_put_ms, split.real_ms);
      put_away_ms = away_ms;
    }
    if (put_waiting_since_ns >= 0 && put_waiting_since_put) {
      const bench::TimeSplit split = bench::TimeSplit::Between(put_waiting_since_times, now_times);
      const double released_apart = static_cast<double>(std::max<int64_t>(
                                        0, shown_release_ns - put_waiting_since_release_ns)) /
                                    1e6;
      const double spacing = std::min(released_apart, flood.longest_spacing_ms);
      if (split.real_ms - spacing > phase.most_put_delay_ms) {
        phase.most_put_delay_ms = split.real_ms - spacing;
        phase.most_delayed_away_ms = put_away_ms;
        phase.most_delayed_gap_ms = split.real_ms;
        phase.most_delayed_spacing_ms = spacing;
        phase.most_delayed_split = split;
      }
    }
    put_shown = shown;
    put_waiting_since_ns = lines_wait() ? now_times.real_ns : -1;
    put_waiting_since_put = true;
    put_waiting_since_times = now_times;
    put_waiting_since_release_ns = shown_release_ns;
  });
  int last_view_lines = room.room_->ViewLineCount(view);
  auto time_message = [&](unsigned message, bool ended) {
    if (!ended) {
      message_real_ns = bench::MonotonicNs();
      message_cpu_ns = bench::ThreadCpuNs();
      released_before = queue.released();
      return;
    }
    if (queue.released() != released_before) release_ns = message_real_ns;
    const int64_t now_ns = bench::MonotonicNs();
    const double charged_cpu_ms = static_cast<double>(bench::ThreadCpuNs() - message_cpu_ns) / 1e6;
    const double away_ms = static_cast<double>(away.AwayBetween(message_real_ns, now_ns)) / 1e6;
    const double cpu_ms = charged_cpu_ms - away_ms;
    phase.away_in_messages_ms += away_ms;
    phase.most_charged_cpu_ms = std::max(phase.most_charged_cpu_ms, charged_cpu_ms);
    if (message == WM_ROOM_NOTICE_TEXT) {
      ++shown;
      shown_release_ns = release_ns;
    }
    if (const int view_lines = room.room_->ViewLineCount(view); view_lines != last_view_lines) {
      last_view_lines = view_lines;
      ++phase.view_writes;
    }
    if (put_waiting_since_ns < 0 && lines_wait_for_display()) {
      put_waiting_since_times = ui.Now();
      put_waiting_since_ns = put_waiting_since_times.real_ns;
      put_waiting_since_put = false;
    }
    if (shown != last_shown) {
      last_shown = shown;
      if (waiting_since_ns >= 0)
        phase.longest_gap_ms =
            std::max(phase.longest_gap_ms, static_cast<double>(now_ns - waiting_since_ns) / 1e6);
      waiting_since_ns = lines_wait() ? now_ns : -1;
    } else if (waiting_since_ns < 0 && lines_wait()) {
      waiting_since_ns = now_ns;
    }
    const double real_ms = static_cast<double>(now_ns - message_real_ns) / 1e6;
    if (real_ms > phase.longest_real_ms) {
      phase.longest_real_ms = real_ms;
      phase.longest_cpu_ms = cpu_ms;
      phase.longest_message = message;
    }
    if (cpu_ms > phase.most_cpu_ms) {
      phase.most_cpu_ms = cpu_ms;
      phase.most_cpu_message = message;
    }
  };
  const auto start = clock_type::now();
  auto next_second = start + std::chrono::seconds(1);
  size_t shown_before = shown;
  bench::RunShownLoop(
      std::chrono::seconds(seconds + 5),
      [&] {
        const auto now = clock_type::now();
        if (now >= next_second) {
          if (lines_per_second > 0 && lines_wait()) {
            const double span = std::chrono::duration<double>(now - next_second).count() + 1;
            phase.rates.push_back((shown - shown_before) / span / kPace);
          }
          shown_before = shown;
          next_second = now + std::chrono::seconds(1);
        }
        return !feeding;
      },
      time_message, &phase.longest_step);
  // The flood is over: how long the lines it left take to go.
  const auto fed = clock_type::now();
  auto last_line = fed;
  if (lines_per_second > 0) {
    size_t seen = shown;
    bench::RunShownLoop(
        std::chrono::seconds(60),
        [&] {
          if (shown != seen) {
            seen = shown;
            last_line = clock_type::now();
          }
          return !lines_wait();
        },
        time_message, &phase.longest_step);
    phase.settled = !lines_wait();
  }
  phase.idle_after_ms = std::chrono::duration<double, std::milli>(last_line - fed).count();
  platform::present::SetPutObserver({});
  const double wall_s = std::chrono::duration<double>(clock_type::now() - start).count();
  phase.ui_cpu_ms_per_s = static_cast<double>(bench::ThreadCpuNs() - cpu_start) / 1e6 / wall_s;
  phase.ui_wakes_per_s = static_cast<double>(bench::ThreadWakeUps() - wakes_start) / wall_s;
  const bench::TimeSplit whole = bench::TimeSplit::Between(ui_start, ui.Now());
  phase.ui_faults_per_s = static_cast<double>(whole.minor_faults + whole.major_faults) / wall_s;
  feeder.join();
  bench::RunShownLoop(std::chrono::milliseconds(100));  // the last probes arrive
  phase.p99_ms = P99(probe.latencies_ms);
  phase.probes = probe.latencies_ms.size();
  for (const bench::TimeSplit& split : probe.splits) {
    if (split.real_ms > phase.worst_probe.real_ms) phase.worst_probe = split;
    if (split.real_ms > kLateMs) {
      ++phase.late;
      phase.late_sum += split;
    }
  }
  phase.achieved_lines_per_s = posted.load() / (static_cast<double>(feed_ns.load()) / 1e9);
  phase.refused = refused.load();
  room.room_->ClearChatQueue();
  return phase;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  bool quiet = false;
  Flood flood;
  for (int i = 1; i < argc; ++i) {
    const std::vector<uint32_t> kind =
        i + 1 < argc ? bench::ParseFloodKinds(argv[i + 1]) : std::vector<uint32_t>{};
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else if (std::strcmp(argv[i], "--longest") == 0) {
      flood.longest = true;
    } else if (std::strcmp(argv[i], "--kind") == 0 && kind.size() == 1) {
      flood.kind = kind[0];
      ++i;
    } else if (std::strcmp(argv[i], "--members") == 0 && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "1") == 0 || std::strcmp(argv[i + 1], "2") == 0)) {
      flood.members = std::atoi(argv[++i]);
    } else if (argv[i][0] >= '0' && argv[i][0] <= '9') {
      rounds = std::max(5, std::atoi(argv[i]));
    } else {
      std::fprintf(stderr,
                   "usage: %s [rounds] [--quiet] [--longest] [--kind 0-6] [--members 1 | 2]\n",
                   argv[0]);
      return 2;
    }
  }
  // Forked before any thread of this program exists.
  // As the program runs.
  platform::ApplyHeapPolicy();
  std::unique_ptr<bench::BusyLoops> loops;
  if (!quiet) loops = std::make_unique<bench::BusyLoops>(2);
  const std::string load_before = bench::LoadAverage();
  bench::XvfbDisplay display;
  bench::ShownRoom room;
  const bench::ThreadWatch ui;
  bench::ProcessorAwayWatch away;
  ProbeWnd probe(ui);
  probe.CreateEx(0, nullptr, u"probe", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  // The lines' senders are in the room: a public line from someone the room does not list is
  // dropped, and would reach neither the view nor the display. The room has its own user, to
  // whom whispers and short messages are addressed (others' are not shown).
  OwnUser own;
  own.idText = FormatUserId(kOwnId);
  own.nick = u"me";
  own.visible = 1;
  room.room_->m_pOwnUser = &own;
  room.room_->AddRoomUser(own);
  for (int m = 0; m < flood.members; ++m) {
    RoomUser sender;
    sender.idText = FormatUserId(kSenders[m]);
    sender.nick = kSenderNicks[m];
    sender.visible = 1;
    room.room_->AddRoomUser(sender);
  }
  bench::RunShownLoop(std::chrono::milliseconds(500));  // the room shows and settles
  // The queue releases lines by their work: lines costing more than a tick's budget go at the
  // pace the budget allows, and that pace is the one to keep.
  double pace = 1.0;
  if (flood.longest) {
    const gep_msg_272 line = bench::FloodLine(flood.kind, kSenders[0], kSenderNicks[0], kOwnId,
                                              bench::LongestChatText(0));
    const std::u16string_view text(line.message.message);
    size_t faces = 0;
    for (size_t at = text.find(u"[/"); at != text.npos; at = text.find(u"[/", at + 2)) ++faces;
    pace = std::min(1.0, static_cast<double>(ChatQueue::kWorkPerTick) /
                             ChatQueue::WorkOf(text.size() + line.message.srcnick.size(), faces));
  }
  flood.longest_spacing_ms = std::ceil(1 / pace) * kChatQueueTickMs;

  std::vector<Phase> floods, references;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      floods.push_back(Run(room, probe, ui, away, kFloodSeconds, kLinesPerSecond, flood));
      references.push_back(Run(room, probe, ui, away, kReferenceSeconds, 0, Flood{}));
    } else {
      references.push_back(Run(room, probe, ui, away, kReferenceSeconds, 0, Flood{}));
      floods.push_back(Run(room, probe, ui, away, kFloodSeconds, kLinesPerSecond, flood));
    }
  }

  std::vector<double> flood_gaps, put_gaps;
  bool puts_seen = true, lines_written = true;
  for (const Phase& p : floods) {
    flood_gaps.push_back(p.longest_gap_ms);
    put_gaps.push_back(p.longest_put_gap_ms);
    puts_seen = puts_seen && p.puts_with_lines > 0;
    lines_written = lines_written && p.view_writes > 0;
  }
  const bench::Spread gaps = bench::SpreadOf(put_gaps);
  std::vector<double> put_delays;
  for (const Phase& p : floods) put_delays.push_back(p.most_put_delay_ms);
  const bench::Spread delays = bench::SpreadOf(put_delays);
  std::vector<double> first_puts;
  for (const Phase& p : floods) first_puts.push_back(p.first_put_ms);
  const bench::Spread first_put = bench::SpreadOf(first_puts);
  std::vector<double> all_rates, flood_p99, reference_p99, achieved, flood_cpu, reference_cpu,
      flood_wakes, reference_wakes, flood_faults, reference_faults;
  int refused = 0;
  for (const Phase& p : floods) {
    all_rates.insert(all_rates.end(), p.rates.begin(), p.rates.end());
    flood_p99.push_back(p.p99_ms);
    achieved.push_back(p.achieved_lines_per_s);
    flood_cpu.push_back(p.ui_cpu_ms_per_s);
    flood_wakes.push_back(p.ui_wakes_per_s);
    flood_faults.push_back(p.ui_faults_per_s);
    refused += p.refused;
  }
  for (const Phase& p : references) {
    reference_p99.push_back(p.p99_ms);
    reference_cpu.push_back(p.ui_cpu_ms_per_s);
    reference_wakes.push_back(p.ui_wakes_per_s);
    reference_faults.push_back(p.ui_faults_per_s);
    refused += p.refused;
  }
  const bench::Spread rates = bench::SpreadOf(all_rates);
  const bench::Spread p99 = bench::SpreadOf(flood_p99);
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  if (!room.shown()) report.CouldNotMeasure("the room on a display (no display could start)");
  std::printf(
      "chat flood, %s of %s from %d member%s at once, %d lines/s nominal from each, %d rounds "
      "of %d s (reference %d s of probes only), real clock, %s, %s\n",
      bench::kFloodKinds[flood.kind].name,
      flood.longest ? "the longest lines (4,096 characters, 40 faces)" : "short lines",
      flood.members, flood.members > 1 ? "s" : "", kLinesPerSecond, rounds, kFloodSeconds,
      kReferenceSeconds,
      room.shown() ? ("shown on Xvfb " + display.name()).c_str()
                   : "headless (no display could start)",
      loops ? (std::to_string(loops->count()) + " busy loops").c_str() : "no busy loops");
  std::printf("  load before %s, after %s\n", load_before.c_str(), bench::LoadAverage().c_str());
  std::printf("  feeder achieved %s lines/s in all (nominal %d)\n",
              bench::Show(bench::SpreadOf(achieved), 0).c_str(), kLinesPerSecond * flood.members);
  std::printf("  shown / 100 a second, every second of every flood: lowest %.3f, %s  %s\n",
              rates.min, bench::Show(rates, 3).c_str(),
              report.AtLeast(rates, 0.95 * pace, By::kEveryRound, "seconds of flood").c_str());
  if (all_rates.empty()) report.CouldNotMeasure("no whole second of flood held a backlog");
  for (size_t r = 0; r < floods.size(); ++r) {
    std::printf("    round %zu:", r + 1);
    for (double rate : floods[r].rates) std::printf(" %.2f", rate);
    std::printf("\n");
  }
  std::printf(
      "  the flood's first line posted to the first put to the display carrying it, per round: "
      "%s ms  %s; rounds:%s\n",
      bench::Show(first_put, 1).c_str(),
      report.AtMost(first_put, 50, By::kEveryRound, "rounds of flood", " ms").c_str(),
      bench::ShowEach(first_puts).c_str());
  // Puts that carry new lines cannot come closer together than the queue released their lines:
  // one a tick, or as the work budget allows, on whole ticks. The goal is 20 ms beyond that.
  std::printf(
      "  the queue's spacing of these lines: %.1f ms on average, at most %.0f ms (whole ticks)\n",
      kChatQueueTickMs / pace, flood.longest_spacing_ms);
  std::printf(
      "  a gap between lines put to the display while lines waited, beyond the spacing the queue "
      "gave them, at most, per round: %s ms  %s; rounds:",
      bench::Show(delays, 1).c_str(),
      report.AtMost(delays, 20, By::kEveryRound, "rounds of flood", " ms").c_str());
  for (const Phase& p : floods)
    std::printf(" %.1f (%.1f - %.1f; %.1f of it away)", p.most_put_delay_ms, p.most_delayed_gap_ms,
                p.most_delayed_spacing_ms, p.most_delayed_away_ms);
  std::printf("\n");
  std::printf(
      "  (beside it, no goal) longest gap between lines put to the display while lines waited, "
      "per round: %s ms; rounds:%s\n",
      bench::Show(gaps, 1).c_str(), bench::ShowEach(put_gaps).c_str());
  if (!puts_seen) report.CouldNotMeasure("no put to the display carried lines in a round of flood");
  if (!lines_written)
    report.CouldNotMeasure("no line was written to the kind's view in a round of flood");
  std::printf(
      "  (beside it, no goal) longest gap between lines shown in their view, per round: "
      "%s ms; rounds:%s\n",
      bench::Show(bench::SpreadOf(flood_gaps), 1).c_str(), bench::ShowEach(flood_gaps).c_str());
  std::printf("  probe p99 during the flood %s ms  %s; reference %s ms (no goal)\n",
              bench::Show(p99).c_str(),
              report.AtMost(p99, 20, By::kEveryRound, "rounds of flood", " ms").c_str(),
              bench::Show(bench::SpreadOf(reference_p99)).c_str());
  for (const Phase& p : floods)
    if (p.probes == 0) report.CouldNotMeasure("no probe was handled in a round of flood");
  for (const Phase& p : references)
    if (p.probes == 0) report.CouldNotMeasure("no probe was handled in a reference round");
  std::printf("  UI thread CPU per second: flood %s ms, reference %s ms\n",
              bench::Show(bench::SpreadOf(flood_cpu), 1).c_str(),
              bench::Show(bench::SpreadOf(reference_cpu), 1).c_str());
  std::printf("  UI thread wake-ups per second: flood %s, reference %s\n",
              bench::Show(bench::SpreadOf(flood_wakes), 0).c_str(),
              bench::Show(bench::SpreadOf(reference_wakes), 0).c_str());
  std::printf("  UI thread page faults per second: flood %s, reference %s\n",
              bench::Show(bench::SpreadOf(flood_faults), 0).c_str(),
              bench::Show(bench::SpreadOf(reference_faults), 0).c_str());
  std::printf("  where the UI thread's time went while probes waited, each round of flood:\n");
  for (size_t r = 0; r < floods.size(); ++r) {
    const Phase& p = floods[r];
    std::printf("    round %zu: probe p99 %.1f ms; the worst probe: %s\n", r + 1, p.p99_ms,
                p.worst_probe.Show().c_str());
    std::printf("      %zu of %zu probes later than %.0f ms, summed: %s\n", p.late, p.probes,
                kLateMs, p.late_sum.Show().c_str());
    std::printf(
        "      the gap at the display longest beyond its spacing (%.1f ms beyond %.1f): %s\n",
        p.most_put_delay_ms, p.most_delayed_spacing_ms, p.most_delayed_split.Show().c_str());
    std::printf("      longest message (0x%x): %.1f ms real = %.1f CPU + %.1f waiting\n",
                p.longest_message, p.longest_real_ms, p.longest_cpu_ms,
                p.longest_real_ms - p.longest_cpu_ms);
    std::printf(
        "      the most CPU in one message (0x%x): %.1f ms (charged by the CPU clock, the host's "
        "pauses included, at most %.1f ms; %.1f ms charged while away in all messages)\n",
        p.most_cpu_message, p.most_cpu_ms, p.most_charged_cpu_ms, p.away_in_messages_ms);
  }
  for (const Phase& p : floods)
    if (!p.settled) report.CouldNotMeasure("lines still waited 60 s after a round's flood");
  std::printf("  %d posts refused by the window layer, %zu lines dropped by the queue in all\n",
              refused, room.room_->chat_queue().total_dropped());
  probe.DestroyWindow();
  room.room_->m_pOwnUser = nullptr;
  // The window thread's longest step, every round of flood: what a person meets as a window
  // that does not answer.
  std::vector<double> steps, reference_steps;
  for (const Phase& p : floods) steps.push_back(p.longest_step.cpu_ms);
  for (const Phase& p : references) reference_steps.push_back(p.longest_step.cpu_ms);
  const bench::Spread step = bench::SpreadOf(steps);
  std::printf("  the window thread's longest step (message, put or idle work) %s ms CPU  %s\n",
              bench::Show(step, 1).c_str(),
              report.AtMost(step, 16, By::kEveryRound, "rounds of flood", " ms").c_str());
  for (size_t r = 0; r < floods.size(); ++r)
    std::printf("    round %zu: %s\n", r + 1, floods[r].longest_step.Detail().c_str());
  std::printf("    (beside it, no goal) in the reference, probes only: %s ms CPU\n",
              bench::Show(bench::SpreadOf(reference_steps), 1).c_str());
  if (away.ok())
    std::printf(
        "    (beside it) the host's pauses of the processor seen: %.1f ms in all, the longest "
        "%.1f ms, %llu samples lost\n",
        away.total_away_ns() / 1e6, away.longest_away_ns() / 1e6,
        static_cast<unsigned long long>(away.lost()));
  else
    std::printf(
        "    (the host's pauses of the processor could not be watched: no right to sample the "
        "thread's task clock)\n");
  if (flood.longest) {
    std::vector<double> cpu, idle;
    for (const Phase& p : floods) {
      cpu.push_back(p.most_cpu_ms);
      idle.push_back(p.idle_after_ms);
    }
    const bench::Spread i = bench::SpreadOf(idle);
    std::printf("  (beside it, no goal) the longest lines: the most CPU in one message %s ms\n",
                bench::Show(bench::SpreadOf(cpu), 1).c_str());
    std::printf(
        "  last line posted to the last shown, none waiting: %s ms real  %s\n",
        bench::Show(i, 0).c_str(),
        report.AtMost(i, 2000, bench::GoalReport::By::kEveryRound, "rounds", " ms").c_str());
  }
  return report.Finish();
}
