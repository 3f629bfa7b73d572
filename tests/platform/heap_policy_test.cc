#include "platform/base/heap_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/tick_clock.h"

namespace {

// Trimming walks every free chunk: the window thread's idle moments do it at most once a
// period and only after the resident memory grew, and a process left on glibc's defaults never.
TEST(HeapPolicyTest, TrimsAtMostOnceAPeriodAndOnlyAfterGrowth) {
  platform::VirtualClock clock;
  clock.Advance(10 * platform::kHeapTrimEveryMs);
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "no policy applied yet";
  EXPECT_EQ(platform::HeapTrims().trims, 0u);

  platform::ApplyHeapPolicy();
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "the period starts with the policy";
  clock.Advance(platform::kHeapTrimEveryMs - 1);
  EXPECT_FALSE(platform::TrimHeapWhenDue());
  clock.Advance(1);
  EXPECT_TRUE(platform::TrimHeapWhenDue()) << "the first trim has nothing to compare with";
  EXPECT_FALSE(platform::TrimHeapWhenDue());
  clock.Advance(platform::kHeapTrimEveryMs);
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "nothing grew";

  // Heap blocks below the mapping threshold, written so that their pages are resident.
  std::vector<std::vector<char>> grown;
  for (size_t i = 0; i < 4 * platform::kHeapTrimAfterGrowthBytes / 4096; ++i)
    grown.emplace_back(4096, 'x');
  clock.Advance(platform::kHeapTrimEveryMs / 2);
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "grown, but within the period";
  clock.Advance(platform::kHeapTrimEveryMs);
  EXPECT_TRUE(platform::TrimHeapWhenDue());
  EXPECT_EQ(platform::HeapTrims().trims, 2u);
  EXPECT_GT(platform::HeapTrims().cpu_ns, 0);
}

long MinorFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The start's small blocks come from pages made present in one call, and the free top they
// leave stays until the start is over.
TEST(HeapPolicyTest, AWarmedHeapServesItsBlocksWithoutFaults) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator is not glibc's heap";
#endif
  constexpr size_t kWarm = size_t{2} << 20;
  platform::ApplyHeapPolicy();
  platform::WarmHeapForStartUp(kWarm);
  ASSERT_GE(mallinfo2().keepcost, kWarm);
  const long before = MinorFaultsOfThisThread();
  std::vector<std::unique_ptr<char[]>> blocks;
  blocks.reserve(384);
  for (int i = 0; i < 384; ++i) {  // 1.5 MB of blocks, each written
    blocks.emplace_back(new char[4000]);
    std::memset(blocks.back().get(), 'x', 4000);
  }
  EXPECT_LT(MinorFaultsOfThisThread() - before, 16) << "a fault for every new page of the heap";
  blocks.clear();
  EXPECT_GE(mallinfo2().keepcost, kWarm) << "the free top went back before the start ended";
  platform::EndStartUpHeap();
  malloc_trim(0);
  EXPECT_LT(mallinfo2().keepcost, kWarm);
}

}  // namespace
