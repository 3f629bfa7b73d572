// The program's end before its exit handlers run: every thread of the program and its libraries
// is stopped and joined (platform/base/worker_threads.h), then the settings saves still waiting
// are written and their writer thread joined (platform/base/background_file_writer.h). The saves
// go last, so that one a worker made as it ended is written too.
//
// Threads: the main thread, once its message loop has returned.
#pragma once

#include <chrono>

namespace platform {

struct ProgramEnd {
  bool threads_joined = false;  // every worker and every library's threads ended in time
  bool saves_written = false;   // every save written and the writer joined in time
  bool Whole() const { return threads_joined && saves_written; }
};

// `threads_limit` bounds the threads' end, `saves_limit` the saves after it. When the result is
// not whole, a thread is still at work (perhaps inside a library): the caller ends the process
// without the exit handlers, which would run under it.
ProgramEnd EndProgramThreads(std::chrono::milliseconds threads_limit,
                             std::chrono::milliseconds saves_limit);

}  // namespace platform
