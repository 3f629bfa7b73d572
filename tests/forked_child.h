// Waiting on a child forked from a test program that runs other threads.
//
// Such a child starts with a copy of every lock as it was at the fork; one that another thread
// held then (the sanitizers' allocator takes no care of fork) is never released, and the child's
// first allocation waits on it for ever. These waits end at a deadline stretched by the machine's
// load and kill a child that did not get there, so the test can run that round again instead of
// hanging.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tests/test_patience.h"

namespace plinovo_test {

// The child's wait status once it ended within `ms` (stretched by Patience()), or no value when
// it had not: it is then killed and reaped.
inline std::optional<int> WaitForChild(pid_t child, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PatientMs(ms));
  for (auto pause = std::chrono::microseconds(100);;
       pause = std::min(pause * 2, decltype(pause)(20000))) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return status;
    if (ended < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}

// Whether one byte came on `fd` within `ms` (stretched by Patience()).
inline bool ReadByteWithin(int fd, int ms) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, PatientMs(ms)) != 1) return false;
  char byte = 0;
  return read(fd, &byte, 1) == 1;
}

}  // namespace plinovo_test
