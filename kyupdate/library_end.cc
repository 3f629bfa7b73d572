// kyupdate_end: the library's threads are all workers of its own copy of the platform's list
// (platform/base/worker_threads.h), so ending them is ending that list.
#include <chrono>

#include "kyupdate/kyupdate.h"
#include "kyupdate/log.h"
#include "platform/base/worker_threads.h"

extern "C" BOOL kyupdate_end(unsigned limit_ms) {
  const bool ended = platform::EndWorkerThreads(std::chrono::milliseconds(limit_ms));
  if (limit_ms != 0) KYLOG("kyupdate_end: %s", ended ? "every thread ended" : "threads left");
  return ended ? TRUE : FALSE;
}
