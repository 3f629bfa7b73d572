// Where a thread's real time went over a stretch: its CPU time, its run delay (runnable but
// waiting for a processor: the scheduler's count, /proc/.../schedstat's second field) and the
// rest, blocked (asleep: waiting for a lock, for I/O, for a page the kernel had to bring in, or
// simply for work). Page faults and the slices the thread ran in come with it, so that a long
// stretch of little CPU time says whether the thread waited for a processor or for something
// of its own. Header-only; Linux.
//
// A ThreadWatch is made on the thread it watches and may be read from any thread of the process
// while it lives. The run delay of a thread that is waiting for a processor at the moment it is
// read counts only once that thread runs again: read it from the thread itself, or expect the
// wait under way at the first reading to show in the next one.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// One thread's counts at one moment.
struct ThreadTimes {
  int64_t real_ns = 0;
  int64_t cpu_ns = 0;
  int64_t run_delay_ns = 0;
  int64_t minor_faults = 0;
  int64_t major_faults = 0;
  int64_t slices = 0;  // times it was given a processor
};

class ThreadWatch {
 public:
  // Watches the calling thread.
  ThreadWatch() {
    const long tid = syscall(SYS_gettid);
    pthread_getcpuclockid(pthread_self(), &cpu_clock_);
    const std::string dir = "/proc/self/task/" + std::to_string(tid);
    schedstat_ = ::open((dir + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    stat_ = ::open((dir + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~ThreadWatch() {
    if (schedstat_ >= 0) ::close(schedstat_);
    if (stat_ >= 0) ::close(stat_);
  }
  ThreadWatch(const ThreadWatch&) = delete;
  ThreadWatch& operator=(const ThreadWatch&) = delete;

  // False when the scheduler's counts cannot be read (the splits then show no run delay).
  bool ok() const { return schedstat_ >= 0 && stat_ >= 0; }

  ThreadTimes Now() const {
    ThreadTimes t;
    // The clocks are read between two readings of the scheduler's counts, again when the
    // thread was given a processor in between (a reading of the watched thread itself is a
    // likely place for it to be preempted): else a wait would count in the run delay of one
    // reading and in the real time of the next.
    int64_t delay = 0, slices = -1;
    ReadSchedStat(&delay, &slices);
    for (int attempt = 0; attempt < 4; ++attempt) {
      t.real_ns = ClockNs(CLOCK_MONOTONIC);
      t.cpu_ns = ClockNs(cpu_clock_);
      int64_t delay_after = 0, slices_after = -1;
      ReadSchedStat(&delay_after, &slices_after);
      const bool same = slices_after == slices;
      delay = delay_after;
      slices = slices_after;
      if (same) break;
    }
    t.run_delay_ns = delay;
    t.slices = slices < 0 ? 0 : slices;
    char text[1024];
    if (ReadWhole(stat_, text, sizeof text)) {
      // The fields after the name (which may hold spaces): state, ppid, pgrp, session, tty,
      // tpgid, flags, minflt, cminflt, majflt.
      if (const char* after_name = std::strrchr(text, ')')) {
        unsigned long long minor = 0, major = 0;
        if (std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %llu %*u %llu", &minor,
                        &major) == 2) {
          t.minor_faults = static_cast<int64_t>(minor);
          t.major_faults = static_cast<int64_t>(major);
        }
      }
    }
    return t;
  }

 private:
  static int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  void ReadSchedStat(int64_t* run_delay_ns, int64_t* slices) const {
    char text[256];
    long long ran = 0, delay = 0, count = 0;
    if (ReadWhole(schedstat_, text, sizeof text) &&
        std::sscanf(text, "%lld %lld %lld", &ran, &delay, &count) == 3) {
      *run_delay_ns = delay;
      *slices = count;
    }
  }
  static bool ReadWhole(int fd, char* text, size_t size) {
    if (fd < 0) return false;
    const ssize_t n = ::pread(fd, text, size - 1, 0);
    if (n <= 0) return false;
    text[n] = '\0';
    return true;
  }

  clockid_t cpu_clock_ = CLOCK_THREAD_CPUTIME_ID;
  int schedstat_ = -1;
  int stat_ = -1;
};

// A stretch of one thread's real time, split.
struct TimeSplit {
  double real_ms = 0, cpu_ms = 0, run_delay_ms = 0;
  int64_t minor_faults = 0, major_faults = 0, slices = 0;

  // Real time neither on a processor nor waiting for one.
  double blocked_ms() const { return real_ms - cpu_ms - run_delay_ms; }
  // Charged over a millisecond more CPU time than the real time it took: the thread's CPU
  // clock ran for time the work did not have (on a virtual machine, the host's doing).
  bool cpu_beyond_real() const { return cpu_ms > real_ms + 1; }

  static TimeSplit Between(const ThreadTimes& from, const ThreadTimes& to) {
    TimeSplit s;
    s.real_ms = static_cast<double>(to.real_ns - from.real_ns) / 1e6;
    s.cpu_ms = static_cast<double>(to.cpu_ns - from.cpu_ns) / 1e6;
    s.run_delay_ms = static_cast<double>(to.run_delay_ns - from.run_delay_ns) / 1e6;
    s.minor_faults = to.minor_faults - from.minor_faults;
    s.major_faults = to.major_faults - from.major_faults;
    s.slices = to.slices - from.slices;
    return s;
  }
  TimeSplit& operator+=(const TimeSplit& o) {
    real_ms += o.real_ms;
    cpu_ms += o.cpu_ms;
    run_delay_ms += o.run_delay_ms;
    minor_faults += o.minor_faults;
    major_faults += o.major_faults;
    slices += o.slices;
    return *this;
  }

  // "411.0 ms real = 9.4 CPU + 395.2 run delay + 6.4 blocked (230 + 0 major faults, 41 slices)"
  std::string Show() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%.1f ms real = %.1f CPU + %.1f run delay + %.1f blocked (%lld + %lld major "
                  "faults, %lld slices)",
                  real_ms, cpu_ms, run_delay_ms, blocked_ms(),
                  static_cast<long long>(minor_faults), static_cast<long long>(major_faults),
                  static_cast<long long>(slices));
    return text;
  }
};

}  // namespace bench
