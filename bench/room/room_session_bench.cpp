// Entering a room and a burst of members entering it, in the UI thread's CPU time. Prints:
//   - first entry: the UI thread's CPU time from handing the room login answer to the room
//     window (posted, as its session would) until the loop is idle again, the member panel
//     shown at its real size in a shown 1000 x 700 room and painted into memory (the window
//     layer's headless harness: no display, so the desktop's share of showing is not in these
//     figures; the flood and media benches show theirs on Xvfb), each entry in a fresh
//     process; the sizes 500, 5,000 and 60,000 alternate round by round (the first of a round
//     rotating), n rounds, min/median/max:
//       T(5,000) / T(500) per round          (goal <= 12 every round),
//       cost per member at 60,000 / at 500   (goal <= 1.5 every round),
//       the longest single message the loop handled during the entry (a "batch"), in real
//       time and in CPU time (goal <= 50 ms every one: a big login is applied in slices), which
//       message was longest in real time and its CPU time (a long batch of little CPU time is one
//       the thread spent waiting for a processor), the median and 90th percentile of the login's
//       slices (the answer's own message and each slice message after it) in real and CPU time, and
//       the entry's real time from the post to an idle loop;
//   - re-entry: in the same process, a second login answer of as many other members right
//     after the first entry, which replaces the lists the first filled: its longest batch in
//     real and CPU time;
//   - per round, the window thread's longest message of any kind in CPU time over every entry
//     and re-entry of the round (goal <= 20 ms every round). The loop runs dry message by
//     message and never waits during an entry, so its idle work (where the heap's trim is asked
//     of a thread of its own) does not come between them; the heap trims the process did are
//     printed with the thread that did them;
//   - the longest batch of each size over all rounds, split into the UI thread's CPU time, run
//     delay (runnable, waiting for a processor) and blocked time with its page faults;
//   - the scheduler's floor under those batches, as reference: in each round a fresh process
//     whose thread asks for the window thread's short time slice and does plain arithmetic in
//     slices of the login's real-time budget, back to back, until it has used as much CPU time
//     as the last round's entries and re-entries together; its longest slice, split the same way
//     (what any work cut into such slices meets from the scheduler at this load), the slice
//     with the most CPU time, and how many slices were charged more CPU time than the real time
//     they took (the clock's own floor: a thread's CPU clock on a virtual machine also runs
//     while the host holds its processor, and can be advanced after the fact). It runs after the
//     round's entries in the first round and every other one, before them in the others; the
//     entries' batches charged more CPU than real time are counted the same way;
//   - 1,000 enter notices in a 5,000-member room, handled as one burst / the same notices each
//     handled alone with the loop run dry after it, per round, the rounds alternating which
//     goes first (goal <= 1.5 at the median).
// The program's heap policy is applied and its text system set up first, as the program has
// done by the time it enters a room. The load average is printed with the figures; `--busy` first
// starts two busy loops per core (processes of their own) so that the figures are those of a
// loaded machine. Goals and exit status as bench/common/GoalReport.h gives them: an entry whose
// process failed, or whose panel did not list every member, is a figure not measured.
//
//   room_session_bench [--busy] [rounds, default 5]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/common/ThreadTimeSplit.h"
#include "client/HostMessages.h"
#include "client/UserId.h"
#include "platform/base/heap_policy.h"
#include "platform/base/thread_latency.h"
#include "room/core/RoomNotifyMessages.h"
#include "tests/room/RoomTestSupport.h"

