// The calling thread's own CPU time, for work bounded by what the thread spends on it rather
// than by the wall clock, which a loaded machine stretches. Any thread.
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds of CPU the calling thread has used.
int64_t ThreadCpuNs();

}  // namespace platform
