// How long a test waits for something that takes real time (the network, another thread, a
// spawned program): a deadline written for a quiet machine, stretched by the machine's load.
//
// The factor is PLINOVO_TEST_PATIENCE when set (as the real-window test's), else 1 plus the
// one-minute load average per core, rounded up, at most 6 (the real-window test's default): a
// machine running two busy loops per core beside the tests waits three times as long. A wait
// that ends as soon as its condition holds costs nothing more on a quiet machine.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace plinovo_test {

inline int Patience() {
  if (const char* set = getenv("PLINOVO_TEST_PATIENCE")) {
    const long value = strtol(set, nullptr, 10);
    if (value > 0 && value < 100) return static_cast<int>(value);
  }
  double load[1] = {0};
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (getloadavg(load, 1) != 1 || cores <= 0) return 1;
  const int factor = 1 + static_cast<int>(std::ceil(load[0] / static_cast<double>(cores)));
  return std::clamp(factor, 1, 6);
}

// `ms` stretched by the patience of this moment.
inline int PatientMs(int ms) { return ms * Patience(); }

}  // namespace plinovo_test