namespace {

constexpr int64_t kOwnId = 10001;
constexpr int kBurst = 1000;
constexpr int kBurstRounds = 5;

// This thread's CPU milliseconds since `start_ns`.
double CpuMsSince(int64_t start_ns) {
  return static_cast<double>(bench::ThreadCpuNs() - start_ns) / 1e6;
}

gep_room_user Member(int64_t id) {
  gep_room_user user;
  user.id = id;
  user.nick = u"成员" + std::u16string(platform::Utf8ToUtf16(std::to_string(id)));
  user.level_value = static_cast<uint32_t>(id % 7);
  return user;
}

gep_msg_261 LoginAnswer(int members, int64_t first_id = 100000) {
  gep_msg_261 answer;
  answer.ie_heart_time = {30};
  answer.user_lists.emplace_back();
  for (int i = 0; i < members - 1; ++i) answer.user_lists[0].push_back(Member(first_id + i));
  answer.user_lists[0].push_back(Member(kOwnId));
  answer.rooms.emplace_back();
  answer.rooms[0].room_id = 77;
  answer.rooms[0].text = u"大厅";
  return answer;
}

// Hands `payload` of `type` to the room as its session's handler would receive it.
template <typename Record>
void Dispatch(room_test::RoomFixture& room, uint32_t type, const Record& payload) {
  KyComSession* session = room.room_->session();
  SessionMessageRecord* record = NewSessionRecord(0, type, false, &payload, nullptr,
                                                  kycom_context_header(), session->generation());
  room.room_->DispatchSessionMessage(WM_SESSION_BASE + type, record,
                                     reinterpret_cast<LPARAM>(session));
}

// The program has drawn text (the lobby) before it enters a room: the text system is set up
// (pango reads the font configuration on a thread of its own the first time, and the first text
// waits for it, on a busy machine for up to a second), not a part of the entry.
void SetUpTextAsTheLobbyHas() {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE size{};
  GetTextExtentPoint32W(dc, u"成员 member", 9, &size);
  DeleteDC(dc);
}

// A shown room window (1000 x 700, its member panel at the size the layout gives it) with a
// session, before its login answer.
struct Room {
  room_test::RoomFixture fixture;
  OwnUser own;
  Room() {
    SetUpTextAsTheLobbyHas();
    own.idText = FormatUserId(kOwnId);
    own.nick = u"自己";
    fixture.room_->SendMessage(WM_HOST_URL_TABLE, 0, reinterpret_cast<LPARAM>(&own));
    fixture.host_.ShowWindow(SW_SHOW);
    fixture.plugin_->MoveWindow(CRect(0, 0, 1000, 700), TRUE);
    fixture.GiveSession();
    fixture.harness_.RunUntilIdle();
  }
};

struct EntryFigures {
  double cpu_ms = 0;          // the UI thread's CPU time of the whole entry
  double reentry_cpu_ms = 0;  // and of the re-entry
  long long cpu_ahead = 0;    // batches of both charged more CPU than real time
  double longest_ms = 0;      // the longest message handled, real time
  double longest_cpu_ms = 0;  // the same message's CPU time
  size_t slices = 0;          // slices the room applied the answer in
  int panel_width = 0, panel_height = 0;
  size_t panel_members = 0;
  unsigned longest_message = 0;                  // the message of the longest batch in CPU time
  double wall_ms = 0;                            // the whole entry, real time
  double slice_median_ms = 0, slice_p90_ms = 0;  // the login's slices, real time
  double slice_median_cpu_ms = 0, slice_p90_cpu_ms = 0;       // the same, CPU time
  unsigned longest_real_message = 0;                          // the message of the longest batch
  double longest_real_cpu_ms = 0;                             // its CPU time
  double reentry_longest_ms = 0, reentry_longest_cpu_ms = 0;  // the re-entry's longest batch
  unsigned reentry_longest_message = 0;  // the message of its longest batch in CPU time
  // The longest batch in real time of the entry and of the re-entry, split.
  bench::TimeSplit longest_split, reentry_longest_split;
  unsigned reentry_longest_real_message = 0;
  // Heap trims the process did, how many of them on the window thread, the costliest's CPU.
  long long trims = 0, trims_on_window_thread = 0;
  double trim_longest_ms = 0;
  bool complete = false;  // both answers were handed to the room
};

// A split as the child process prints it and its parent reads it.
void PrintSplit(const bench::TimeSplit& s) {
  std::printf(" %.4f %.4f %.4f %lld %lld %lld", s.real_ms, s.cpu_ms, s.run_delay_ms,
              static_cast<long long>(s.minor_faults), static_cast<long long>(s.major_faults),
              static_cast<long long>(s.slices));
}
bool ScanSplit(FILE* in, bench::TimeSplit* s) {
  long long minor = 0, major = 0, slices = 0;
  if (std::fscanf(in, "%lf %lf %lf %lld %lld %lld", &s->real_ms, &s->cpu_ms, &s->run_delay_ms,
                  &minor, &major, &slices) != 6)
    return false;
  s->minor_faults = minor;
  s->major_faults = major;
  s->slices = slices;
  return true;
}

struct Batches {
  double longest_ms = 0, longest_cpu_ms = 0, longest_real_cpu_ms = 0;
  unsigned longest_message = 0, longest_real_message = 0;
  bench::TimeSplit longest_split;  // the longest in real time
  std::vector<double> slice_ms, slice_cpu_ms;
  int64_t reading_cpu_ns = 0;  // the thread's CPU time spent reading its own counts
  long long cpu_ahead = 0;     // batches charged over a millisecond more CPU than real time
};

// Runs the loop dry message by message, timing each.
Batches RunDry() {
  static const bench::ThreadWatch watch;
  Batches b;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    int64_t reading_from = bench::ThreadCpuNs();
    const bench::ThreadTimes before = watch.Now();
    b.reading_cpu_ns += bench::ThreadCpuNs() - reading_from;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    reading_from = bench::ThreadCpuNs();
    const bench::ThreadTimes after = watch.Now();
    b.reading_cpu_ns += bench::ThreadCpuNs() - reading_from;
    const bench::TimeSplit split = bench::TimeSplit::Between(before, after);
    const double wall_ms = split.real_ms;
    const double cpu_ms = split.cpu_ms;
    if (wall_ms > b.longest_ms) {
      b.longest_ms = wall_ms;
      b.longest_real_message = msg.message;
      b.longest_real_cpu_ms = cpu_ms;
      b.longest_split = split;
    }
    if (split.cpu_beyond_real()) ++b.cpu_ahead;
    if (cpu_ms > b.longest_cpu_ms) {
      b.longest_cpu_ms = cpu_ms;
      b.longest_message = msg.message;
    }
    if (msg.message == WM_ROOM_LOGIN_SLICE || msg.message == WM_SESSION_BASE + 0x105) {
      b.slice_ms.push_back(wall_ms);
      b.slice_cpu_ms.push_back(cpu_ms);
    }
  }
  return b;
}

