// The floor under any batch's CPU time on this machine: how much CPU time a thread's own clock
// charges one tiny piece of plain arithmetic (a few microseconds). On bare metal the largest
// charge is the piece itself plus an interrupt or two; on a virtual machine the thread's clock
// also runs while the host holds its processor, and may be advanced after the fact, so a piece
// can be charged milliseconds, sometimes with no real time passing. Prints, for n windows of
// a few seconds each, the largest charge, how many pieces were charged over 1 and over 5 ms,
// and how many were charged over a millisecond more CPU time than the real time they took;
// min/median/max over the windows with the load average, and the pieces' pace. It is a floor
// with no subject of its own: the program's batches are measured beside the same kind of floor
// by the entry bench. It keeps no pace but the arithmetic's own, so the pace printed has no
// nominal one beside it. `--busy` first starts two busy loops per core (processes of their own);
// quote its figures from a run with them. It has no goal; the exit status follows
// bench/common/GoalReport.h (2 when a window timed no piece).
//
//   cpu_clock_floor [--busy] [seconds a window, default 60] [windows, at least 5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/BenchMeasure.h"
#include "bench/common/GoalReport.h"
#include "bench/common/ThreadTimeSplit.h"

namespace {

struct Window {
  double largest_ms = 0, largest_real_ms = 0;
  long long over_1ms = 0, over_5ms = 0, ahead = 0, pieces = 0;
};

Window Measure(double seconds) {
  Window w;
  const int64_t end = bench::MonotonicNs() + static_cast<int64_t>(seconds * 1e9);
  volatile uint64_t sink = 0;
  uint64_t x = 88172645463325252ULL;
  while (bench::MonotonicNs() < end) {
    const int64_t cpu0 = bench::ThreadCpuNs(), real0 = bench::MonotonicNs();
    x = bench::PlainArithmetic(x);
    sink = sink + x;
    bench::TimeSplit piece;
    piece.cpu_ms = static_cast<double>(bench::ThreadCpuNs() - cpu0) / 1e6;
    piece.real_ms = static_cast<double>(bench::MonotonicNs() - real0) / 1e6;
    const double cpu_ms = piece.cpu_ms;
    ++w.pieces;
    if (cpu_ms > w.largest_ms) {
      w.largest_ms = cpu_ms;
      w.largest_real_ms = piece.real_ms;
    }
    if (cpu_ms > 1) ++w.over_1ms;
    if (cpu_ms > 5) ++w.over_5ms;
    if (piece.cpu_beyond_real()) ++w.ahead;
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  bool busy = false;
  double seconds = 60;
  int windows = 5;
  int number = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy") == 0)
      busy = true;
    else if (number++ == 0)
      seconds = std::max(1.0, std::atof(argv[i]));
    else
      windows = std::max(5, std::atoi(argv[i]));
  }
  std::unique_ptr<bench::BusyLoops> loops;
  if (busy) loops = std::make_unique<bench::BusyLoops>(2);
  const std::string load_before = bench::LoadAverage();
  std::vector<double> largest, over_1, over_5, ahead, piece_us, pace;
  Window worst;
  for (int i = 0; i < windows; ++i) {
    const int64_t cpu0 = bench::ThreadCpuNs();
    const Window w = Measure(seconds);
    largest.push_back(w.largest_ms);
    over_1.push_back(static_cast<double>(w.over_1ms));
    over_5.push_back(static_cast<double>(w.over_5ms));
    ahead.push_back(static_cast<double>(w.ahead));
    pace.push_back(static_cast<double>(w.pieces) / seconds);
    piece_us.push_back(static_cast<double>(bench::ThreadCpuNs() - cpu0) / 1e3 /
                       static_cast<double>(std::max(1LL, w.pieces)));
    if (w.largest_ms > worst.largest_ms) worst = w;
  }
  std::printf(
      "one thread, pieces of plain arithmetic timed by its own CPU clock, %d windows of %.0f s%s "
      "(%s before, %s after)\n",
      windows, seconds, busy ? ", two busy loops per core" : "", load_before.c_str(),
      bench::LoadAverage().c_str());
  std::printf("  CPU time a piece, on average: %s us; pieces a second of real time: %s\n",
              bench::Show(bench::SpreadOf(piece_us), 1).c_str(),
              bench::Show(bench::SpreadOf(pace), 0).c_str());
  std::printf(
      "  largest charge for one piece: %s ms (the largest: %.2f ms of CPU time in %.2f ms)\n",
      bench::Show(bench::SpreadOf(largest), 2).c_str(), worst.largest_ms, worst.largest_real_ms);
  std::printf("  pieces charged over 1 ms: %s; over 5 ms: %s\n",
              bench::Show(bench::SpreadOf(over_1), 0).c_str(),
              bench::Show(bench::SpreadOf(over_5), 0).c_str());
  std::printf("  pieces charged over 1 ms more CPU time than the real time they took: %s\n",
              bench::Show(bench::SpreadOf(ahead), 0).c_str());
  bench::GoalReport report;
  if (*std::min_element(pace.begin(), pace.end()) <= 0)
    report.CouldNotMeasure("a window timed no piece");
  std::printf("no goal: the floor under the other benches' CPU figures\n");
  return report.Finish();
}
