// How long a test waits for something that takes real time (the network, another thread, a
// spawned program): a deadline written for a quiet machine, stretched by the machine's load.
//
// The factor is PLINOVO_TEST_PATIENCE when set (as the real-window test's), else 1 plus the
// machine's load per core, rounded up, at most 6 (the real-window test's default): a machine
// running two busy loops per core beside the tests waits three times as long. The load is the
// one-minute average or, when more, the threads runnable at that moment: the average lags a
// minute behind a load that has just begun (busy loops or a build started with the tests). A wait
// that ends as soon as its condition holds costs nothing more on a quiet machine.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace plinovo_test {

// The one-minute load average, or the threads runnable now (the reader left out) when more.
inline double LoadNow() {
  FILE* f = fopen("/proc/loadavg", "re");
  if (f == nullptr) {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
  }
  double average = 0;
  int runnable = 0, threads = 0;
  const int read = fscanf(f, "%lf %*f %*f %d/%d", &average, &runnable, &threads);
  fclose(f);
  if (read < 1) return 0;
  return read == 3 ? std::max(average, static_cast<double>(runnable - 1)) : average;
}

inline int Patience() {
  if (const char* set = getenv("PLINOVO_TEST_PATIENCE")) {
    const long value = strtol(set, nullptr, 10);
    if (value > 0 && value < 100) return static_cast<int>(value);
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores <= 0) return 1;
  const int factor = 1 + static_cast<int>(std::ceil(LoadNow() / static_cast<double>(cores)));
  return std::clamp(factor, 1, 6);
}

// `ms` stretched by the patience of this moment.
inline int PatientMs(int ms) { return ms * Patience(); }

}  // namespace plinovo_test