// The value below which 90% of `v` lie (nearest rank).
double P90(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (v.size() * 9 + 9) / 10 - 1)];
}

// The first entry of this process: a login answer of `members` posted to the room, then the
// loop run dry message by message.
EntryFigures FirstEntry(int members) {
  const gep_msg_261 answer = LoginAnswer(members);
  Room room;
  EntryFigures f;
  CMemberWnd& panel = room.fixture.room_->m_memberWnd;
  if (panel.HasWindow() && panel.IsWindowVisible()) {
    CRect rect;
    panel.GetClientRect(&rect);
    f.panel_width = rect.Width();
    f.panel_height = rect.Height();
  }
  if (!room.fixture.Post(0x105, answer)) return f;
  const int64_t start = bench::ThreadCpuNs(), wall_start = bench::MonotonicNs();
  const Batches b = RunDry();
  // The entry's own CPU time: the counts read around each message are the bench's.
  f.cpu_ms = CpuMsSince(start) - static_cast<double>(b.reading_cpu_ns) / 1e6;
  f.wall_ms = static_cast<double>(bench::MonotonicNs() - wall_start) / 1e6;
  f.longest_ms = b.longest_ms;
  f.longest_cpu_ms = b.longest_cpu_ms;
  f.longest_message = b.longest_message;
  f.longest_real_message = b.longest_real_message;
  f.longest_real_cpu_ms = b.longest_real_cpu_ms;
  f.longest_split = b.longest_split;
  f.slice_median_ms = bench::SpreadOf(b.slice_ms).median;
  f.slice_p90_ms = P90(b.slice_ms);
  f.slice_median_cpu_ms = bench::SpreadOf(b.slice_cpu_ms).median;
  f.slice_p90_cpu_ms = P90(b.slice_cpu_ms);
  f.slices = room.fixture.room_->login_slices();
  f.cpu_ahead = b.cpu_ahead;
  f.panel_members = static_cast<size_t>(panel.m_content.members.MemberCount());
  // The re-entry: as many other members replace the lists just filled.
  if (!room.fixture.Post(0x105, LoginAnswer(members, 100000 + members))) return f;
  const int64_t reentry_start = bench::ThreadCpuNs();
  const Batches again = RunDry();
  f.reentry_cpu_ms = CpuMsSince(reentry_start) - static_cast<double>(again.reading_cpu_ns) / 1e6;
  f.cpu_ahead += again.cpu_ahead;
  f.reentry_longest_ms = again.longest_ms;
  f.reentry_longest_cpu_ms = again.longest_cpu_ms;
  f.reentry_longest_message = again.longest_message;
  f.reentry_longest_split = again.longest_split;
  f.reentry_longest_real_message = again.longest_real_message;
  if (static_cast<size_t>(panel.m_content.members.MemberCount()) != f.panel_members)
    f.panel_members = 0;  // shown as a panel that did not list every member
  const platform::HeapTrimFigures trims = platform::HeapTrims();
  f.trims = static_cast<long long>(trims.trims);
  f.trims_on_window_thread = trims.trims > 0 && trims.last_thread == gettid() ? 1 : 0;
  f.trim_longest_ms = static_cast<double>(trims.longest_ns) / 1e6;
  f.complete = true;
  return f;
}

