#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/file.h"

namespace platform {

std::string FileLock::LockPathFor(const std::string& native) {
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash);
  const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
  return folder + "/." + base + ".lock";
}

namespace {

// True when 'fd' is still the file the name leads to (the previous holder did not remove it).
bool StillLinked(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& native, int timeout_ms) : lock_path_(LockPathFor(native)) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      // With O_CREAT a missing name can only be a missing folder.
      if (errno == ENOENT)
        SetLastError(ERROR_PATH_NOT_FOUND);
      else
        SetLastErrorFromErrno(errno);
      return;
    }
    bool retry_at_once = false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillLinked(fd, lock_path_)) {
        fd_ = fd;
        return;
      }
      retry_at_once = true;  // won a file its holder had already removed: take the new one
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      close(fd);
      SetLastErrorFromErrno(error);
      return;
    }
    close(fd);
    if (Clock::now() >= deadline) {
      SetLastError(ERROR_LOCK_VIOLATION);
      return;
    }
    if (retry_at_once) continue;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Removed while still held, so no other process can hold a lock on the name meanwhile.
  unlink(lock_path_.c_str());
  close(fd_);
}

}  // namespace platform
