#include "platform/base/heap_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// Moving the heap's end takes the process's memory-map lock for writing (where the window
// thread can wait for other threads): 8 MB of small records move it once at most, not once
// every 128 KB.
TEST(HeapPolicyTest, TheHeapGrowsInLargeSteps) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps no heap of glibc's";
#endif
  platform::ApplyHeapPolicy();
  std::vector<std::unique_ptr<char[]>> records;
  const void* end = sbrk(0);
  int moves = 0;
  for (int i = 0; i < 2048; ++i) {
    records.push_back(std::make_unique<char[]>(4000));
    if (const void* now = sbrk(0); now != end) {
      ++moves;
      end = now;
    }
  }
  EXPECT_LE(moves, 1);
}

}  // namespace
