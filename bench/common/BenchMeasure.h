// What every benchmark measures with: CPU time of the threads that do the work (per-thread CPU
// clocks, or the scheduler's nanosecond counts of another process), the machine's load average
// beside each figure, min/median/max of several alternating samples, and busy loops that a
// benchmark can start to show a figure on a loaded machine. Header-only; Linux.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline int64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of the calling thread.
inline int64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }
// CPU time of this whole process (every thread).
inline int64_t ProcessCpuNs() { return ClockNs(CLOCK_PROCESS_CPUTIME_ID); }
// CPU time of another thread of this process.
inline int64_t ThreadCpuNs(pthread_t thread) {
  clockid_t clock;
  return pthread_getcpuclockid(thread, &clock) == 0 ? ClockNs(clock) : -1;
}
inline int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }

// The calling thread's wake-ups so far: the times it gave up the processor to wait, each ended
// by a wake-up (the kernel's count of its voluntary context switches).
inline int64_t ThreadWakeUps() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  constexpr char kKey[] = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.rfind(kKey, 0) == 0) return std::atoll(line.c_str() + sizeof kKey - 1);
  return 0;
}

// The scheduler's run time of every thread of process `pid`, in nanoseconds (schedstat's first
// field, summed over /proc/pid/task); -1 when the process is gone.
inline int64_t ProcessSchedNs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  int64_t total = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

// "load 5.68 4.71 2.66" (1, 5 and 15 minutes).
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
  return text;
}

struct Spread {
  double min = 0, median = 0, max = 0;
  size_t n = 0;
};

inline Spread SpreadOf(std::vector<double> v) {
  Spread s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  return s;
}

// "median 1.23 (1.01-1.50, n 7)", `digits` after the point.
inline std::string Show(const Spread& s, int digits = 2) {
  char text[128];
  std::snprintf(text, sizeof text, "median %.*f (%.*f-%.*f, n %zu)", digits, s.median, digits,
                s.min, digits, s.max, s.n);
  return text;
}

// Each figure after a space, in order: " 1.2 3.4 5.6", `digits` after the point.
inline std::string ShowEach(const std::vector<double>& figures, int digits = 1) {
  std::string text;
  char one[64];
  for (double figure : figures) {
    std::snprintf(one, sizeof one, " %.*f", digits, figure);
    text += one;
  }
  return text;
}

// A few microseconds of plain arithmetic (2,000 xorshift steps from `x`), as a small piece of
// a program's work; the result is to be kept (`volatile`) so that it is not left out.
inline uint64_t PlainArithmetic(uint64_t x) {
  for (int i = 0; i < 2000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  return x;
}

// Two busy loops per core in processes of their own, for as long as the object lives; they end
// with this process too. Started before any thread of the benchmark (they are forked).
class BusyLoops {
 public:
  explicit BusyLoops(int per_core = 2) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const pid_t parent = getpid();
    for (unsigned i = 0; i < cores * static_cast<unsigned>(per_core); ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile uint64_t spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  size_t count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// Two busy loops per core when the command line holds `--busy`, else none. Call it before the
// benchmark starts any thread.
inline std::unique_ptr<BusyLoops> BusyLoopsIfAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--busy") == 0) return std::make_unique<BusyLoops>(2);
  return nullptr;
}

}  // namespace bench
