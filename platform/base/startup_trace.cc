/*
 * Reads two environment variables once, at the first mark, then prints timings or stops the
 * process as they ask.
 */
#include "platform/base/startup_trace.h"

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::base {
namespace {

long long Ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Watch {
  bool traced = false;
  // Points into the environment, not at a copy, so the variable must not change after the first
  // mark.
  const char* stop_at = nullptr;  // the phase to stop at, or null
};

const Watch& TheWatch() {
  static const Watch watch = [] {
    Watch w;
    w.traced = std::getenv("PLINOVO_STARTUP_TRACE") != nullptr;
    const char* stop_at = std::getenv("PLINOVO_STARTUP_STOP_AT");
    // An empty value counts as unset here, while the trace variable above works even when empty.
    if (stop_at != nullptr && stop_at[0] != 0) w.stop_at = stop_at;
    return w;
  }();
  return watch;
}

}  // namespace

void StartupMark(const char* phase) {
  const Watch& watch = TheWatch();
  if (watch.traced) {
    std::fprintf(stderr, "startup %s wall_ns=%lld process_cpu_ns=%lld thread_cpu_ns=%lld\n", phase,
                 Ns(CLOCK_REALTIME), Ns(CLOCK_PROCESS_CPUTIME_ID), Ns(CLOCK_THREAD_CPUTIME_ID));
    std::fflush(stderr);
  }
  if (watch.stop_at != nullptr && std::strcmp(watch.stop_at, phase) == 0) raise(SIGSTOP);
}

}  // namespace platform::base
