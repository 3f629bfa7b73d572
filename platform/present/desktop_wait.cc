// One poll on the display connection and an event counter.
#include "platform/present/desktop_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform::present {

DesktopWait::DesktopWait() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DesktopWait::~DesktopWait() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

DesktopWait::Woken DesktopWait::Wait(int connection, uint32_t max_ms) {
  pollfd fds[2] = {{connection, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int timeout = static_cast<int>(std::min<uint32_t>(max_ms, INT_MAX));
  int ready = 0;
  do {
    ready = poll(fds, 2, timeout);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return Woken::kTimeout;
  if (fds[1].revents & POLLIN) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
  }
  // A connection that hung up or failed reads as readable: whoever reads it finds out.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Woken::kReadable;
  return Woken::kWake;
}

void DesktopWait::Wake() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
}

}  // namespace platform::present
