/*
 * Lists the process's threads by walking the task directory, reading each thread's stat line and
 * printing selected fields as a block of report lines. Tick counts become seconds through the
 * caller's ProcessClock, and start times go through the same time formatter that is offered to the
 * rest of the report.
 */
#include "shell/CrashThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace crash {
namespace {

// Fields of a task's stat line, numbered as in proc(5), after the command name.
constexpr int kUserTime = 14, kSystemTime = 15, kPriority = 18, kNice = 19, kStartTime = 22;

// Fields 3..22 of the stat line in 'text'; false when the line has no command name.
bool ParseStat(const char* text, int64_t* field) {
  // The command name may itself contain spaces and parentheses, so the fields are counted from the
  // last ')'.
  const char* p = std::strrchr(text, ')');
  if (!p) return false;
  for (int i = 3; i <= kStartTime; ++i) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    // Field 3 is a letter and parses as 0; the next round skips it. Fields beyond the end of a
    // short line also become 0.
    bool negative = *p == '-';
    if (negative) ++p;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    field[i] = negative ? -v : v;
  }
  return true;
}

void WriteThread(ReportLines& out, const char* tid_text, const ProcessClock& clock) {
  Line path;
  path.Str("/proc/self/task/").Str(tid_text).Str("/stat");
  char stat[1024];
  // One element more than the last field number, so that proc(5) numbers index it directly.
  int64_t field[kStartTime + 1] = {};
  // A thread may end between the directory read and this one; it is then left out.
  if (ReadFile(path.c_str(), stat, sizeof stat) == 0 || !ParseStat(stat, field)) return;
  uint64_t tid = 0;
  for (const char* c = tid_text; *c; ++c) tid = tid * 10 + static_cast<uint64_t>(*c - '0');
  // Used as a divisor below, so it must not be zero.
  const long hz = clock.ticks_per_second;
  Line& line = out.line();
  line.Str("  Thread ID: 0x").Hex(tid, 8);
  out.Emit();
  line.Str("  Priority Level: ").Dec(field[kPriority]);
  out.Emit();
  line.Str("  Delta Priority: ").Dec(field[kNice]);
  out.Emit();
  // Threads carry no reference count here; the field stays for readers of the format.
  line.Str("  References: 0");
  out.Emit();
  line.Str("  Creation Time: ");  // in UTC, unlike the time of the crash
  // The start time counts ticks since boot: at 100 ticks per second, 12345 is 123 s and 45 * 1000
  // / 100 = 450 ms after it.
  AppendReportTime(line, clock.boot_time + field[kStartTime] / hz,
                   static_cast<int>(field[kStartTime] % hz * 1000 / hz));
  out.Emit();
  line.Str("  Kernel Time (Seconds): ").Dec(field[kSystemTime] / hz);
  out.Emit();
  line.Str("  User Time: (Seconds) ").Dec(field[kUserTime] / hz);
  out.Emit();
  // The line is already empty here, so this writes the blank line between threads.
  out.Emit();
}

}  // namespace

void AppendReportTime(Line& line, int64_t seconds, int millis) {
  CivilTime t = CivilFromSeconds(seconds);
  line.Dec(t.hour, 2).Char(':').Dec(t.minute, 2).Char(':').Dec(t.second, 2).Char('.');
  line.Dec(millis, 3).Char(' ').Dec(t.day).Char('/').Dec(t.month).Char('/').Dec(t.year);
  line.Str(" (D/M/Y)");
}

void WriteThreads(ReportLines& out, const ProcessClock& clock) {
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    out.line().Str(" Failed to read the threads, Error:").Dec(errno);
    out.Emit();
    return;
  }
  out.line().Str("\r\nThreads:");
  out.Emit();
  alignas(8) char entries[4096];
  for (;;) {
    long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
    // Zero is the end of the directory and a negative value an error; both end the list.
    if (n <= 0) break;
    for (long pos = 0; pos < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(entries + pos);
      // Records vary in length, so each one's own d_reclen leads to the next.
      pos += d->d_reclen;
      // Skips "." and "..".
      if (d->d_name[0] >= '0' && d->d_name[0] <= '9') WriteThread(out, d->d_name, clock);
    }
  }
  close(dir);
}

}  // namespace crash
