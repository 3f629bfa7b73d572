#include "platform/base/startup_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace platform::base {
namespace {

long long Ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool Traced() {
  static const bool traced = std::getenv("PLINOVO_STARTUP_TRACE") != nullptr;
  return traced;
}

}  // namespace

void StartupMark(const char* phase) {
  if (!Traced()) return;
  std::fprintf(stderr, "startup %s wall_ns=%lld process_cpu_ns=%lld thread_cpu_ns=%lld\n", phase,
               Ns(CLOCK_REALTIME), Ns(CLOCK_PROCESS_CPUTIME_ID), Ns(CLOCK_THREAD_CPUTIME_ID));
  std::fflush(stderr);
}

}  // namespace platform::base
