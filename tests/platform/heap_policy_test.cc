#include "platform/base/heap_policy.h"

#include <gtest/gtest.h>

#include "platform/base/tick_clock.h"

namespace {

// Trimming walks every arena: the window thread's idle moments do it at most once in a while,
// and a process left on glibc's defaults never.
TEST(HeapPolicyTest, TrimsOnlyWithThePolicyAndAtMostOnceAPeriod) {
  platform::VirtualClock clock;
  clock.Advance(10 * platform::kHeapTrimEveryMs);
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "no policy applied yet";
  EXPECT_EQ(platform::HeapTrims().trims, 0u);

  platform::ApplyHeapPolicy();
  EXPECT_FALSE(platform::TrimHeapWhenDue()) << "the period starts with the policy";
  clock.Advance(platform::kHeapTrimEveryMs - 1);
  EXPECT_FALSE(platform::TrimHeapWhenDue());
  clock.Advance(1);
  EXPECT_TRUE(platform::TrimHeapWhenDue());
  EXPECT_FALSE(platform::TrimHeapWhenDue());
  clock.Advance(platform::kHeapTrimEveryMs / 2);
  EXPECT_FALSE(platform::TrimHeapWhenDue());
  clock.Advance(platform::kHeapTrimEveryMs);
  EXPECT_TRUE(platform::TrimHeapWhenDue());
  EXPECT_EQ(platform::HeapTrims().trims, 2u);
  EXPECT_GT(platform::HeapTrims().cpu_ns, 0);
}

}  // namespace
