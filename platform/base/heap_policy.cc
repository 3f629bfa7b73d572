#include "platform/base/heap_policy.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/base/thread_cpu_clock.h"
#include "platform/base/tick_clock.h"
#include "platform/base/worker_threads.h"

namespace platform {
namespace {

std::atomic<bool> g_applied{false};
std::atomic<uint64_t> g_last_trim_ms{0};
std::atomic<uint64_t> g_trims{0};
std::atomic<int64_t> g_trim_cpu_ns{0};
std::atomic<int64_t> g_longest_trim_ns{0};
std::atomic<uint64_t> g_resident_after_trim{0};
std::atomic<int> g_last_trim_thread{0};

// Resident bytes of the process; 0 when they cannot be read (a trim is then never held back).
uint64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
  std::fclose(f);
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return read ? resident * page : 0;
}

// Gives the free pages back on the calling thread and notes what it cost.
void Trim() {
  const int64_t start = ThreadCpuNs();
  malloc_trim(0);
  const int64_t spent = ThreadCpuNs() - start;
  g_resident_after_trim = ResidentBytes();
  g_trim_cpu_ns += spent;
  if (spent > g_longest_trim_ns) g_longest_trim_ns = spent;
  g_last_trim_thread = static_cast<int>(gettid());
}

struct Trimmer {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool started = false;
  bool failed_to_start = false;  // or the program's end: trims are made by those who ask
  bool ending = false;
};

// Never destroyed: the trimmer may be trimming when the program's end gives up on it.
Trimmer& TheTrimmer() {
  static auto* trimmer = new Trimmer;
  return *trimmer;
}

void TrimWhenAsked(Trimmer& trimmer) {
  pthread_setname_np(pthread_self(), "heap-trim");
  // A batch thread of the ordinary priority: its wake-up does not preempt the window thread,
  // and it is not starved while it holds an arena's lock that the window thread may wait for,
  // as a thread of low priority would be on a busy machine.
  const sched_param batch{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  std::unique_lock<std::mutex> lock(trimmer.mutex);
  for (;;) {
    trimmer.changed.wait(lock, [&] { return trimmer.asked || trimmer.ending; });
    if (trimmer.ending) return;
    trimmer.asked = false;
    lock.unlock();
    Trim();
    lock.lock();
    ++g_trims;
    trimmer.changed.notify_all();
  }
}

// Hands the trim to the trimmer (started the first time); false when it cannot start.
bool AskTrimmer() {
  Trimmer& trimmer = TheTrimmer();
  std::lock_guard<std::mutex> lock(trimmer.mutex);
  if (trimmer.failed_to_start) return false;
  if (!trimmer.started) {
    // One of the program's workers: the program's end stops and joins it.
    const bool started =
        platform::StartWorkerThread([&trimmer] { TrimWhenAsked(trimmer); },
                                    [&] {
                                      std::lock_guard<std::mutex> lock(trimmer.mutex);
                                      trimmer.ending = true;
                                      trimmer.failed_to_start = true;
                                      trimmer.changed.notify_all();
                                    });
    if (!started) {
      trimmer.failed_to_start = true;
      return false;
    }
    trimmer.started = true;
  }
  trimmer.asked = true;
  trimmer.changed.notify_all();
  return true;
}

}  // namespace

void ApplyHeapPolicy() {
  // Setting the threshold also turns glibc's dynamic threshold off.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMmapThreshold));
  // The heap's free top goes back once it passes 1 MB.
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  mallopt(M_ARENA_MAX, kHeapArenas);
  if (!g_applied.exchange(true)) g_last_trim_ms = GetTickCount64();
}

bool TrimHeapWhenDue() {
  if (!g_applied) return false;
  const uint64_t now = GetTickCount64();
  uint64_t last = g_last_trim_ms;
  if (now - last < kHeapTrimEveryMs) return false;
  if (!g_last_trim_ms.compare_exchange_strong(last, now)) return false;  // another thread did
  const uint64_t resident = ResidentBytes();
  if (resident != 0 && resident < g_resident_after_trim + kHeapTrimAfterGrowthBytes) return false;
  if (!AskTrimmer()) {
    Trim();
    Trimmer& trimmer = TheTrimmer();
    std::lock_guard<std::mutex> lock(trimmer.mutex);
    ++g_trims;
    trimmer.changed.notify_all();
  }
  return true;
}

HeapTrimFigures HeapTrims() {
  return {g_trims, g_trim_cpu_ns, g_longest_trim_ns, g_last_trim_thread};
}

bool WaitForHeapTrims(uint64_t trims, std::chrono::milliseconds limit) {
  Trimmer& trimmer = TheTrimmer();
  std::unique_lock<std::mutex> lock(trimmer.mutex);
  return trimmer.changed.wait_for(lock, limit, [&] { return g_trims >= trims; });
}

}  // namespace platform