struct BurstRound {
  double burst_ms = 0;
  double singles_ms = 0;
};

// 1,000 enter notices into a room of `members`, as one burst and each alone, in kRounds rounds
// that alternate which of the two goes first (the members leave again after each).
std::vector<BurstRound> BurstAndSingles(int members) {
  Room room;
  Dispatch(room.fixture, 0x105, LoginAnswer(members));
  room.fixture.harness_.RunUntilIdle();
  auto notice = [](int64_t id, uint32_t event) {
    gep_msg_276 n;
    n.event = event;
    n.user_lists = {{Member(id)}};
    return n;
  };
  auto leave_all = [&] {
    for (int i = 0; i < kBurst; ++i) Dispatch(room.fixture, 0x114, notice(900000 + i, 2));
    room.fixture.harness_.RunUntilIdle();
  };
  auto burst = [&] {
    const int64_t start = bench::ThreadCpuNs();
    for (int i = 0; i < kBurst; ++i) Dispatch(room.fixture, 0x114, notice(900000 + i, 0));
    room.fixture.harness_.RunUntilIdle();
    return CpuMsSince(start);
  };
  auto singles = [&] {
    double total = 0;
    for (int i = 0; i < kBurst; ++i) {
      const int64_t one = bench::ThreadCpuNs();
      Dispatch(room.fixture, 0x114, notice(900000 + i, 0));
      room.fixture.harness_.RunUntilIdle();
      total += CpuMsSince(one);
    }
    return total;
  };
  // A first round warms both paths up and is not counted.
  burst();
  leave_all();
  singles();
  leave_all();
  std::vector<BurstRound> rounds;
  for (int round = 0; round < kBurstRounds; ++round) {
    BurstRound r;
    if (round % 2 == 0) {
      r.burst_ms = burst();
      leave_all();
      r.singles_ms = singles();
    } else {
      r.singles_ms = singles();
      leave_all();
      r.burst_ms = burst();
    }
    leave_all();
    rounds.push_back(r);
  }
  return rounds;
}

// The window thread's slice and the login's budget, as the program has them.
constexpr std::chrono::microseconds kUiThreadSlice{500};
constexpr std::chrono::microseconds kLoginSliceBudget{4000};

// What plain sliced work met: its longest slice in real time and the one with the most CPU
// time, split, and how many slices were charged more CPU time than the real time they took
// (more than a millisecond more: the thread's CPU clock was advanced for time the work did not
// have, which on a virtual machine is the host's doing).
struct SliceFloor {
  bench::TimeSplit longest, most_cpu;
  long long cpu_ahead = 0;
};

