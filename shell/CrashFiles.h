// Where the crash files live and how writers of the report take turns. Shared by the crash
// handler (inside a signal handler: only async-signal-safe calls here) and the crash-report
// program, which completes a report after the crashed process has gone.
//
// The folder "zelmodumps" in the user's temporary folder must be a real folder owned by us with
// mode 0700: a link or a folder of someone else planted there is never used, and files in it are
// opened without following links.
//
// The report "Errorcode.exception" is appended to by crashing processes and rewritten (to a new
// file renamed over the old one) by the report program. Both hold an exclusive lock on
// "Errorcode.lock" meanwhile, so an append never lands in a file that is being replaced. The
// handler waits for the lock for a bounded time only: a crash report is never held back by a
// stuck report program.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace crash {

inline constexpr char kFolderName[] = "zelmodumps";
inline constexpr char kDumpName[] = "dumpInpro.dmp";
inline constexpr char kReportName[] = "Errorcode.exception";
inline constexpr char kReportLockName[] = "Errorcode.lock";

// Creates the folder when missing; true when it is a real folder of ours.
inline bool MakeCrashFolder(const char* path) {
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// A descriptor of the folder (made when missing) with its mode set to 0700; -1 when it is not
// safe to use.
inline int OpenCrashFolder(const char* path) {
  if (!MakeCrashFolder(path)) return -1;
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) fchmod(fd, 0700);
  return fd;
}

// Takes the report lock in 'folder', waiting at most 'wait_ms'. The lock's descriptor (close it
// to release the lock), or -1 when the lock file cannot be opened or the wait ran out.
inline int LockReport(int folder, int wait_ms) {
  int fd = openat(folder, kReportLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= wait_ms) break;
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  close(fd);
  return -1;
}

}  // namespace crash
