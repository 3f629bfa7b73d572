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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "tests/test_patience.h"

namespace plinovo_test {

// The child's wait status once it ended within `ms` (stretched by Patience()), or no value when
// it had not: it is then killed and reaped.
inline std::optional<int> WaitForChild(pid_t child, int ms) {
  // The child's process descriptor becomes readable when it ends.
  const int ended_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (ended_fd < 0) {
    int status = 0;
    return waitpid(child, &status, 0) == child ? std::optional<int>(status) : std::nullopt;
  }
  pollfd ended{ended_fd, POLLIN, 0};
  const bool in_time = poll(&ended, 1, PatientMs(ms)) == 1;
  close(ended_fd);
  int status = 0;
  if (in_time) return waitpid(child, &status, 0) == child ? std::optional<int>(status) : std::nullopt;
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