// Plain arithmetic in slices of the login's budget of real time, back to back on a thread with
// the window thread's short slice, until `cpu_ms` of CPU time is used.
SliceFloor CpuSlices(double cpu_ms) {
  platform::RequestShortSlices(kUiThreadSlice);
  const bench::ThreadWatch watch;
  const int64_t start = bench::ThreadCpuNs();
  const int64_t cpu_ns = static_cast<int64_t>(cpu_ms * 1e6);
  const int64_t budget_ns = std::chrono::nanoseconds(kLoginSliceBudget).count();
  volatile uint64_t sink = 0;
  uint64_t x = 88172645463325252ULL;
  SliceFloor floor;
  while (bench::ThreadCpuNs() - start < cpu_ns) {
    const bench::ThreadTimes before = watch.Now();
    const int64_t deadline = bench::MonotonicNs() + budget_ns;
    // A few microseconds of work between looks at the clock, as a member's costs.
    do {
      x = bench::PlainArithmetic(x);
      sink = sink + x;
    } while (bench::MonotonicNs() < deadline);
    const bench::TimeSplit split = bench::TimeSplit::Between(before, watch.Now());
    if (split.real_ms > floor.longest.real_ms) floor.longest = split;
    if (split.cpu_ms > floor.most_cpu.cpu_ms) floor.most_cpu = split;
    if (split.cpu_beyond_real()) ++floor.cpu_ahead;
  }
  return floor;
}

