#include "platform/base/heap_policy.h"

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/base/fresh_memory.h"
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

void WarmHeapForStartUp(size_t bytes) {
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  // A block the free top cannot hold grows the heap by the block and the pad at once. Blocks
  // below the mapping threshold come from the heap; a handful make it grow.
  if (mallinfo2().keepcost < bytes) {
    constexpr size_t kBlock = kHeapMmapThreshold / 2;
    void* blocks[64];
    size_t n = 0;
    const void* const end = sbrk(0);
    while (n < 64 && sbrk(0) == end) {
      blocks[n] = std::malloc(kBlock);
      if (blocks[n] == nullptr) break;
      ++n;
    }
    for (size_t i = 0; i < n; ++i) std::free(blocks[i]);
  }
  // The free top lies right below the break (a heap that could not grow by the break is
  // elsewhere, and the range below the break then only holds pages already in use).
  const size_t top = mallinfo2().keepcost;
  const char* const end = static_cast<const char*>(sbrk(0));
  PrefaultForWriting(end - top, top);
}

void EndStartUpHeap() { mallopt(M_TOP_PAD, static_cast<int>(kHeapTopPad)); }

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
