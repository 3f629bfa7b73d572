/*
 * Reads the calling thread's CPU-time clock and folds seconds and nanoseconds into one count.
 */
#include "platform/base/thread_cpu_clock.h"

#include <time.h>

namespace platform {

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace platform
