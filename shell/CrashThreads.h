// The report's thread list, read from /proc/self/task with raw system calls (getdents64 and
// read), so it runs inside the signal handler.
#pragma once

#include "shell/CrashFacts.h"
#include "shell/CrashWriter.h"

namespace crash {

// "Threads:" and a block of lines per thread, or one line saying why they cannot be listed.
void WriteThreads(ReportLines& out, const ProcessClock& clock);

// "%02d:%02d:%02d.%03d %d/%d/%d (D/M/Y)" of 'seconds' since 1970 (already in local time).
void AppendReportTime(Line& line, int64_t seconds, int millis);

}  // namespace crash
