#include "platform/base/heap_policy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/base/tick_clock.h"

namespace {

// Real time for the trimming thread to run, generous for a loaded machine.
constexpr std::chrono::milliseconds kPatience{30000};

// Trimming walks every free chunk: the window thread's idle moments have it done at most once a
// period and only after the resident memory grew, on a thread of its own, and a process left
// on glibc's defaults never.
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
  ASSERT_TRUE(platform::WaitForHeapTrims(1, kPatience));
  // The thread that went idle only asked: a trim costs tens of milliseconds of CPU.
  EXPECT_NE(platform::HeapTrims().last_thread, static_cast<int>(gettid()));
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
  ASSERT_TRUE(platform::WaitForHeapTrims(2, kPatience));
  EXPECT_EQ(platform::HeapTrims().trims, 2u);
  EXPECT_NE(platform::HeapTrims().last_thread, static_cast<int>(gettid()));
  EXPECT_GT(platform::HeapTrims().cpu_ns, 0);
}

}  // namespace
