/*
 * Builds the report program's argument text and starts the program, learning from a pipe whether
 * execve succeeded.
 */
#include "shell/CrashLaunch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/CrashHandler.h"
#include "shell/CrashWriter.h"

extern char** environ;

namespace crash {

int StartReportProgram(char* program, char* argument) {
  char* argv[] = {program, argument, nullptr};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return kLaunchFailed;
  // _Fork runs no pthread_atfork handlers, which could wait for a lock the crashed thread holds.
  pid_t pid = _Fork();
  if (pid == 0) {
    execve(program, argv, environ);
    int error = errno;
    WriteAll(report[1], reinterpret_cast<const char*>(&error), sizeof error);
    _exit(127);
  }
  // The parent must close its own write end first; otherwise the read below would never see end of
  // file after a successful start.
  close(report[1]);
  int error = 0;
  // A failed fork skips the loop, so the 1 set here makes the result kLaunchFailed.
  ssize_t n = pid < 0 ? 1 : 0;
  while (pid > 0 && (n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return n == 0 ? kLaunchStarted : kLaunchFailed;
}

}  // namespace crash

size_t FormatCrashCommandLine(const CrashLaunchInfo& info, char* out, size_t size) {
  crash::Line line;
  line.Str("pid=").Dec(info.pid).Str(";tid=").Dec(info.tid).Str(";excaddr=").Dec(info.excaddr);
  line.Str(";param=").Str(info.param).Str(";apppath=").Str(info.apppath);
  line.Str(";useridx=").Str(info.useridx).Str(";dumpmodule=").Str(info.dumpmodule);
  if (size == 0) return 0;
  // One byte is kept for the terminator: with a size of 10, at most 9 characters are copied.
  size_t n = line.size() < size - 1 ? line.size() : size - 1;
  std::memcpy(out, line.data(), n);
  out[n] = '\0';
  return n;
}
