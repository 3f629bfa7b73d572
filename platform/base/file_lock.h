// An exclusive lock shared by every process of the user around a load -> change -> save of one
// file. The program and each library keep their own copy of the registry hives and INI files;
// without this lock a save by one process drops what another saved between its load and save.
//
// The lock is a hidden file beside the target (".<name>.lock") held with flock(). The holder
// removes it on release, so nothing stays beside the target; a waiter that then wins the lock
// on the removed file notices that the name no longer leads to it and tries again. Waiting is
// bounded: after 'timeout_ms' the lock fails with ERROR_LOCK_VIOLATION rather than hanging on a
// stopped process.
//
// A lock belongs to the thread that took it; it is not re-entrant (a second lock on the same
// file from the same process waits like any other process would).
#pragma once

#include <string>

#include "platform/base/win_types.h"

constexpr DWORD ERROR_LOCK_VIOLATION = 33;

namespace platform {

class FileLock {
 public:
  static constexpr int kDefaultTimeoutMs = 10000;

  // Takes the lock for 'native' (the file to protect, not the lock file). On failure locked()
  // is false and GetLastError says why (the folder missing or not writable, time-out).
  explicit FileLock(const std::string& native, int timeout_ms = kDefaultTimeoutMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  // The lock file's name for 'native'.
  static std::string LockPathFor(const std::string& native);

 private:
  std::string lock_path_;
  int fd_ = -1;
};

}  // namespace platform
