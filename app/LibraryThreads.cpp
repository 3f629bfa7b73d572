#include "app/LibraryThreads.h"

#include <chrono>

#include "kyupdate/kyupdate.h"
#include "platform/base/worker_threads.h"

void EndLibraryThreadsWithTheProgram() {
  // The update run, the heavy downloads and the download queue's worker.
  platform::AddThreadOwner("the update library", [](std::chrono::milliseconds limit) {
    return kyupdate_end(static_cast<unsigned>(limit.count())) != FALSE;
  });
}
