// Everything the crash handler knows when it writes the dump and the report: the signal, the
// snapshot of the module map and the captured stack (all taken on entry to the handler), and
// the process facts prepared at install time. Plain data in memory prepared beforehand; the
// writers only read it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cstdint>

namespace crash {

struct ProcessClock {
  long utc_offset = 0;          // seconds east of UTC, for the report's local times
  long ticks_per_second = 100;  // unit of the times in /proc/<pid>/task/<tid>/stat
  int64_t boot_time = 0;        // seconds since 1970
};

struct CrashFacts {
  int signal = 0;
  const siginfo_t* info = nullptr;
  const ucontext_t* context = nullptr;
  pid_t pid = 0;
  pid_t tid = 0;
  const char* maps = "";  // snapshot of /proc/self/maps
  const uint64_t* frames = nullptr;
  int frame_count = 0;
  const char* exe_path = "";
  const char* command_line = "";
  ProcessClock clock;
};

}  // namespace crash
