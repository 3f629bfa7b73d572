#include "platform/base/heap_policy.h"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/base/tick_clock.h"

namespace platform {
namespace {

std::atomic<bool> g_applied{false};
std::atomic<uint64_t> g_last_trim_ms{0};
std::atomic<uint64_t> g_trims{0};
std::atomic<int64_t> g_trim_cpu_ns{0};
std::atomic<int64_t> g_longest_trim_ns{0};
std::atomic<uint64_t> g_resident_after_trim{0};

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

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
  const int64_t start = ThreadCpuNs();
  malloc_trim(0);
  const int64_t spent = ThreadCpuNs() - start;
  g_resident_after_trim = ResidentBytes();
  g_trim_cpu_ns += spent;
  if (spent > g_longest_trim_ns) g_longest_trim_ns = spent;
  ++g_trims;
  return true;
}

HeapTrimFigures HeapTrims() { return {g_trims, g_trim_cpu_ns, g_longest_trim_ns}; }

}  // namespace platform
