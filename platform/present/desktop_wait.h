// Sleeping until the display connection has something to read, another thread asks the
// sleeper to wake, or a time has passed: one poll on the connection and a wake-up counter.
//
// SDL's own wait reads the connection several times around each sleep and takes its locks for
// a wake-up; an idle program pays that at every timer tick. This wait costs one system call
// per sleep, and a wake-up costs one write.
//
// Threads: Wait on the UI thread; Wake from any thread. A Wake that comes before the Wait
// (or while no one waits) makes the next Wait return at once, so none is lost.
#pragma once

#include <cstdint>

namespace platform::present {

class DesktopWait {
 public:
  DesktopWait();
  ~DesktopWait();
  DesktopWait(const DesktopWait&) = delete;
  DesktopWait& operator=(const DesktopWait&) = delete;

  // False when the wake-up counter could not be made; Wait then only sleeps on the connection.
  bool ok() const { return wake_fd_ >= 0; }

  enum class Woken { kTimeout, kReadable, kWake };
  // Returns when `connection` (a file descriptor, or -1 for none) can be read, Wake was called
  // since the last Wait, or `max_ms` passed.
  Woken Wait(int connection, uint32_t max_ms);
  void Wake();

 private:
  int wake_fd_ = -1;
};

}  // namespace platform::present
