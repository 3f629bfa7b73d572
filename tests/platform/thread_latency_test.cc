#include "platform/base/thread_latency.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace {

// The scheduler's slice of the calling thread in nanoseconds, as sched_getattr reports it.
uint64_t OwnSliceNs() {
  struct {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
  } attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return 0;
  return attr.runtime;
}

// The window thread's short slices stay its own: a thread it starts afterwards (a decoder, a
// connection) runs with the slice every other thread has, or it would preempt the window
// thread as readily as the window thread preempts others.
TEST(ThreadLatencyTest, ShortSlicesAreTheCallersAndNotItsLaterThreads) {
  // In a thread of its own, so the test program's main thread is left as it was.
  std::thread([] {
    const uint64_t ordinary = OwnSliceNs();
    if (!platform::RequestShortSlices(std::chrono::microseconds(500)))
      GTEST_SKIP() << "this kernel takes no slice request";
    EXPECT_EQ(OwnSliceNs(), 500000u);
    uint64_t started_later = 0;
    std::thread([&] { started_later = OwnSliceNs(); }).join();
    EXPECT_EQ(started_later, ordinary);
    EXPECT_NE(started_later, 500000u);
  }).join();
}

}  // namespace
