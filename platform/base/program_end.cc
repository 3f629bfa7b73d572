/*
 * Stops worker threads, then flushes pending saves, and reports each outcome separately.
 */
#include "platform/base/program_end.h"

#include "platform/base/background_file_writer.h"
#include "platform/base/worker_threads.h"

namespace platform {

ProgramEnd EndProgramThreads(std::chrono::milliseconds threads_limit,
                             std::chrono::milliseconds saves_limit) {
  // A thread timeout does not skip the saves, so both limits can add up.
  ProgramEnd end;
  end.threads_joined = EndWorkerThreads(threads_limit);
  end.saves_written = EndFileWrites(saves_limit);
  return end;
}

}  // namespace platform