// Runs this program as a fresh process with `args`, its output read by `read`; false when it
// could not run.
template <typename Read>
bool RunChild(const std::string& self, std::vector<std::string> args, Read read) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  args.insert(args.begin(), self);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  bool ok = false;
  if (spawned == 0) {
    FILE* child = fdopen(out[0], "r");
    if (child != nullptr) {
      ok = read(child);
      std::fclose(child);
    } else {
      close(out[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  } else {
    close(out[0]);
  }
  return ok;
}

// The scheduler's floor for `cpu_ms` of sliced work, in a fresh process.
bool FreshCpuSlices(const std::string& self, double cpu_ms, SliceFloor* floor) {
  return RunChild(self, {"--cpu-slices", std::to_string(cpu_ms)}, [&](FILE* child) {
    return ScanSplit(child, &floor->longest) && ScanSplit(child, &floor->most_cpu) &&
           std::fscanf(child, "%lld", &floor->cpu_ahead) == 1;
  });
}

// Runs this program as a fresh process for one first entry; false when it failed.
bool FreshProcess(const std::string& self, int members, EntryFigures* f) {
  return RunChild(self, {"--first-entry", std::to_string(members)}, [&](FILE* child) {
    return std::fscanf(child, "%lf %lf %lf %zu %d %d %zu %x %lf %lf %lf %lf %lf %x %lf %lf %lf %x",
                       &f->cpu_ms, &f->longest_ms, &f->longest_cpu_ms, &f->slices, &f->panel_width,
                       &f->panel_height, &f->panel_members, &f->longest_message, &f->wall_ms,
                       &f->slice_median_ms, &f->slice_p90_ms, &f->slice_median_cpu_ms,
                       &f->slice_p90_cpu_ms, &f->longest_real_message, &f->longest_real_cpu_ms,
                       &f->reentry_longest_ms, &f->reentry_longest_cpu_ms,
                       &f->reentry_longest_message) == 18 &&
           std::fscanf(child, "%x", &f->reentry_longest_real_message) == 1 &&
           ScanSplit(child, &f->longest_split) && ScanSplit(child, &f->reentry_longest_split) &&
           std::fscanf(child, "%lf %lld %lld %lld %lf", &f->reentry_cpu_ms, &f->cpu_ahead,
                       &f->trims, &f->trims_on_window_thread, &f->trim_longest_ms) == 5;
  });
}

}  // namespace

int main(int argc, char** argv) {
  // As the program runs.
  platform::ApplyHeapPolicy();
  if (argc == 3 && std::strcmp(argv[1], "--first-entry") == 0) {
    const EntryFigures f = FirstEntry(std::atoi(argv[2]));
    if (!f.complete) return 2;  // prints nothing: its parent reads no figures
    std::printf("%.4f %.4f %.4f %zu %d %d %zu %x %.4f %.4f %.4f %.4f %.4f %x %.4f %.4f %.4f %x",
                f.cpu_ms, f.longest_ms, f.longest_cpu_ms, f.slices, f.panel_width, f.panel_height,
                f.panel_members, f.longest_message, f.wall_ms, f.slice_median_ms, f.slice_p90_ms,
                f.slice_median_cpu_ms, f.slice_p90_cpu_ms, f.longest_real_message,
                f.longest_real_cpu_ms, f.reentry_longest_ms, f.reentry_longest_cpu_ms,
                f.reentry_longest_message);
    std::printf(" %x", f.reentry_longest_real_message);
    PrintSplit(f.longest_split);
    PrintSplit(f.reentry_longest_split);
    std::printf(" %.4f %lld %lld %lld %.4f\n", f.reentry_cpu_ms, f.cpu_ahead, f.trims,
                f.trims_on_window_thread, f.trim_longest_ms);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--cpu-slices") == 0) {
    const SliceFloor floor = CpuSlices(std::atof(argv[2]));
    PrintSplit(floor.longest);
    PrintSplit(floor.most_cpu);
    std::printf(" %lld\n", floor.cpu_ahead);
    return 0;
  }
  bool busy = false;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy") == 0)
      busy = true;
    else
      rounds = std::max(5, std::atoi(argv[i]));
  }
  char self[4096] = {};
  bench::GoalReport report;
  using By = bench::GoalReport::By;
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    report.CouldNotMeasure("this program's path (to start the entries' processes)");
    return report.Finish();
  }
  std::unique_ptr<bench::BusyLoops> loops;
  if (busy) loops = std::make_unique<bench::BusyLoops>(2);
  const std::string load_before = bench::LoadAverage();

  constexpr int kSizes = 3;
  const int sizes[kSizes] = {500, 5000, 60000};
  std::vector<EntryFigures> figures[kSizes];
  std::vector<double> entry_ratios, member_ratios, round_longest_cpu;
  std::vector<SliceFloor> floors;
  double last_round_cpu_ms = 0;
  auto run_floor = [&] {
    SliceFloor floor;
    if (!FreshCpuSlices(self, last_round_cpu_ms, &floor)) return false;
    floors.push_back(floor);
    return true;
  };
  for (int round = 0; round < rounds; ++round) {
    const bool floor_first = round % 2 == 1;
    if (floor_first && !run_floor()) {
      report.CouldNotMeasure("the reference's sliced plain work (its process failed)");
      return report.Finish();
    }
    EntryFigures f[kSizes];
    for (int k = 0; k < kSizes; ++k) {
      const int s = (round + k) % kSizes;
      if (!FreshProcess(self, sizes[s], &f[s])) {
        report.CouldNotMeasure("the first entry of " + std::to_string(sizes[s]) +
                               " members (its process failed)");
        return report.Finish();
      }
    }
    for (int s = 0; s < kSizes; ++s) figures[s].push_back(f[s]);
    last_round_cpu_ms = 0;
    for (const EntryFigures& e : f) last_round_cpu_ms += e.cpu_ms + e.reentry_cpu_ms;
    if (!floor_first && !run_floor()) {
      report.CouldNotMeasure("the reference's sliced plain work (its process failed)");
      return report.Finish();
    }
    double round_longest = 0;
    for (const EntryFigures& e : f)
      round_longest = std::max({round_longest, e.longest_cpu_ms, e.reentry_longest_cpu_ms});
    round_longest_cpu.push_back(round_longest);
    entry_ratios.push_back(f[1].cpu_ms / f[0].cpu_ms);
    member_ratios.push_back((f[2].cpu_ms / sizes[2]) / (f[0].cpu_ms / sizes[0]));
  }
  std::printf(
      "first entry, UI-thread CPU time, fresh process each, %d rounds%s (%s before, %s "
      "after)\n",
      rounds, busy ? ", two busy loops per core" : "", load_before.c_str(),
      bench::LoadAverage().c_str());
  std::printf(
      "  member panel shown at %d x %d, painted into memory without a display (the desktop's "
      "share of showing is not in these figures)\n",
      figures[0][0].panel_width, figures[0][0].panel_height);
  double longest_batch = 0;
  bench::TimeSplit longest_batch_split;
  for (int s = 0; s < kSizes; ++s) {
    std::vector<double> cpu, per_member, longest, longest_cpu, slices, wall;
    std::vector<double> slice_median, slice_p90, slice_median_cpu, slice_p90_cpu;
    std::vector<double> reentry, reentry_cpu;
    bool panel_whole = true;
    for (const EntryFigures& f : figures[s]) {
      cpu.push_back(f.cpu_ms);
      per_member.push_back(f.cpu_ms * 1000 / sizes[s]);
      longest.push_back(f.longest_ms);
      longest_cpu.push_back(f.longest_cpu_ms);
      slices.push_back(static_cast<double>(f.slices));
      wall.push_back(f.wall_ms);
      slice_median.push_back(f.slice_median_ms);
      slice_p90.push_back(f.slice_p90_ms);
      slice_median_cpu.push_back(f.slice_median_cpu_ms);
      slice_p90_cpu.push_back(f.slice_p90_cpu_ms);
      reentry.push_back(f.reentry_longest_ms);
      reentry_cpu.push_back(f.reentry_longest_cpu_ms);
      panel_whole = panel_whole && f.panel_members == static_cast<size_t>(sizes[s]);
    }
    longest_batch =
        std::max({longest_batch, bench::SpreadOf(longest).max, bench::SpreadOf(reentry).max});
    std::printf("  %6d members: %s ms, per member %s us\n", sizes[s],
                bench::Show(bench::SpreadOf(cpu), 1).c_str(),
                bench::Show(bench::SpreadOf(per_member), 2).c_str());
    if (!panel_whole)
      report.CouldNotMeasure("the entry of " + std::to_string(sizes[s]) +
                             " members: the panel did not list every member");
    std::printf(
        "                 longest batch %s ms real, %s ms CPU (message 0x%x in the last "
        "round), slices %s\n",
        bench::Show(bench::SpreadOf(longest), 1).c_str(),
        bench::Show(bench::SpreadOf(longest_cpu), 1).c_str(), figures[s].back().longest_message,
        bench::Show(bench::SpreadOf(slices), 0).c_str());
    const EntryFigures& last = figures[s].back();
    std::printf(
        "                 the last round's longest in real time: message 0x%x, %.1f ms real, "
        "%.1f ms CPU\n",
        last.longest_real_message, last.longest_ms, last.longest_real_cpu_ms);
    std::printf("                 slice median %s ms real, %s ms CPU\n",
                bench::Show(bench::SpreadOf(slice_median), 1).c_str(),
                bench::Show(bench::SpreadOf(slice_median_cpu), 1).c_str());
    std::printf("                 slice p90    %s ms real, %s ms CPU\n",
                bench::Show(bench::SpreadOf(slice_p90), 1).c_str(),
                bench::Show(bench::SpreadOf(slice_p90_cpu), 1).c_str());
    std::printf("                 whole entry %s ms real\n",
                bench::Show(bench::SpreadOf(wall), 1).c_str());
    const EntryFigures& most = *std::max_element(
        figures[s].begin(), figures[s].end(), [](const EntryFigures& x, const EntryFigures& y) {
          return x.reentry_longest_cpu_ms < y.reentry_longest_cpu_ms;
        });
    std::printf(
        "                 re-entry longest batch %s ms real, %s ms CPU (the most: message 0x%x)\n",
        bench::Show(bench::SpreadOf(reentry), 1).c_str(),
        bench::Show(bench::SpreadOf(reentry_cpu), 1).c_str(), most.reentry_longest_message);
    const EntryFigures* worst = nullptr;
    bool worst_reentry = false;
    for (const EntryFigures& f : figures[s]) {
      for (bool reentry : {false, true}) {
        const double ms = (reentry ? f.reentry_longest_split : f.longest_split).real_ms;
        const double worst_ms =
            worst == nullptr
                ? -1
                : (worst_reentry ? worst->reentry_longest_split : worst->longest_split).real_ms;
        if (ms > worst_ms) {
          worst = &f;
          worst_reentry = reentry;
        }
      }
    }
    if (worst != nullptr) {
      const bench::TimeSplit& split =
          worst_reentry ? worst->reentry_longest_split : worst->longest_split;
      std::printf("                 longest batch of all rounds (%s, message 0x%x): %s\n",
                  worst_reentry ? "re-entry" : "entry",
                  worst_reentry ? worst->reentry_longest_real_message : worst->longest_real_message,
                  split.Show().c_str());
      if (split.real_ms > longest_batch_split.real_ms) longest_batch_split = split;
    }
  }
  const bench::Spread entry = bench::SpreadOf(entry_ratios);
  const bench::Spread member = bench::SpreadOf(member_ratios);
  std::printf("  T(5,000) / T(500): %s  %s\n", bench::Show(entry).c_str(),
              report.AtMost(entry, 12, By::kEveryRound).c_str());
  std::printf("  per member at 60,000 / at 500: %s  %s\n", bench::Show(member).c_str(),
              report.AtMost(member, 1.5, By::kEveryRound).c_str());
  long long entries_cpu_ahead = 0;
  for (const auto& size : figures)
    for (const EntryFigures& f : size) entries_cpu_ahead += f.cpu_ahead;
  std::printf("  longest batch of any entry or re-entry: %.1f ms real: %s  %s\n", longest_batch,
              longest_batch_split.Show().c_str(),
              report
                  .Judge("<= 50 ms real",
                         "the longest batch of every entry and re-entry of " +
                             std::to_string(rounds) + " rounds (every one)",
                         longest_batch <= 50)
                  .c_str());
  std::printf("  batches charged more CPU time than the real time they took: %lld\n",
              entries_cpu_ahead);
  const bench::Spread longest_any = bench::SpreadOf(round_longest_cpu);
  std::printf(
      "  window thread's longest message of any kind, CPU, per round (entries and re-entries): "
      "%s ms  %s; rounds:%s\n",
      bench::Show(longest_any, 1).c_str(),
      report.AtMost(longest_any, 20, By::kEveryRound, "rounds", " ms").c_str(),
      bench::ShowEach(round_longest_cpu).c_str());
  long long trims = 0, trims_on_window_thread = 0;
  double trims_longest_ms = 0;
  for (const auto& size : figures)
    for (const EntryFigures& f : size) {
      trims += f.trims;
      trims_on_window_thread += f.trims_on_window_thread;
      trims_longest_ms = std::max(trims_longest_ms, f.trim_longest_ms);
    }
  std::printf(
      "  heap trims in the entries' processes: %lld (%lld on the window thread), the longest "
      "%.1f ms CPU\n",
      trims, trims_on_window_thread, trims_longest_ms);
  std::vector<double> floor_ms, floor_cpu_ms;
  long long cpu_ahead = 0;
  for (const SliceFloor& f : floors) {
    floor_ms.push_back(f.longest.real_ms);
    floor_cpu_ms.push_back(f.most_cpu.cpu_ms);
    cpu_ahead += f.cpu_ahead;
  }
  const SliceFloor& worst_floor =
      *std::max_element(floors.begin(), floors.end(), [](const SliceFloor& x, const SliceFloor& y) {
        return x.longest.real_ms < y.longest.real_ms;
      });
  const SliceFloor& most_cpu_floor =
      *std::max_element(floors.begin(), floors.end(), [](const SliceFloor& x, const SliceFloor& y) {
        return x.most_cpu.cpu_ms < y.most_cpu.cpu_ms;
      });
  std::printf(
      "  reference, plain arithmetic in 4 ms slices for as much CPU time as the round's entries "
      "and re-entries:\n    longest slice %s ms real; the longest: %s\n"
      "    most CPU time in one slice %s ms; the most: %s\n"
      "    slices charged more CPU time than the real time they took: %lld\n",
      bench::Show(bench::SpreadOf(floor_ms), 1).c_str(), worst_floor.longest.Show().c_str(),
      bench::Show(bench::SpreadOf(floor_cpu_ms), 1).c_str(), most_cpu_floor.most_cpu.Show().c_str(),
      cpu_ahead);

  const std::vector<BurstRound> burst_rounds = BurstAndSingles(5000);
  std::vector<double> ratios;
  for (const BurstRound& r : burst_rounds) ratios.push_back(r.burst_ms / r.singles_ms);
  const bench::Spread burst = bench::SpreadOf(ratios);
  std::printf(
      "1,000 enter notices in a 5,000-member room, UI-thread CPU, T(one burst) / T(each alone) "
      "(%s): %s  %s; rounds:",
      bench::LoadAverage().c_str(), bench::Show(burst).c_str(),
      report.AtMost(burst, 1.5, By::kMedian).c_str());
  for (const BurstRound& r : burst_rounds) std::printf(" %.1f/%.1f ms", r.burst_ms, r.singles_ms);
  std::printf("\n");
  return report.Finish();
}
