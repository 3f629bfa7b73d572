// kyupdate_end: the library's threads are all workers of its own copy of the platform's list
// (platform/base/worker_threads.h), so ending them is ending that list.
#include <chrono>

#include "kyupdate/kyupdate.h"
#include "kyupdate/log.h"
#include "platform/base/worker_threads.h"

extern "C" BOOL kyupdate_end(unsigned limit_ms) {
  // A zero limit only asks: nothing is waited for, so nothing is yet "left" to be told of.
  if (limit_ms == 0) return platform::AskWorkerThreadsToEnd() ? TRUE : FALSE;
  const bool ended = platform::EndWorkerThreads(std::chrono::milliseconds(limit_ms));
  KYLOG("kyupdate_end: %s", ended ? "every thread ended" : "threads left");
  return ended ? TRUE : FALSE;
}
