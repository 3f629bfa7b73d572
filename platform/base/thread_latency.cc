#include "platform/base/thread_latency.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The kernel's struct sched_attr (first version, 48 bytes), which glibc does not declare.
struct SchedAttr {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
};

// Children of a thread with this flag start with the ordinary slice (and, were the policy a
// real-time one or the nice value negative, with the ordinary policy and nice 0).
constexpr uint64_t kResetOnFork = 0x01;

bool Refused(const char* why) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true))
    std::fprintf(stderr, "scheduler: short time slices refused (%s)\n", why);
  return false;
}

}  // namespace

bool RequestShortSlices(std::chrono::microseconds slice) {
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return Refused(strerror(errno));
  // Only the time-shared policies take a slice; a real-time thread keeps what it has.
  if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH)
    return Refused("not a time-shared thread");
  attr.size = sizeof attr;
  // A negative nice value was given on purpose: the threads started later keep it, and the
  // short slice with it.
  attr.sched_flags = attr.sched_nice < 0 ? 0 : kResetOnFork;
  attr.sched_runtime = static_cast<uint64_t>(slice.count()) * 1000;
  if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0) return Refused(strerror(errno));
  return true;
#else
  (void)slice;
  return Refused("unknown to this system");
#endif
}

}  // namespace platform
